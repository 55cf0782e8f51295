#pragma once
// Which controllers share one line, and which of them answer to the same
// address there. An older controller's record begins with its two-digit
// address, so on a line where two controllers have one address their
// records, and their answers, cannot be told apart. Plain functions over the
// Door rows and the console's line kind; the link's own choices (the socket
// of a door, the hub-channel select) follow the same rules.
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace gm {

// One door as its line sees it: the Door row's DoorNo, Description (to name
// it), Address, IPphone, Channel and MultiController, and the ReaderType and
// CardDigits its controller's records are read by (0 when not set).
struct LineDoor {
    QString doorNo{}, description{}, address{}, ipPhone{}, channel{};
    bool multiController = false;
    int readerType = 0, cardDigits = 0;
};

// The console's line kind: UseMode (1 serial, 2 modem, 3 TCP/IP) and the
// serial line kind ComInterface ("232", "422" or "485").
struct LineKind {
    int commMode = 1;
    QString comInterface;
};

namespace Module1 {
// A site reaches its controllers over one link kind at a time: the serial
// line (Local; the modem dials over it too) or TCP/IP. A door whose IPphone
// holds an IP address (trimmed: four decimal parts 0-255, as the address
// book takes them, or an IPv6 address) has its controller on TCP/IP; any
// other text (empty, a modem's phone number) puts it on the serial line.
bool OnTcpIp(const QString& ipPhone);
} // namespace Module1

// Whether a command to a door goes after a hub-channel select: on the serial
// port (UseMode 1) when the line is a "422" hub line, whatever the door's
// MultiController; on the other links when the door is behind a
// multi-controller hub (MultiController 1).
bool channelSelected(const LineKind& kind, bool multiController);

// The address as the controllers' frames carry it: a decimal number in at
// least two digits with blanks and extra leading zeros dropped, so "1", "01"
// and " 001" are the one address "01"; any other text trimmed; "" for none.
QString wireAddress(const QString& address);

// The doors of `site` on `door`'s line (the line as doorsSharingAddress
// below tells it), `door` among them when it is in `site`; none for a door
// that nothing reaches.
QList<LineDoor> doorsOnLine(const QList<LineDoor>& site, const LineDoor& door, const LineKind& kind);

// The doors of `site` that share `door`'s address on its line (in the order
// of `site`; `door` itself, by its number, is never among them). A line is:
//  - over TCP/IP (UseMode 3), the converter of one IP address: the doors
//    whose IPphone holds that text (trimmed, letter case aside). A door
//    without an IPphone has no socket and shares nothing.
//  - on the serial port or the modem (UseMode 1, 2), the one serial line of
//    every door whose IPphone is not an IP address. A door on TCP/IP is not
//    reached there and shares nothing.
// Behind a hub (channelSelected) only the selected channel hears a command,
// so two doors that are both selected by channel share the line only when
// their Channel is the same (trimmed, letter case aside); a door reached
// without a select hears every channel of its line. A door without an
// address is asked nothing and shares nothing.
QList<LineDoor> doorsSharingAddress(const QList<LineDoor>& site, const LineDoor& door, const LineKind& kind);

// Every Door row as a LineDoor, in door-number order. False (and *error)
// when the table cannot be read.
bool readLineDoors(const QSqlDatabase& db, QList<LineDoor>* out, QString* error = nullptr);

} // namespace gm
