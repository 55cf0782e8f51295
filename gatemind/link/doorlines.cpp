/*
 * Works out which doors are reached over the same line and which of those have the same address
 * there. placeOf reduces a door to where its commands go, doorsOnLine compares these places, and
 * doorsSharingAddress narrows the result by address. readLineDoors supplies the rows; the rest
 * depends only on its arguments and keeps no state.
 */
#include "gatemind/link/doorlines.h"

#include "gatemind/core/conversions.h"
#include "platform/db.h"

#include <QHostAddress>
#include <QSqlRecord>

namespace gm {

namespace {

// Where a door's commands go.
struct Place {
    bool reached = false;   // they go anywhere at all
    QString socket;         // over TCP/IP the converter's address, "" on the serial line
    bool selected = false;  // a hub channel is selected before each of them
    QString channel;
};

Place placeOf(const LineDoor& d, const LineKind& kind) {
    Place p;
    // A door without an address stays unreached, so two doors with blank addresses are not matched
    // with each other.
    if (wireAddress(d.address).isEmpty()) return p;
    if (kind.commMode == 3) {
        p.socket = d.ipPhone.trimmed().toLower();
        p.reached = !p.socket.isEmpty();
    } else {
        // The socket stays empty here, so doors on the serial line compare as equal and fall on
        // one line.
        p.reached = !Module1::OnTcpIp(d.ipPhone);
    }
    p.selected = channelSelected(kind, d.multiController);
    p.channel = d.channel.trimmed().toUpper();
    return p;
}

} // namespace

namespace Module1 {

bool OnTcpIp(const QString& ipPhone) {
    const QString t = ipPhone.trimmed();
    if (IsIPAddress(t)) return true;
    // Only text with a colon is read as IPv6: the general parser also takes
    // a bare number (a phone number) as an IPv4 address.
    return t.contains(u':') && QHostAddress(t).protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace Module1

bool channelSelected(const LineKind& kind, bool multiController) {
    if (kind.commMode == 1) return kind.comInterface == QLatin1String("422");
    return multiController;
}

QString wireAddress(const QString& address) {
    const QString t = address.trimmed();
    if (!Module1::AllDigits(t)) return t;
    // Stops before the last digit so that zero keeps one: "000" becomes "0", then "00". Likewise
    // "007" becomes "7", then "07", while "0123" becomes "123".
    qsizetype first = 0;
    while (first < t.size() - 1 && t[first] == u'0') ++first;
    const QString n = t.mid(first);
    return n.size() < 2 ? n.rightJustified(2, u'0') : n;
}

QList<LineDoor> doorsOnLine(const QList<LineDoor>& site, const LineDoor& door, const LineKind& kind) {
    QList<LineDoor> out;
    const Place mine = placeOf(door, kind);
    if (!mine.reached) return out;
    for (const LineDoor& other : site) {
        const Place theirs = placeOf(other, kind);
        if (!theirs.reached || theirs.socket != mine.socket) continue;
        // The channel separates two doors only when both are selected. If either is reached
        // without a select, they share the line whatever their channels say.
        if (mine.selected && theirs.selected && mine.channel != theirs.channel) continue;
        out << other;
    }
    return out;
}

QList<LineDoor> doorsSharingAddress(const QList<LineDoor>& site, const LineDoor& door, const LineKind& kind) {
    QList<LineDoor> out;
    const QString address = wireAddress(door.address);
    // Both addresses are compared in wire form, so "1" and "01" match. The door is left out by its
    // number, since doorsOnLine includes it.
    for (const LineDoor& other : doorsOnLine(site, door, kind))
        if (other.doorNo != door.doorNo && wireAddress(other.address) == address) out << other;
    return out;
}

bool readLineDoors(const QSqlDatabase& db, QList<LineDoor>* out, QString* error) {
    QList<QSqlRecord> rows;
    if (!kva::db::selectRows(db,
                             "SELECT DoorNo, Description, Address, IPphone, Channel, MultiController, ReaderType,"
                             " CardDigits FROM Door ORDER BY DoorNo",
                             {}, &rows, error))
        return false;
    // Cleared only after the read succeeded, so a failure leaves the caller's list as it was.
    out->clear();
    for (const QSqlRecord& r : rows) {
        LineDoor d;
        d.doorNo = Module1::StoredText(r.value(0));
        d.description = Module1::StoredText(r.value(1));
        d.address = Module1::StoredText(r.value(2));
        d.ipPhone = Module1::StoredText(r.value(3));
        d.channel = Module1::StoredText(r.value(4));
        // Text that is empty or not a number converts to 0, which means no hub here and "not set"
        // for the two numbers below.
        d.multiController = Module1::StoredText(r.value(5)).trimmed().toInt() == 1;
        d.readerType = Module1::StoredText(r.value(6)).trimmed().toInt();
        d.cardDigits = Module1::StoredText(r.value(7)).trimmed().toInt();
        *out << d;
    }
    return true;
}

} // namespace gm
