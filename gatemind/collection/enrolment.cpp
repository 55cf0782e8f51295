#include "gatemind/collection/enrolment.h"

#include "common/schema.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/settings.h"

#include <QSqlQuery>
#include <exception>

namespace gm::Module1 {

namespace {

constexpr int kSilentPollsEnd = 6;

bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!c.isDigit()) return false;
    return true;
}

// Employee and rights row of one card; false when the card was there already.
bool enrol(const QString& card, const QString& pin, QString* error) {
    QSqlDatabase db = kva::db::connection();
    const QString today = kva::schema::dateText(kva::appClock().now().date());
    kva::db::Transaction tx(db);
    const bool known = kva::db::scalar(db, "SELECT COUNT(*) FROM Employee WHERE ID = ?", {card}).toInt() > 0;
    if (!known &&
        !kva::db::exec(db,
                       "INSERT INTO Employee (ID, Password, Name, StartDate, EnableDate, DisableDate)"
                       " VALUES (?, ?, ?, ?, ?, ?)",
                       {card, pin, card, today, today, kva::schema::dateText(QDate(2199, 12, 31))}, error))
        return false;
    if (!cardrights::joinFirstGroup(db, card, nullptr, error)) return false;
    if (!tx.commit(error)) return false;
    return !known;
}

} // namespace

QString DefaultEnrolPin() { return kva::GetSetting("DI-Roriz", "Startup", "DefaultPin", "7395"); }

QString EnrolCardOf(const QByteArray& reply, int cardLen, QString& kind) {
    if (reply.size() >= 3) kind = QString::fromLatin1(reply.mid(3, 1));
    const QString r = QString::fromLatin1(reply);
    if (cardLen == 6) {
        if (kind == "D" || kind == "k") return r.mid(4, 6);
        if (kind == "I") return r.mid(5, 6);
        if (kind == "K") return r.mid(6, 6);
        return QString();
    }
    if (cardLen == 8 || cardLen == 10) {
        if (kind == "D" || kind == "E") return r.mid(13, cardLen);
        if (kind == "k") return r.mid(4, cardLen);
    }
    return QString();
}

EnrolResult AddPersonByCard(JobContext& ctx, const QString& doorNo, const QString& address, int socketIndex,
                            int cardLen, const std::atomic<bool>& addCardOn) {
    EnrolResult result;
    bool found = false;
    linkdb::doorRow(doorNo, &found);
    if (!found) return result;
    if (RefuseDoor(ctx, socketIndex, doorNo)) return result;
    if (NeedsChannel(ctx, doorNo)) {
        QString channel;
        if (!SelectChannel(ctx, address, channel, doorNo, socketIndex)) return result;
    }
    const kva::wire::IPotocol* codec = FrameBuilder();
    if (!codec) return result;
    QByteArray frame;
    try {
        frame = codec->ReceiverData(address);
    } catch (const std::exception& e) {
        ReportError(QString(), QString::fromLocal8Bit(e.what()), "Module1.AddPersonByCard");
        return result;
    }
    const QString pin = DefaultEnrolPin();
    Connect conn(ctx);
    QByteArray last;
    QString kind, card;
    int silent = 0;
    while (!last.contains('T') && silent < kSilentPollsEnd && addCardOn.load() && !ctx.stop.StopFlag.load()) {
        last = conn.SendCommand(frame, address, 1000, socketIndex, false, true);
        ++result.polls;
        ctx.link.pump();
        if (last.isEmpty()) {
            ++silent;
            continue;
        }
        const QString got = EnrolCardOf(last, cardLen, kind);
        if (!got.isEmpty()) card = got;
        if (!allDigits(card)) continue;
        const QString id = card.rightJustified(8, '0').right(8);
        QString error;
        if (enrol(id, pin, &error)) ++result.added;
        else if (error.isEmpty()) ++result.existing;
        else ReportError(QString(), error, "Module1.AddPersonByCard");
    }
    return result;
}

} // namespace gm::Module1
