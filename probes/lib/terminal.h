#pragma once
// What the terminal window does, without the window: every handler of the form
// is a method here taking the control values it reads, and the log is kept
// here and announced line by line. Serialprobe and Netprobe differ only in the
// kind passed in.
#include "probes/lib/comports.h"
#include "probes/lib/frametext.h"
#include "probes/lib/sessions.h"

#include <QObject>
#include <QStringList>

class QWidget;

namespace probes {

enum class ProbeKind { Serialprobe, Netprobe };

// The most characters a command text holds. Far beyond any controller frame,
// and still a box and a log line that redraw at once: the command box takes a
// text up to this length whole, refuses a longer one (nothing of it goes in)
// and "Output Command" never sends a longer one, so no frame goes out cut.
constexpr qsizetype kMaxCommandChars = 128 * 1024;
// What the terminal says when it refuses a command text for its length.
QString commandTooLongText();

// The log keeps its newest kLogLines lines; an older one goes as a new one
// comes. A line holds at most kLogLineChars characters of its own, and a
// longer one is cut there and ends with lineShortenedNote() saying how many
// characters were left out (a reply is cut before a whole byte, never inside
// an escape). So a peer that sends a long reply again and again cannot grow
// the log past about kLogLines * kLogLineChars characters, and the list
// stays quick to draw. Nothing of a log is kept anywhere else.
constexpr qsizetype kLogLines = 1000;
constexpr qsizetype kLogLineChars = 8192;
QString lineShortenedNote(qsizetype leftOut);

// Where "Output Command" sends (Serialprobe): 0 at start, 1 after "Comport",
// 2 after "TCP/IP". Only 1 means the serial port.
enum OutputMode : int { OutputUnset = 0, OutputSerial = 1, OutputSocket = 2 };

class ProbeTerminal : public QObject {
    Q_OBJECT
public:
    explicit ProbeTerminal(ProbeKind kind, QObject* parent = nullptr);
    ProbeKind kind() const { return kind_; }

    // The newest kLogLines lines, oldest first.
    const QStringList& log() const { return log_; }
    int outputMode() const { return outputMode_; }
    QString pendingDigit() const { return hexPad_.pendingDigit(); }
    // The port list: "1".."16", then the machine's other ports.
    const QList<PortEntry>& ports() const { return ports_; }
    TcpSession& socket() { return socket_; }
    SerialSession& serial() { return serial_; }
    void setReplyWaitMs(int ms);
    // Parent of the message boxes.
    void setDialogParent(QWidget* w) { dialogParent_ = w; }

    // Hex pad key 0..15: returns the command text after the key (a pair that
    // would make it longer than kMaxCommandChars is refused with a message,
    // and the text comes back as it was).
    QString hexKey(int index, const QString& commandText);
    // "Output Command". A text longer than kMaxCommandChars is refused with a
    // message: nothing is logged or sent.
    void outputCommand(const QString& commandText);
    // "Clear Screen".
    void clearLog();
    // "Connect" with the texts of the address and port boxes.
    void connectSocket(const QString& ipText, const QString& portText);
    // "Close".
    void closeSocket();
    // "TCP/IP" (Serialprobe).
    void chooseTcp();
    // "Comport" with the selected entry of the port list, -1 for none (Serialprobe).
    void chooseComport(int entryIndex);
    // An entry of the port list chosen, or -1 when a text was typed instead (Serialprobe).
    void choosePort(int entryIndex);
    // A baud value chosen or typed; false when it was refused (Serialprobe).
    bool chooseBaud(const QString& text);

Q_SIGNALS:
    // A line as the log keeps it; a view holding more than kLogLines lets go
    // of its oldest, as the log has.
    void lineAdded(const QString& line);
    void logCleared();

private:
    // Cuts the line to kLogLineChars characters when it is longer, and keeps it.
    void addLine(const QString& line);
    // Keeps a line that is already as short as it will be shown.
    void keepLine(const QString& line);
    void showReply(const QByteArray& data, qint64 dropped);

    ProbeKind kind_;
    QStringList log_;
    int outputMode_ = OutputUnset;
    HexPad hexPad_;
    QList<PortEntry> ports_;
    TcpSession socket_;
    SerialSession serial_;
    QWidget* dialogParent_ = nullptr;
};

} // namespace probes
