#include "gatemind/link/databaserelease.h"

#include "gatemind/link/link.h"
#include "gatemind/link/linksession.h"
#include "platform/db.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

namespace gm {

struct LinkDatabaseRelease::State {
    QMutex mutex;
    QWaitCondition changed;
    bool released = false;  // the job has closed the connections and keeps the link
    bool over = false;      // taken back, or given up on: the job ends (or never starts)
};

LinkDatabaseRelease::LinkDatabaseRelease(Link& link) : link_(link) {}

LinkDatabaseRelease::~LinkDatabaseRelease() { takeBack(); }

bool LinkDatabaseRelease::letGo(int maxMs, QString* why) {
    takeBack();
    const auto s = std::make_shared<State>();
    state_ = s;
    const quint64 id = link_.submit(kJobKind, [s](JobContext& ctx) {
        {
            QMutexLocker l(&s->mutex);
            if (s->over) return;
        }
        kva::db::closeThreadConnection();
        QMutexLocker l(&s->mutex);
        s->released = true;
        s->changed.wakeAll();
        // The link stays here until the caller is done; a link that is
        // being ended goes at once.
        while (!s->over && !ctx.link.owner().quitting()) s->changed.wait(&s->mutex, QDeadlineTimer(100));
    });
    QMutexLocker l(&s->mutex);
    if (id != 0) {
        const QDeadlineTimer deadline(maxMs);
        while (!s->released && s->changed.wait(&s->mutex, deadline)) {
        }
        if (s->released) return true;
    }
    s->over = true;
    if (why) {
        *why = id == 0 ? QStringLiteral("the controller link is ending")
                       : QStringLiteral("the controller link did not let go of the database within %1 s "
                                        "(a download or a command is still running)")
                             .arg(maxMs / 1000);
    }
    return false;
}

void LinkDatabaseRelease::takeBack() {
    if (!state_) return;
    {
        QMutexLocker l(&state_->mutex);
        state_->over = true;
        state_->changed.wakeAll();
    }
    state_.reset();
}

} // namespace gm
