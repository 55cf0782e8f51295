#include "gatemind/records/onlineanswer.h"

#include "gatemind/core/cardrights.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/words.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/doorlines.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkops.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/errorlog.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace gm::Module1 {

namespace {

bool (&flag)(const QVariant&) = Module1::StoredFlag;

QString (&text)(const QVariant&) = Module1::StoredText;

// The first row of a bound query; found false when there is none.
QSqlRecord firstRow(const QString& sql, const QVariantList& values, bool* found, QString* error) {
    *found = false;
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, sql, values, &err)) {
        if (error && error->isEmpty()) *error = err;
        return {};
    }
    if (!q.next()) return {};
    *found = true;
    return q.record();
}

} // namespace

namespace {
// Whether the group's rights row (`right`) lets it pass at `now` under the
// door's time zone `zone`.
bool inGroupTime(const QSqlRecord& right, const QString& zone, const QDateTime& now, QString* error) {
    if (flag(right.value("Limits"))) return true;
    const QString hhmm = now.toString("HHmm");
    const int weekday = now.date().dayOfWeek(); // Monday 1 .. Sunday 7
    bool found = false;
    QString err;
    const QSqlRecord tz = firstRow("SELECT * FROM TimeZone WHERE TimeZone = ?", {zone}, &found, &err);
    if (!err.isEmpty()) {
        if (error) *error = err;
        return false;
    }
    for (int i = 0; found && i < 8; ++i) {
        if (!flag(right.value(QString("Time%1").arg(i + 1)))) continue;
        const QString span = text(tz.value(QString("time%1").arg(i + 1)));
        const QString week = text(tz.value(QString("week%1").arg(i + 1)));
        const QString start = span.left(4);
        const QString end = span.mid(4, 4);
        if (!(start <= hhmm && hhmm <= end)) continue;
        if (week.size() >= weekday && week[weekday - 1] == u'1') return true;
    }
    return false;
}
} // namespace

OnlineDecision DecideOnline(const QString& doorNo, const QString& card, const QString& statusText,
                            const QDateTime& now) {
    OnlineDecision d;
    // The rule every other road reads: the card's one group, its right at
    // the door, the door's address and kind, the disable date; its dates on
    // the day the rules are read for (a clock behind the last look at card
    // dates lets in no card that day barred).
    const QDate day = cardrights::ruleDay(now.date());
    const std::optional<cardrights::CardAtDoor> a =
        cardrights::lookAt(kva::db::connection(), card, doorNo, &d.error, day);
    if (!a || !a->doorFound) return d;
    d.doorFound = true;
    d.address = wireAddress(text(a->door.value("Address")));
    d.ipPhone = text(a->door.value("IPphone"));

    QStringList refused;
    if (statusText != GetWord(336)) refused << "status " + statusText;
    if (a->group.twice())
        kva::logError("OnlineAnswer", cardrights::twoGroupsText(card, a->group) + " (door " + doorNo + ")");
    if (a->bar != cardrights::Bar::None) {
        refused << a->barWhy(card);
    } else if (!inGroupTime(*a->right, text(a->door.value("TimeZone")), now, &d.error)) {
        refused << "outside the group's time";
    }

    if (!a->employee) {
        refused << "no employee";
    } else {
        // The dates as the rule reads them, whatever else refused the card:
        // a date that names no day refuses it, and the error log names it.
        const cardrights::Bar dates = cardrights::dateBar(a->enable, a->disable, day);
        d.employeeOk = dates == cardrights::Bar::None;
        if (dates == cardrights::Bar::DateUnreadable)
            kva::logError("OnlineAnswer", cardrights::unreadableDatesText(card, a->enable, a->disable));
        if (dates != cardrights::Bar::None && dates != a->bar) refused << cardrights::barText(dates);
    }

    if (!d.error.isEmpty()) refused << "failure: " + d.error;
    d.open = refused.isEmpty();
    d.reason = refused.join("; ");
    return d;
}

bool OnlineAnswer(JobContext& ctx, const QString& doorNo, const QString& card, const QString& statusText) {
    const OnlineDecision d = DecideOnline(doorNo, card, statusText, kva::appClock().now());
    if (!d.doorFound) {
        if (!d.error.isEmpty()) ReportError(QString(), d.error, "OnlineAnswer / door " + doorNo);
        else kva::logError("OnlineAnswer", "online request of card " + card + " from unknown door " + doorNo);
        return false;
    }
    if (!d.error.isEmpty()) ReportError(QString(), d.error, "OnlineAnswer / door " + doorNo + " card " + card);

    QByteArray frame;
    bool open = d.open;
    if (open) {
        if (const kva::wire::IPotocol* codec = FrameBuilder()) {
            try {
                frame = codec->OpenDoor(d.address);
            } catch (const std::exception& e) {
                ReportError(QString(), QString::fromLocal8Bit(e.what()), "OnlineAnswer / open-door frame");
            }
        }
        if (frame.isEmpty()) open = false;
    }
    if (!open) frame = QByteArray("\x06NG") + d.address.toLatin1();

    const int socket = GetSocketIndex(ctx, d.ipPhone);
    Connect(ctx).SendCommand(frame, d.address, 1000, socket);
    // The controller acts on the answer before it is asked anything else.
    if (d.employeeOk) kva::appClock().sleepMs(1000);
    return open;
}

} // namespace gm::Module1
