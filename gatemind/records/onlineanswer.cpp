#include "gatemind/records/onlineanswer.h"

#include "gatemind/core/conversions.h"
#include "common/schema.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/words.h"
#include "gatemind/link/connect.h"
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

bool CheckAccessTime(const QString& doorNo, const QString& id, const QDateTime& now, QString* error) {
    QString err;
    const QString hhmm = now.toString("HHmm");
    const int weekday = now.date().dayOfWeek(); // Monday 1 .. Sunday 7

    bool found = false;
    const QSqlRecord enc = firstRow("SELECT TGNo FROM Encode WHERE ID = ?", {id}, &found, &err);
    const QString group = found ? text(enc.value(0)) : QString();

    const QSqlRecord door = firstRow("SELECT TimeZone FROM Door WHERE DoorNo = ?", {doorNo}, &found, &err);
    const QString zone = found ? text(door.value(0)) : QString();

    QString spans[8], weeks[8];
    const QSqlRecord tz = firstRow("SELECT * FROM TimeZone WHERE TimeZone = ?", {zone}, &found, &err);
    if (found) {
        for (int i = 0; i < 8; ++i) {
            spans[i] = text(tz.value(QString("time%1").arg(i + 1)));
            weeks[i] = text(tz.value(QString("week%1").arg(i + 1)));
        }
    }

    const QSqlRecord right =
        firstRow("SELECT * FROM TGSetting WHERE TGNo = ? AND DoorNo = ?", {group, doorNo}, &found, &err);
    if (!err.isEmpty()) {
        if (error) *error = err;
        return false;
    }
    if (!found) return false;
    if (flag(right.value("Limits"))) return true;
    for (int i = 0; i < 8; ++i) {
        if (!flag(right.value(QString("Time%1").arg(i + 1)))) continue;
        const QString start = spans[i].left(4);
        const QString end = spans[i].mid(4, 4);
        if (!(start <= hhmm && hhmm <= end)) continue;
        if (weeks[i].size() >= weekday && weeks[i][weekday - 1] == u'1') return true;
    }
    return false;
}

OnlineDecision DecideOnline(const QString& doorNo, const QString& card, const QString& statusText,
                            const QDateTime& now) {
    OnlineDecision d;
    bool found = false;
    const QSqlRecord door =
        firstRow("SELECT Address, IPphone FROM Door WHERE DoorNo = ?", {doorNo}, &found, &d.error);
    if (!found) return d;
    d.doorFound = true;
    d.address = text(door.value(0));
    d.ipPhone = text(door.value(1));

    QStringList refused;
    if (statusText != GetWord(336)) refused << "status " + statusText;

    const QSqlRecord enc = firstRow("SELECT TGNo FROM Encode WHERE ID = ?", {card}, &found, &d.error);
    if (!found || enc.value(0).isNull()) {
        refused << "no rights group";
    } else {
        const QString group = text(enc.value(0));
        const QSqlRecord right = firstRow("SELECT Legal FROM TGSetting WHERE TGNo = ? AND DoorNo = ?",
                                          {group, doorNo}, &found, &d.error);
        if (!found || !flag(right.value(0))) refused << "group " + group + " not legal at the door";
        else if (!CheckAccessTime(doorNo, card, now, &d.error)) refused << "outside the group's time";
    }

    const QSqlRecord emp =
        firstRow("SELECT EnableDate, DisableDate FROM Employee WHERE ID = ?", {card}, &found, &d.error);
    if (!found) {
        refused << "no employee";
    } else {
        const QDate today = now.date();
        bool datesOk = true;
        for (int i = 0; i < 2; ++i) {
            const QString stored = text(emp.value(i)).trimmed();
            if (stored.isEmpty()) continue; // no limit
            const QDateTime when = kva::schema::parseDateText(stored);
            if (!when.isValid()) {
                if (d.error.isEmpty()) d.error = "employee " + card + ": unreadable date " + stored;
                datesOk = false;
                continue;
            }
            if (i == 0 && today < when.date()) {
                refused << "not enabled before " + stored;
                datesOk = false;
            }
            if (i == 1 && today > when.date()) {
                refused << "disabled since " + stored;
                datesOk = false;
            }
        }
        d.employeeOk = datesOk;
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
