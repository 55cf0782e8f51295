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
    if (behindOf_.isValid() || aheadOf_.isValid()) cardrights::holdRuleDay(QDate());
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
    if (clockInDoubt()) {
        // Every controller's clock would go back, or on, with it (and one
        // that checks dates would admit cards whose last day has passed, or
        // refuse them on their last day): the pass waits for a clock that is
        // right.
        startupClockHeld_ = true;
        const QDate site = behindOf_.isValid() ? behindOf_ : aheadOf_.isValid() ? aheadOf_ : said_.site.day;
        kva::logError("MainLoop.Timer2_Timer",
                      cardrights::cardRightsWord(cardrights::kWordClockPassHeld)
                          .arg(kva::appClock().now().date().toString("yyyy/MM/dd"), site.toString("yyyy/MM/dd")));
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
    if (startupClockHeld_ && clockInDoubt()) {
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
    const QDateTime wallNow = kva::appClock().now();
    const QDate today = wallNow.date();
    const qint64 now = kva::appClock().monotonicMs();
    lookTriedAt_ = now;
    const bool again = lookedOn_ == today;
    QString err;
    // What the site's day says of this clock, every second, read without
    // the write lock.
    if (const std::optional<cardrights::SiteDay> site = cardrights::readSiteDay(kva::db::connection(), &err)) {
        // A site's day that moved on since the operator was asked is asked about anew.
        if (confirmOver_.isValid() && confirmOver_ != site->day) confirmOver_ = QDate();
        const cardrights::DayStance stance =
            confirmOver_.isValid() ? cardrights::DayStance::Agrees
                                   : cardrights::stanceOf(*site, today, cardrights::LookConsole::self());
        if (stance != cardrights::DayStance::Agrees) {
            differs(stance, wallNow, *site, again);
            return;
        }
        agrees();
    }
    if (again && now - lookedAt_ < kRelookMs && !confirmOver_.isValid()) return;
    // A moment's wait for the lock, in short tries, and no more: the look is
    // tried again at the next heartbeat second.
    const std::optional<cardrights::DatesLook> look = cardrights::lookAtCardDates(
        kva::db::connection(), today, &err, kva::db::LockWait{kLookLockMs, 5, {}}, confirmOver_);
    if (!look) {
        const QString text = cardrights::cardRightsWord(cardrights::kWordLookWaits).arg(err);
        if (!lookWaiting_ || err != lookWaitingWhy_) kva::logError("MainLoop.lookAtCardDates", text);
        lookWaiting_ = true;
        lookWaitingWhy_ = err;
        Q_EMIT datesLookWaits(text);
        return;
    }
    // Another console wrote its day between the read above and the lock.
    if (look->stance != cardrights::DayStance::Agrees) {
        differs(look->stance, wallNow, look->site, again);
        return;
    }
    lookedOn_ = today;
    lookedAt_ = now;
    lookWaiting_ = false;
    lookWaitingWhy_.clear();
    // A clock that was behind is right now (it reached the last look's day,
    // or an operator said so): the rules follow it again, and the start-up
    // clock pass held for it goes.
    confirmOver_ = QDate();
    if (behindOf_.isValid()) {
        behindOf_ = QDate();
        cardrights::holdRuleDay(QDate());
    }
    agrees();
    // The deletions of cards whose dates bar them now, the uploads of those
    // whose enable day came, and what a controller did not take at an
    // earlier look, go to their controllers now.
    // A look made again that found nothing new leaves every door at its pace.
    if (!again || !look->owedCards.isEmpty() || look->due > 0) {
        dueNow_ = true;
        sendDueWork(settings_.AutoRev || receiveWindowOpen());
    }
    Q_EMIT datesLooked(look->owedCards);
}

void MainLoop::differs(cardrights::DayStance stance, const QDateTime& wallNow, const cardrights::SiteDay& site,
                       bool lookedToday) {
    using cardrights::DayStance;
    const QDate today = wallNow.date();
    if (stance == DayStance::Behind) {
        if (aheadOf_.isValid()) {
            aheadOf_ = QDate();
            cardrights::holdRuleDay(QDate());
        }
        // A console that has not looked at its own day trusts the later
        // look over its clock; today's look, made, stands.
        if (!lookedToday) {
            behindOf_ = site.day;
            cardrights::holdRuleDay(site.day);
        }
    } else {
        behindOf_ = QDate();
        aheadOf_ = site.day;
        cardrights::takeRuleDay(site.day, site.aheadTo);
    }
    const bool same = said_.stance == stance && said_.clockDay == today && said_.site.day == site.day &&
                      said_.site.by.host == site.by.host && said_.site.by.zone == site.by.zone;
    if (!same) said_ = Disagreement{stance, today, site};
    said_.site = site;
    // Two clocks a moment apart at the change of day say nothing yet.
    const QDateTime wall = kva::wallOf(wallNow);
    const QDateTime midnight = kva::wallTime(stance == DayStance::Behind ? today.addDays(1) : today, QTime(0, 0));
    const bool changeOfDay =
        stance == DayStance::Behind
            ? site.day == today.addDays(1) && wall.secsTo(midnight) < kChangeOfDaySecs
            : today == site.day.addDays(1) && midnight.secsTo(wall) < kChangeOfDaySecs;
    if (changeOfDay && !said_.named) return;
    const QString text = cardrights::siteDayText(stance, today, site, said_.toldOtherRight);
    if (!said_.named) kva::logError("MainLoop.lookAtCardDates", text);
    said_.named = true;
    Q_EMIT siteDayDiffers(text);
}

void MainLoop::agrees() {
    if (aheadOf_.isValid()) {
        aheadOf_ = QDate();
        cardrights::holdRuleDay(behindOf_);
    }
    const bool said = said_.named;
    said_ = Disagreement{};
    if (said) Q_EMIT siteDayAgreed();
    if (startupClockHeld_ && !clockInDoubt()) submitStartupClock();
}

void MainLoop::confirmClock(const QDate& siteDay) {
    if (!said_.valid() || said_.site.day != siteDay) return;
    confirmOver_ = siteDay;
    lookedOn_ = QDate();
    lookAtCardDates();
}

void MainLoop::otherClockRight(const QDate& siteDay) {
    if (!said_.valid() || said_.site.day != siteDay) return;
    said_.toldOtherRight = true;
    if (said_.named) Q_EMIT siteDayDiffers(cardrights::siteDayText(said_.stance, said_.clockDay, said_.site, true));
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

    // A clock the site's day judges otherwise sets no controller's clock:
    // the adjustment stays due until the days agree.
    if (settings_.AutoAdjustTime == 1 && !clockPending_ && !clockInDoubt() &&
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
