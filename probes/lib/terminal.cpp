#include "probes/lib/terminal.h"

#include "platform/msgbox.h"

namespace probes {

QString commandTooLongText() {
    return QStringLiteral("A command holds at most %1 characters: the text was not taken, and nothing was sent.")
        .arg(kMaxCommandChars);
}

QString lineShortenedNote(qsizetype leftOut) {
    return QStringLiteral(" [%1 more characters not shown: a log line shows at most %2 characters]")
        .arg(leftOut)
        .arg(kLogLineChars);
}

ProbeTerminal::ProbeTerminal(ProbeKind kind, QObject* parent) : QObject(parent), kind_(kind) {
    if (kind_ == ProbeKind::Serialprobe) ports_ = listPorts();
    connect(&socket_, &TcpSession::connected, this, [this] { addLine(QStringLiteral("Connect Succeed")); });
    connect(&socket_, &TcpSession::failed, this, [this](const QString& d) { addLine(d); });
    connect(&socket_, &TcpSession::received, this, &ProbeTerminal::showReply);
    connect(&serial_, &SerialSession::received, this, &ProbeTerminal::showReply);
}

void ProbeTerminal::setReplyWaitMs(int ms) {
    socket_.setReplyWaitMs(ms);
    serial_.setReplyWaitMs(ms);
}

void ProbeTerminal::addLine(const QString& line) {
    if (line.size() <= kLogLineChars) {
        keepLine(line);
        return;
    }
    qsizetype keep = kLogLineChars;
    if (line.at(keep - 1).isHighSurrogate()) --keep;  // a character is never cut in two
    keepLine(line.left(keep) + lineShortenedNote(line.size() - keep));
}

void ProbeTerminal::keepLine(const QString& line) {
    log_.append(line);
    if (log_.size() > kLogLines) log_.removeFirst();
    Q_EMIT lineAdded(line);
}

void ProbeTerminal::showReply(const QByteArray& data, qint64 dropped) {
    if (data.isEmpty()) return;
    const QString head = QStringLiteral("[Input]------");
    qsizetype leftOut = 0;
    QString line = head + showReceived(data, kLogLineChars - head.size(), &leftOut);
    // Shown bytes never hold a blank (it shows as <20>), so the notes cannot
    // be mistaken for received text.
    if (leftOut > 0) line += lineShortenedNote(leftOut);
    if (dropped > 0)
        line += QStringLiteral(" [%1 more bytes dropped: a reply keeps at most %2 bytes]").arg(dropped).arg(kReplyCap);
    keepLine(line);
}

QString ProbeTerminal::hexKey(int index, const QString& commandText) {
    const QString text = hexPad_.press(index, commandText);
    if (text.size() <= kMaxCommandChars) return text;
    kva::MsgBox(commandTooLongText(), kva::vbOKOnly, QString(), dialogParent_);
    return commandText;
}

void ProbeTerminal::outputCommand(const QString& commandText) {
    // A text longer than a command holds may have been cut on its way here
    // (a box keeps at most its own length): none of it goes out.
    if (commandText.size() > kMaxCommandChars) {
        kva::MsgBox(commandTooLongText(), kva::vbOKOnly, QString(), dialogParent_);
        return;
    }
    const QString text = trimBlanks(commandText);
    addLine(QStringLiteral("[Output]------") + text);
    const QByteArray frame = cutCommand(text).frame;
    if (kind_ == ProbeKind::Serialprobe && outputMode_ == OutputSerial) {
        // A closed port is reported like a closed socket, and nothing goes out.
        if (!serial_.isOpen()) {
            addLine(connectStateLine(sckClosed));
            return;
        }
        QString error;
        if (!serial_.send(frame, &error)) addLine(error);
        return;
    }
    if (!socket_.send(frame)) addLine(connectStateLine(socket_.state()));
}

void ProbeTerminal::clearLog() {
    log_.clear();
    Q_EMIT logCleared();
}

void ProbeTerminal::connectSocket(const QString& ipText, const QString& portText) {
    if (kind_ == ProbeKind::Serialprobe) {
        serial_.close();
        addLine(QStringLiteral("Close Comport"));
    }
    addLine(QStringLiteral("Connecting....."));
    socket_.close();
    const std::optional<qint32> port = nearestLong(leadingNumber(trimBlanks(portText)));
    if (!port || *port < 1 || *port > 65535) {
        addLine(QStringLiteral("Invalid port number: ") + trimBlanks(portText));
        return;
    }
    socket_.connectTo(trimBlanks(ipText), quint16(*port));
}

void ProbeTerminal::closeSocket() {
    addLine(QStringLiteral("Connect Close"));
    socket_.close();
}

void ProbeTerminal::chooseTcp() {
    serial_.close();
    outputMode_ = OutputSocket;
}

void ProbeTerminal::chooseComport(int entryIndex) {
    outputMode_ = OutputSerial;
    choosePort(entryIndex);
}

void ProbeTerminal::choosePort(int entryIndex) {
    addLine(QStringLiteral("Connect Close"));
    socket_.close();
    if (entryIndex < 0 || entryIndex >= ports_.size()) return;
    const PortEntry& entry = ports_.at(entryIndex);
    QString error;
    if (!serial_.open(entry.device, &error)) {
        kva::MsgBox(error, kva::vbOKOnly, QString(), dialogParent_);
        return;
    }
    addLine(QStringLiteral("Open Comport:Com ") + entry.text);
}

bool ProbeTerminal::chooseBaud(const QString& text) {
    const std::optional<qint32> baud = nearestLong(leadingNumber(text));
    if (!baud || *baud <= 0) {
        kva::MsgBox(QStringLiteral("Wrong Boad Rate"), kva::vbOKOnly, QString(), dialogParent_);
        return false;
    }
    QString error;
    if (!serial_.setBaudRate(*baud, &error)) {
        kva::MsgBox(error, kva::vbOKOnly, QString(), dialogParent_);
        return false;
    }
    addLine(QStringLiteral("Comport Setting:") + QString::number(*baud) + QStringLiteral(",n,8,1"));
    return true;
}

} // namespace probes
