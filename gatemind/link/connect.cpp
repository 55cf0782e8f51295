#include "gatemind/link/connect.h"

#include "gatemind/link/link.h"
#include "gatemind/link/linksession.h"

namespace gm {

Connect::Connect(JobContext& ctx) : link_(&ctx.link), job_(&ctx) {}

QByteArray Connect::SendCommand(const QByteArray& command, const QString& /*address*/, qint64 timeout,
                                int socketIndex, bool /*waitEnd*/, bool /*receive*/, const TraceMask& mask) {
    return link_->exchange(command, qMax<qint64>(timeout, 0), socketIndex, mask, {}, {}, job_);
}

QByteArray Connect::SendQuery(const QByteArray& command, const QString& /*address*/, qint64 timeout,
                              int socketIndex, const std::function<bool(const QByteArray&)>& complete,
                              const std::function<bool(const QByteArray&)>& claim, const TraceMask& mask) {
    return link_->exchange(command, qMax<qint64>(timeout, 0), socketIndex, mask, complete, claim, job_);
}

QByteArray Connect::AY(const QString& address) { return SendCommand("AY", address, 1000, 0); }

QString Connect::SetTime(const QDateTime& timeValue, int mode, const QString& address) {
    QString text;
    QByteArray frame("\x07");
    if (mode == 1) {
        // weekday with Sunday as 1
        const int weekday = timeValue.date().dayOfWeek() % 7 + 1;
        text = QString::number(weekday) + "0" + timeValue.toString("HHmm");
        frame += "WS";
    } else {
        text = timeValue.toString("yyMMdd");
        frame += "YS";
    }
    frame += address.toLatin1() + text.toLatin1() + "Q\r\n";
    SendCommand(frame, QString(), 1000, 0);
    return text;
}

} // namespace gm
