#include "gatemind/collection/doorlock.h"

#include "gatemind/collection/collectpanel.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/link/link.h"
#include "gatemind/records/recordfiles.h"
#include "platform/clock.h"

#include <QHash>
#include <QMutex>

namespace gm::Module1 {

namespace {

constexpr qint64 kLeftTellEveryMs = 3600 * 1000;

QMutex g_toldMutex;
QHash<QString, qint64> g_toldAt;  // when each door was last said to be left to another console

QString doorLockId(const QString& doorNo) { return QStringLiteral("collect-door-%1").arg(doorNo.trimmed().toInt()); }

// The door locks this thread holds, with how many DoorLocks count in each:
// a lock file is held once per process (a second open of it would find it
// busy), so one taken inside another on the same thread is the outer's.
thread_local QHash<QString, int> t_doorsHeld;

} // namespace

DoorLock::~DoorLock() {
    if (id_.isEmpty()) return;
    if (--t_doorsHeld[id_] <= 0) t_doorsHeld.remove(id_);
}

bool DoorLock::take(JobContext& ctx, const RecordFileSettings& files, const QString& doorNo) {
    if (held_) return true;
    const QString id = doorLockId(doorNo);
    if (t_doorsHeld.value(id) > 0) {
        ++t_doorsHeld[id];
        id_ = id;
        held_ = true;
        return true;
    }
    bool busy = false;
    QString err;
    held_ = lock_.take(kva::db::connection(), id, &busy, &err);
    if (held_) {
        ++t_doorsHeld[id];
        id_ = id;
        if (EndNoDoorLocks()) ctx.observer.status(1, CollectingText(files));
        return true;
    }
    if (busy) {
        TellLeftToOther(doorNo,
                        QString("door %1 is being collected by another console on this site; its records are left "
                                "to that one while it does")
                            .arg(doorNo),
                        "Module1.DoorLock");
        return false;
    }
    // No lock to be had at all: the door is collected as one workstation
    // alone collects it, and the operator is told that it must be one.
    if (ShowNoDoorLocks(err)) {
        ReportError(QString(), NoDoorLocksText(err), "Module1.DoorLock");
        ctx.observer.status(1, CollectingText(files));
    }
    return true;
}

void TellLeftToOther(const QString& doorNo, const QString& text, const char* place) {
    const qint64 now = kva::appClock().monotonicMs();
    {
        QMutexLocker l(&g_toldMutex);
        const auto it = g_toldAt.constFind(doorNo);
        if (it != g_toldAt.constEnd() && now - *it < kLeftTellEveryMs) return;
        g_toldAt.insert(doorNo, now);
    }
    ReportError(QString(), text, place);
}

void ForgetDoorLocks() {
    QMutexLocker l(&g_toldMutex);
    g_toldAt.clear();
}

} // namespace gm::Module1
