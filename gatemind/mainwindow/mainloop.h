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

    // Starts the heartbeat QTimer and the 15 s count of Timer2.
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

    // A scheduled pass is queued or running.
    bool clockAdjustPending() const { return clockPending_; }
    bool downloadPending() const { return receivePending_; }

Q_SIGNALS:
    // The start and stop buttons: idle enables "start" and disables "stop".
    void runButtons(bool idle);
    // The start-up clock pass, a scheduled clock adjustment or a scheduled
    // download has ended (for the window and tests).
    void passEnded(const QString& kind);
    // A tick found a new day since the last one.
    void dayChanged(const QDate& day);

private:
    struct Inbox;
    bool receiveWindowOpen();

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
    QDate lastDay_;  // the day of the last tick
    quint64 answersSeen_ = 0;  // the last door answer what is due was looked at for
    qint64 dueTriedAt_ = 0;    // when the doors were last tried at the pace
};

} // namespace gm
