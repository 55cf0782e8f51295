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
// that failed is tried again at the same pace until it succeeds.
//
// A clock that reads a day before the last look (a flat clock battery after
// a power cut, or a clock that ran ahead and was put back: the database
// cannot tell them apart) is not acted on by itself: the look is not made,
// the rules hold to the last look's day (cardrights::holdRuleDay), no
// controller's clock is set from it, and clockBehind says so until the
// clock reaches that day or an operator says the clock is right
// (confirmClock).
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
    void lookAtCardDates();
    static constexpr qint64 kLookLockMs = 50;
    // The day the last look that succeeded was for (invalid before).
    QDate datesLookedOn() const { return lookedOn_; }
    // The last look's day while the clock reads a day before it and no
    // operator has said the clock is right (invalid otherwise).
    QDate clockBehindOf() const { return behindOf_; }
    // An operator, told the clock's day and the last look's, says the clock
    // is right: the look is made for the clock's day, as that day asks.
    void confirmClock();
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
    // The clock reads `today`, a day before the last look (`lastLook`):
    // what panel 1 says, at every heartbeat second while it lasts.
    void clockBehind(const QString& text, const QDate& today, const QDate& lastLook);

private:
    struct Inbox;
    bool receiveWindowOpen();
    void submitStartupClock();
    void sayClockBehind(const QDate& today, const QDate& lastLook);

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
    bool lookWaiting_ = false;
    QString lookWaitingWhy_;   // why it failed last (logged once for each reason)
    QDate behindOf_;           // the last look's day while the clock reads before it
    QDate behindSaid_;         // the clock's day the error log last said so for
    bool clockConfirmed_ = false;  // an operator said the clock is right
    bool startupClockHeld_ = false;  // the start-up clock pass waits for a clock that is right
};

} // namespace gm
