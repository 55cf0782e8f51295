#include "gatemind/mainwindow/mainloop.h"

#include "gatemind/core/errorhook.h"
#include "platform/walltime.h"
#include "gatemind/collection/collect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "gatemind/collection/pointerdownload.h"
#include "gatemind/commands/schedules.h"
#include "gatemind/link/doorlinkstate.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/commands/dueuploads.h"
#include "gatemind/commands/viewjobs.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/records/saverecord.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/errorlog.h"

#include <QMutex>
#include <QSqlQuery>
#include <QTimer>

namespace gm {

namespace {
constexpr qint64 kStartupDelayMs = 15000;
constexpr qint64 kTickMs = 1000;
constexpr int kHeartbeatMs = 100;
} // namespace

// Where a finished job reports back: the loop while it lives. A job holds
// the inbox, never the loop itself, so a loop that is gone hears nothing.
struct MainLoop::Inbox {
    QMutex mutex;
    MainLoop* owner = nullptr;
};

MainLoop::MainLoop(Link& link, ConsoleSettings& settings, QObject* parent)
    : QObject(parent), link_(link), settings_(settings), inbox_(std::make_shared<Inbox>()) {
    inbox_->owner = this;
    Module1::InstallPointerDownload();
    // A new run: no door has been tried for what is due by itself.
    ViewJobs::ForgetDueTries();
}

MainLoop::~MainLoop() {
    // The rules follow the clock again once the loop that held them is gone.
    if (behindOf_.isValid()) cardrights::holdRuleDay(QDate());
    QMutexLocker l(&inbox_->mutex);
    inbox_->owner = nullptr;
}

void MainLoop::start() {
    timer2On_ = true;
    timer2Due_ = kva::appClock().monotonicMs() + kStartupDelayMs;
    if (!heartbeat_) {
        heartbeat_ = new QTimer(this);
        heartbeat_->setObjectName("MainLoopHeartbeat");
        heartbeat_->setInterval(kHeartbeatMs);
        connect(heartbeat_, &QTimer::timeout, this, &MainLoop::heartbeat);
    }
    heartbeat_->start();
    lookAtCardDates();
}

void MainLoop::heartbeat() {
    const qint64 now = kva::appClock().monotonicMs();
    // Before the tick, so that what a change of day owes goes in this tick.
    if (now - lookTriedAt_ >= kTickMs) lookAtCardDates();
    if (timer2On_ && now >= timer2Due_) Timer2_Timer();
    if (timer1On_ && now - lastTick_ >= kTickMs) {
        lastTick_ = now;
        Timer1_Timer();
    }
}

namespace {

// A job that reports its end to the loop's thread through the inbox.
template <class Inbox>
Link::JobFn reporting(std::shared_ptr<Inbox> inbox, std::function<void(JobContext&)> work,
                      std::function<void()> then) {
    return [inbox, work = std::move(work), then = std::move(then)](JobContext& ctx) {
        work(ctx);
        QMutexLocker l(&inbox->mutex);
        if (inbox->owner) QMetaObject::invokeMethod(inbox->owner, then, Qt::QueuedConnection);
    };
}

} // namespace

void MainLoop::Timer2_Timer() {
    timer2On_ = false;
    if (behindOf_.isValid()) {
        // Every controller's clock would go back with it (and one that
        // checks dates would admit cards whose last day has passed): the
        // pass waits for a clock that is right.
        startupClockHeld_ = true;
        kva::logError("MainLoop.Timer2_Timer",
                      cardrights::cardRightsWord(cardrights::kWordClockPassHeld)
                          .arg(kva::appClock().now().date().toString("yyyy/MM/dd"), behindOf_.toString("yyyy/MM/dd")));
    }
    submitStartupClock();
}

void MainLoop::submitStartupClock() {
    auto enableTimer1 = [this] {
        startupPending_ = false;
        if (!timer1On_) {
            timer1On_ = true;
            lastTick_ = kva::appClock().monotonicMs();
            dueTriedAt_ = lastTick_;
        }
    };
    if (startupClockHeld_ && behindOf_.isValid()) {
        enableTimer1();
        return;
    }
    startupClockHeld_ = false;
    // The pass sets the computer's clock, and so does the command window
    // afterwards until the clock dialog chooses a time again.
    ViewJobs::setTimeToSet(QString());
    const quint64 id = link_.submitUnique(
        "startupClock",
        reporting(inbox_, [swipe = SwipeSettings::fromSettings(settings_)](JobContext& ctx) { Module1::SyncAllClocks(ctx, swipe); },
                  [this, enableTimer1] {
                      // The pass leaves the clock commands with seconds.
                      settings_.CheckTime = true;
                      enableTimer1();
                      Q_EMIT passEnded("startupClock");
                  }));
    if (id == 0) enableTimer1();
    else startupPending_ = true;
}

void MainLoop::Timer1_Timer() {
    AutoWork();
    // The link follows the settings owner (applyLinkSettings); the tick only
    // reads, so a change the link made itself is not written back.
    const bool polling = settings_.AutoRev || receiveWindowOpen();
    sendDueWork(polling);
    if (polling) Module1::SubmitPollPass(link_, SwipeSettings::fromSettings(settings_));
}

void MainLoop::lookAtCardDates() {
    const QDate today = kva::appClock().now().date();
    if (lookedOn_ == today) return;
    lookTriedAt_ = kva::appClock().monotonicMs();
    QString err;
    // A clock behind the last look is read every second without the write
    // lock, until it reaches that day or an operator says it is right.
    if (!clockConfirmed_) {
        const QDate last = cardrights::lastLookDay(kva::db::connection(), &err);
        if (last.isValid() && last > today) {
            sayClockBehind(today, last);
            return;
        }
    }
    // A moment's wait for the lock, in short tries, and no more: the look is
    // tried again at the next heartbeat second.
    const std::optional<cardrights::DatesLook> look = cardrights::lookAtCardDates(
        kva::db::connection(), today, &err, kva::db::LockWait{kLookLockMs, 5, {}}, clockConfirmed_);
    if (!look) {
        const QString text = cardrights::cardRightsWord(cardrights::kWordLookWaits).arg(err);
        if (!lookWaiting_ || err != lookWaitingWhy_) kva::logError("MainLoop.lookAtCardDates", text);
        lookWaiting_ = true;
        lookWaitingWhy_ = err;
        Q_EMIT datesLookWaits(text);
        return;
    }
    if (look->behind.isValid()) {
        sayClockBehind(today, look->behind);
        return;
    }
    lookedOn_ = today;
    lookWaiting_ = false;
    lookWaitingWhy_.clear();
    // A clock that was behind is right now (it reached the last look's day,
    // or an operator said so): the rules follow it again, and the start-up
    // clock pass held for it goes.
    clockConfirmed_ = false;
    if (behindOf_.isValid()) {
        behindOf_ = QDate();
        cardrights::holdRuleDay(QDate());
        if (startupClockHeld_) submitStartupClock();
    }
    // The deletions of cards whose dates bar them now, the uploads of those
    // whose enable day came, and what a controller did not take at an
    // earlier look, go to their controllers now.
    dueNow_ = true;
    sendDueWork(settings_.AutoRev || receiveWindowOpen());
    Q_EMIT datesLooked(look->owedCards);
}

void MainLoop::sayClockBehind(const QDate& today, const QDate& lastLook) {
    behindOf_ = lastLook;
    cardrights::holdRuleDay(lastLook);
    const QString text = cardrights::cardRightsWord(cardrights::kWordClockBehind)
                             .arg(today.toString("yyyy/MM/dd"), lastLook.toString("yyyy/MM/dd"));
    // Once for each day the clock shows.
    if (behindSaid_ != today) kva::logError("MainLoop.lookAtCardDates", text);
    behindSaid_ = today;
    Q_EMIT clockBehind(text, today, lastLook);
}

void MainLoop::confirmClock() {
    if (!behindOf_.isValid()) return;
    clockConfirmed_ = true;
    lookedOn_ = QDate();
    lookAtCardDates();
}

void MainLoop::sendDueWork(bool polling) {
    const quint64 last = Module1::LastDoorAnswer();
    // While nothing polls, no door answers by itself: the doors that missed
    // their uploads are tried again at a pace.
    const qint64 now = kva::appClock().monotonicMs();
    const bool paced = !polling && now - dueTriedAt_ >= ViewJobs::kDuePaceMs;
    if (last == answersSeen_ && !paced && !dueNow_) return;
    QString err;
    const std::optional<QStringList> doors = cardrights::dueDoors(kva::db::connection(), &err);
    if (!doors) {
        kva::logError("MainLoop.sendDueWork", err);
        answersSeen_ = last;
        if (paced) dueTriedAt_ = now;
        return;
    }
    QStringList again;
    for (const QString& door : *doors) {
        const bool answered = Module1::DoorAnswered(door) > 0 && !ViewJobs::DueWaitsForAnswer(door);
        // What a look owed goes to every door at once, tried there or not.
        if (dueNow_ || answered || (paced && !ViewJobs::DueTriedWithin(door, ViewJobs::kDuePaceMs))) again << door;
    }
    // A job of them already under way (it read the lists before what the
    // look owed): looked at again at the next tick, and a look's rows are
    // not dropped meanwhile.
    if (!again.isEmpty() &&
        link_.submitUnique("dueUploads", [again](JobContext& ctx) { ViewJobs::SendDueByThemselves(ctx, again); }) == 0)
        return;
    dueNow_ = false;
    answersSeen_ = last;
    if (paced) dueTriedAt_ = now;
}

bool MainLoop::receiveWindowOpen() { return Module1::InRevTime(kva::appClock().now()); }

void MainLoop::AutoWork() {
    if (showClock_) showClock_();
    const QDateTime now = kva::appClock().now();
    const QDate runDay = now.date();

    // A clock behind the last look sets no controller's clock: the
    // adjustment stays due until the clock is right.
    if (settings_.AutoAdjustTime == 1 && !clockPending_ && !behindOf_.isValid() &&
        IsDue(Schedule::clockAdjust(settings_), now)) {
        ViewJobs::setTimeToSet(QString());
        const quint64 id = link_.submitUnique(
            "timeAdjust", reporting(inbox_, [swipe = SwipeSettings::fromSettings(settings_)](JobContext& ctx) {
                Module1::TimeAdjustPass(ctx, swipe);
            },
                                    [this, runDay] {
                                        clockPending_ = false;
                                        settings_.CompleteDate = kva::wallTime(runDay, QTime(0, 0));
                                        settings_.saveKey("CompleteDate");
                                        settings_.CheckTime = true;
                                        Q_EMIT passEnded("timeAdjust");
                                    }));
        clockPending_ = id != 0;
    }

    if (!receivePending_ && IsDue(Schedule::download(settings_), now)) {
        const SwipeSettings swipe = SwipeSettings::fromSettings(settings_);
        const quint64 id = link_.submitUnique(
            "receiveAll",
            reporting(inbox_,
                      [swipe](JobContext& ctx) {
                          SwipeContext sc{&ctx, swipe};
                          Module1::ScheduledReceive(ctx, sc);
                      },
                      [this, runDay] {
                          receivePending_ = false;
                          settings_.RevCompleteDate = kva::wallTime(runDay, QTime(0, 0));
                          settings_.saveKey("RevCompleteDate");
                          Q_EMIT passEnded("receiveAll");
                      }));
        receivePending_ = id != 0;
    }
}

void MainLoop::toolbarClicked(const QString& key) {
    link_.stop().StopFlag.store(false);
    if (key == QLatin1String("start")) startDownload();
    else if (key == QLatin1String("stop")) stopDownload();
}

void MainLoop::startDownload() {
    link_.stop().StopFlag.store(false);
    link_.stop().StopRev.store(false);
    Q_EMIT runButtons(false);
    const SwipeSettings swipe = SwipeSettings::fromSettings(settings_);
    const QString ip = selectedIp_;
    const quint64 id = link_.submitUnique("manual", [swipe, ip](JobContext& ctx) {
        Module1::ShowCollecting(ctx, swipe);
        // After a connect-all, or on a serial line, the polled doors; over
        // TCP with one address connected alone, that address's doors.
        QString sql = "SELECT DoorNo FROM Door WHERE Polling = 1 ORDER BY Channel, DoorNo";
        QVariantList values;
        if (ctx.link.owner().tcpLinkMode() != 2 && ctx.link.tcp()) {
            sql = ip.isEmpty() ? "SELECT DoorNo FROM Door ORDER BY Channel, DoorNo"
                               : "SELECT DoorNo FROM Door WHERE IPphone = ? ORDER BY Channel, DoorNo";
            if (!ip.isEmpty()) values << ip;
        }
        QStringList doors;
        {
            QSqlQuery q(kva::db::connection());
            QString err;
            if (kva::db::exec(q, sql, values, &err)) {
                while (q.next()) doors << q.value(0).toString();
            } else {
                Module1::ReportError(QString(), err, "frmMain.Toolbar1_ButtonClick / start");
            }
        }
        SwipeContext sc{&ctx, swipe};
        Module1::CollectDoors(ctx, sc, doors);
        Module1::SetRunButtons(ctx, true);
    });
    Q_UNUSED(id);  // one queued or running already: that one goes on
}

void MainLoop::stopDownload() {
    link_.requestStop();
    Q_EMIT runButtons(true);
}

} // namespace gm
