#pragma once
// What drives the console without the operator: the start-up clock pass 15 s
// after start, then a tick every second that keeps the status-bar clock,
// tests the clock-adjust and download schedules, sends the card deletions
// and uploads due by themselves to doors that missed them (sendDueWork)
// and, while continuous polling
// is on or a receive window of OnTimeRev is open, keeps a polling pass
// going. Also the toolbar's manual download ("start") and its stop.
//
// Lives on the UI thread. Every controller pass is a job on the link; a job
// of a kind that is queued or running is never submitted again, so a tick
// that comes while a pass runs starts nothing. A schedule's last-run day is
// written when its pass has ended.
//
// The two timers run on kva::appClock(): a heartbeat() (a QTimer every
// 100 ms once start() ran, or a test calling it after moving a fake clock)
// fires Timer2 once 15 s after start() and then Timer1 once per elapsed
// second; ticks that fell due while the heartbeat was held are dropped, not
// queued.
//
// The day's look at the cards' dates (lookAtCardDates) is the console's own
// from its start, logged in or not: start() looks, and each heartbeat second
// looks again while no look has succeeded for the day the clock shows, so
// a change of day is looked at by the first heartbeat after it and a look
// that failed is tried again at the same pace until it succeeds. Another
// program may change a card's dates at any time, telling no console: the
// look is made again every kRelookMs through the day.
//
// The site's day (cardrights::SiteDay: the day of the last look, which
// console made it, whether an operator confirmed it) is read every heartbeat
// second, logged in or not, and judged against this clock's day
// (cardrights::stanceOf). A clock that reads a day before it (a flat clock
// battery after a power cut, a clock put back, or another console whose
// clock or zone runs ahead looked first: the database cannot tell them
// apart), or a day among those an operator at another console found ahead
// of the day confirmed there, is not acted on by itself: the look is not
// made, what the two days judge apart waits on its list, no controller's
// clock is set from it, and siteDayDiffers says so, naming both days and
// the other console (once it lasts past the change of day: two clocks a few
// seconds apart at midnight say nothing). A console that had not looked at
// its own day holds the rules to the later day (cardrights::holdRuleDay);
// one found ahead takes the confirmed day (cardrights::takeRuleDay). It
// lasts until the days agree (this clock reaches the site's day, or the
// site's day moves past the days found ahead) or an operator here says this
// clock is right (confirmClock): then the look is made for this clock's day
// as that day asks, and this console's day is the site's, confirmed.
#include "gatemind/core/siteday.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTimer;

namespace gm {

class ConsoleSettings;
class Link;

class MainLoop : public QObject {
    Q_OBJECT
public:
    MainLoop(Link& link, ConsoleSettings& settings, QObject* parent = nullptr);
    ~MainLoop() override;

    // Shows the date and time in the status bar (panels 2 and 3); called at
    // every tick.
    void setClockDisplay(std::function<void()> show) { showClock_ = std::move(show); }

    // Starts the heartbeat QTimer and the 15 s count of Timer2, and looks at
    // the cards' dates.
    void start();
    // Moves the timers on by the clock (see above).
    void heartbeat();

    bool timer1Enabled() const { return timer1On_; }
    bool timer2Enabled() const { return timer2On_; }

    // The timer events and the periodic work, callable directly.
    void Timer2_Timer();
    void Timer1_Timer();
    void AutoWork();

    // A toolbar click, by the button's key: every click clears StopFlag;
    // "start" runs the manual download, "stop" stops it. Other keys are the
    // window's own business.
    void toolbarClicked(const QString& key);
    // The manual download of every polled door (or, over TCP without a
    // connect-all, of every door of `selectedIp`'s controllers when one is
    // set, else of every door).
    void startDownload();
    void stopDownload();
    // The address chosen in the link dialog when it connected one address alone.
    void setSelectedIp(const QString& ip) { selectedIp_ = ip; }
    // What is due by itself (the deletion of a card whose disable date
    // passed, the upload of one whose enable day came) that a door's
    // controller did not take, being silent, goes to it once it answers
    // again (a poll or a download reached it): looked at whenever a door
    // has answered since the last tick, and sent in a job of its own
    // (ViewJobs::SendDueByThemselves) to the doors that answered since they
    // were last tried there (ViewJobs::DueWaitsForAnswer). While nothing
    // polls (`polling` false: continuous polling off and no receive window
    // open) no door answers by itself: every ViewJobs::kDuePaceMs from the
    // first tick on, the doors not tried that long go too, so a card is
    // refused or taken there soon after the controller answers again, with
    // no operator.
    void sendDueWork(bool polling);

    // The day's look at the cards' dates (cardrights::lookAtCardDates), when
    // none has succeeded for today yet: cards whose disable date passed
    // since the last look become deletions the console owes and sends by
    // itself, those whose enable day came go to their controllers, and
    // every owed deletion of a card past its last day becomes the
    // console's. It takes the database's write lock only when that is to be
    // had within kLookLockMs, so the window never sits waiting for another
    // program (or another console) that holds it: then the look fails, says
    // so (datesLookWaits, and in the error log once for each reason), and
    // the next heartbeat second tries again. Once it succeeds, what is due
    // by itself goes to the controllers at once (sendDueWork), or after the
    // job that sends such things now.
    // Once the day's look has succeeded it is made again every kRelookMs,
    // so that dates another program changed meanwhile are acted on within
    // minutes; what it finds goes at once as above.
    void lookAtCardDates();
    static constexpr qint64 kLookLockMs = 50;
    static constexpr qint64 kRelookMs = 5 * 60 * 1000;
    // The day the last look that succeeded was for (invalid before).
    QDate datesLookedOn() const { return lookedOn_; }
    // The last look's day while the clock reads a day before it, this
    // console had not looked at its own day and no operator has said the
    // clock is right (invalid otherwise): the rules hold to it.
    QDate clockBehindOf() const { return behindOf_; }
    // The day confirmed at another console while this clock reads a day
    // found ahead of it (invalid otherwise): the rules take it.
    QDate clockAheadOf() const { return aheadOf_; }
    // How the site's day judges this clock now (valid() while they differ).
    struct Disagreement {
        cardrights::DayStance stance = cardrights::DayStance::Agrees;
        QDate clockDay;
        cardrights::SiteDay site;
        bool named = false;           // said in the error log (past the change of day)
        bool toldOtherRight = false;  // an operator here said the other clock is right
        bool valid() const { return stance != cardrights::DayStance::Agrees; }
    };
    const Disagreement& disagreement() const { return said_; }
    // An operator, asked about the site's day `siteDay` (disagreement()),
    // says this clock is right: the look is made for this clock's day, as
    // that day asks, and the site's day is this one's, confirmed. Nothing
    // when the site's day is no longer the one asked about.
    void confirmClock(const QDate& siteDay);
    // Says the other clock is right: things wait as they do, and panel 1
    // says to put this clock right.
    void otherClockRight(const QDate& siteDay);
    // A day apart across this clock's midnight by less than this is two
    // clocks a moment apart at the change of day: not said until it lasts.
    static constexpr qint64 kChangeOfDaySecs = 30;
    // Whether the look waits: it failed and is tried again.
    bool datesLookWaiting() const { return lookWaiting_; }

    // A scheduled pass is queued or running.
    bool clockAdjustPending() const { return clockPending_; }
    bool downloadPending() const { return receivePending_; }

Q_SIGNALS:
    // The start and stop buttons: idle enables "start" and disables "stop".
    void runButtons(bool idle);
    // The start-up clock pass, a scheduled clock adjustment or a scheduled
    // download has ended (for the window and tests).
    void passEnded(const QString& kind);
    // The day's look at the cards' dates succeeded: the cards whose
    // deletion it owes (or made the console's).
    void datesLooked(const QStringList& owedCards);
    // It failed and is tried again: what panel 1 says.
    void datesLookWaits(const QString& text);
    // The site's day judges this clock's otherwise: what panel 1 says, at
    // every heartbeat second while it lasts, once it is said (`named`,
    // logged once: the question is asked from then on).
    void siteDayDiffers(const QString& text);
    // The days agree again (after siteDayDiffers).
    void siteDayAgreed();

private:
    struct Inbox;
    bool receiveWindowOpen();
    void submitStartupClock();
    // What the site's day says: held or taken, and said.
    void differs(cardrights::DayStance stance, const QDateTime& now, const cardrights::SiteDay& site, bool lookedToday);
    void agrees();
    // The site's day may differ from this clock's: no controller's clock is set from it.
    bool clockInDoubt() const { return behindOf_.isValid() || aheadOf_.isValid() || said_.valid(); }

    Link& link_;
    ConsoleSettings& settings_;
    std::shared_ptr<Inbox> inbox_;
    QTimer* heartbeat_ = nullptr;
    std::function<void()> showClock_;
    bool timer1On_ = false;
    bool timer2On_ = false;
    qint64 timer2Due_ = 0;
    qint64 lastTick_ = 0;
    bool clockPending_ = false;
    bool receivePending_ = false;
    bool startupPending_ = false;
    QString selectedIp_;
    quint64 answersSeen_ = 0;  // the last door answer what is due was looked at for
    qint64 dueTriedAt_ = 0;    // when the doors were last tried at the pace
    bool dueNow_ = false;      // a look owed things: every door with something due gets it
    QDate lookedOn_;           // the day of the last look that succeeded
    qint64 lookTriedAt_ = 0;   // when a look was last tried
    qint64 lookedAt_ = 0;      // when the last look that succeeded was made
    bool lookWaiting_ = false;
    QString lookWaitingWhy_;   // why it failed last (logged once for each reason)
    QDate behindOf_;           // the rules hold to this later day
    QDate aheadOf_;            // the rules take this earlier, confirmed day
    Disagreement said_;
    QDate confirmOver_;        // an operator said this clock is right against this site's day
    bool startupClockHeld_ = false;  // the start-up clock pass waits for a clock that is right
};

} // namespace gm
