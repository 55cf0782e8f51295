/*
 * Turns the outcome of polls into a door's up or down state, written to DoorConnect and reported
 * through the observer's linkState. NoteDoorAnswer counts silent polls in memory and calls
 * MarkDoorDisconnected at the limit; the next answer clears the count and, if the door had been
 * marked, calls MarkDoorConnected. Separately, answers are numbered in one rising sequence so that
 * callers can tell which came later. The counts and the numbers have a mutex each, and the two are
 * not held together.
 */
#include "gatemind/link/doorlinkstate.h"

#include "gatemind/link/link.h"
#include "gatemind/link/linkdb.h"
#include "common/schema.h"
#include "platform/clock.h"
#include "platform/db.h"

#include <QHash>
#include <QMutex>
#include <QSqlQuery>

namespace gm::Module1 {

namespace {
struct Silence {
    int polls = 0;        // unanswered polls in a row
    bool marked = false;  // shown as disconnected for them
};
QMutex g_silenceMutex;
QHash<QString, Silence> g_silence;

// Each door's last answer, numbered in the order they came.
QMutex g_answersMutex;
quint64 g_answerCount = 0;
QHash<QString, quint64> g_answered;
// The counter is raised before it is stored, so the first answer gets 1 and 0 stays free to mean
// "not yet".
void answered(const QString& doorNo) {
    QMutexLocker lock(&g_answersMutex);
    g_answered.insert(doorNo, ++g_answerCount);
}

QString isoNow() { return kva::appClock().now().toString("yyyy-MM-dd HH:mm:ss"); }

// Accepts a native date-time or text in one of four layouts; a date alone means midnight. Anything
// else gives an invalid time, which MarkDoorDisconnected replaces with the present.
QDateTime fromStored(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    const QString s = v.toString().trimmed();
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy/MM/dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd"}) {
        const QDateTime t = QDateTime::fromString(s, f);
        if (t.isValid()) return t;
    }
    return {};
}
} // namespace

// The state is read, and a connected door's written, for every record an
// older model hands out: the statements are kept.
int GetDoorConnectState(JobContext& ctx, const QString& doorNo) {
    const QSqlDatabase db = kva::db::connection();
    QString err;
    QVariantList row;
    bool found = false;
    // A failed read returns 0 without inserting, because the row may well exist.
    if (!kva::db::selectValuesCached(db, QStringLiteral("SELECT State FROM DoorConnect WHERE DoorNo = ?"), {doorNo}, 1,
                                     &row, &found, &err)) {
        linkdb::reportError("GetDoorConnectState", err);
        return 0;
    }
    if (found) return row[0].isNull() ? 0 : row[0].toInt();
    const QString desc = linkdb::doorText(doorNo, "Description");
    if (!kva::db::exec(db, "INSERT INTO DoorConnect (DoorNo, DoorName, State, StartTime) VALUES (?, ?, 0, ?)",
                       {doorNo, desc, isoNow()}, &err))
        linkdb::reportError("GetDoorConnectState", err);
    return 0;
}

bool MarkDoorDisconnected(JobContext& ctx, const QString& doorNo) {
    // The false return matters to NoteDoorAnswer, which then leaves the door unmarked and tries
    // again at a later silent poll.
    if (ctx.stop.StopFlag.load() || ctx.stop.StopRev.load()) return false;
    const QSqlDatabase db = kva::db::connection();
    QSqlQuery q(db);
    bool haveRow = false;
    int state = 0;
    QString name;
    QDateTime since;
    if (kva::db::exec(q, "SELECT DoorName, State, StartTime FROM DoorConnect WHERE DoorNo = ?", {doorNo}) && q.next()) {
        haveRow = true;
        name = q.value(0).toString();
        state = q.value(1).isNull() ? 0 : q.value(1).toInt();
        since = fromStored(q.value(2));
    }
    // The door's own record names it: a door that never got a row here (a
    // pointer model that answered from the start) is still shown by name.
    const QString described = linkdb::doorText(doorNo, "Description");
    if (!described.isEmpty()) name = described;
    // A row already down with a readable time is not written. A door down since 10:00 and marked
    // again at 10:05 is still reported as down since 10:00.
    if (!haveRow || state == 1 || !since.isValid()) {
        since = kva::appClock().now();
        QString err;
        if (!kva::db::exec(db, "UPDATE DoorConnect SET State = 0, StartTime = ? WHERE DoorNo = ?",
                           {since.toString("yyyy-MM-dd HH:mm:ss"), doorNo}, &err))
            linkdb::reportError("MarkDoorDisconnected", err);
    }
    ctx.observer.linkState({doorNo, name, false, since});
    return true;
}

void MarkDoorConnected(JobContext& ctx, const QString& doorNo) {
    // Numbered before any database work, so the answer counts even if the writes below fail.
    answered(doorNo);
    // Called for its side effect: it inserts a missing row, without which the UPDATE below would
    // change nothing.
    GetDoorConnectState(ctx, doorNo);
    const QSqlDatabase db = kva::db::connection();
    QString err;
    const QDateTime now = kva::appClock().now();
    if (!kva::db::execCached(db, QStringLiteral("UPDATE DoorConnect SET State = 1, StartTime = ? WHERE DoorNo = ?"),
                             {kva::schema::dateText(now), doorNo}, &err))
        linkdb::reportError("MarkDoorConnected", err);
    QString name;
    QVariantList row;
    bool found = false;
    if (kva::db::selectValuesCached(db, QStringLiteral("SELECT DoorName FROM DoorConnect WHERE DoorNo = ?"), {doorNo},
                                    1, &row, &found) &&
        found)
        name = row[0].toString();
    ctx.observer.linkState({doorNo, name, true, now});
}

void NoteDoorAnswer(JobContext& ctx, const QString& doorNo, bool answered) {
    // The parameter hides the function of the same name, hence the qualified call. A door that is
    // then marked connected gets a second, higher number, which is harmless as only the order
    // counts.
    if (answered) Module1::answered(doorNo);
    bool markDown = false, markUp = false;
    {
        // The lock covers only the decision. Database work and the observer call come after it is
        // released, so other threads do not wait on them.
        QMutexLocker lock(&g_silenceMutex);
        if (answered) {
            const auto it = g_silence.constFind(doorNo);
            // No entry means no silent polls since the last answer, so an answering door costs no
            // database write here.
            if (it == g_silence.constEnd()) return;
            markUp = it->marked;
            g_silence.erase(it);
        } else {
            if (ctx.stop.StopFlag.load() || ctx.stop.StopRev.load()) return;
            Silence& s = g_silence[doorNo];
            // Polls count 1, 2, 3 and then stay at 3. The third asks for the mark; once that
            // succeeds, the marked flag keeps the fourth from asking again.
            s.polls = qMin(s.polls + 1, kSilentPollLimit);
            markDown = s.polls >= kSilentPollLimit && !s.marked;
        }
    }
    if (markUp) MarkDoorConnected(ctx, doorNo);
    if (markDown && MarkDoorDisconnected(ctx, doorNo)) {
        QMutexLocker lock(&g_silenceMutex);
        g_silence[doorNo].marked = true;
    }
}

void ForgetDoorAnswers() {
    {
        QMutexLocker lock(&g_silenceMutex);
        g_silence.clear();
    }
    QMutexLocker lock(&g_answersMutex);
    // The counter is not set back, so numbers given out later still exceed those a caller read
    // before.
    g_answered.clear();
}

quint64 DoorAnswered(const QString& doorNo) {
    QMutexLocker lock(&g_answersMutex);
    return g_answered.value(doorNo, 0);
}

quint64 LastDoorAnswer() {
    QMutexLocker lock(&g_answersMutex);
    return g_answerCount;
}

} // namespace gm::Module1
