#pragma once
// The console's main window: toolbar, background picture, the live panel
// with the last swipe and its photo, the live swipe list, the lost-link list,
// the status bar and every menu.
//
// Menu items are QActions named as the console names its menus ("mnuFile",
// "mnuLogin", ...); toolbar buttons are QActions named "tb_" + the button key
// ("tb_ctr", "tb_Monitor", ...). A command whose window is not part of the
// console yet stays disabled, whoever enables it.
#include "gatemind/core/cardrights.h"
#include "gatemind/mainwindow/liveswipe.h"
#include "gatemind/mainwindow/mainlayout.h"

#include <QDate>
#include <QMainWindow>
#include <QPixmap>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QSlider;
class QStatusBar;
class QTimer;
class QToolBar;
class QTreeWidget;

namespace gm {

class ConsoleSettings;
class Link;
class LinkObserver;
class LinkSignals;
class MainLoop;
struct SwipeRow;
struct DoorLinkState;

namespace detail {
class ClientArea;
class BackgroundImage;
class LivePanel;
class StatusPanel;
} // namespace detail

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // settings: the module state the window loads at start-up (the console's
    // one object unless a test passes its own). link: the controller link the
    // window reports for; nullptr makes the window its own. Either way the
    // window becomes the link's observer.
    explicit frmMain(QWidget* parent = nullptr, ConsoleSettings* settings = nullptr, Link* link = nullptr);
    ~frmMain() override;

    // --- controls (the names the console's other parts use) ---
    QWidget* client = nullptr; // the client area below the menu bar
    QToolBar* Toolbar1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Image2 = nullptr;  // background picture
    QFrame* Frame1 = nullptr;  // live panel
    QLabel* image1 = nullptr;  // photo
    QSlider* Slider1 = nullptr;
    QLabel *lblID = nullptr, *lblName = nullptr, *lblDoorName = nullptr, *lblStatus = nullptr, *lblTime = nullptr,
           *lblnum = nullptr;
    QLabel *txtID = nullptr, *txtName = nullptr, *txtDoorName = nullptr, *txtStatus = nullptr, *txtTime = nullptr,
           *txtNum = nullptr;
    QTreeWidget* lsvAccess = nullptr; // live swipe list
    QTreeWidget* ListView1 = nullptr; // doors whose link is lost
    QMenu* mnuvisithide = nullptr;    // pop-up with "Hide"
    QMenu* mnuvisitshow = nullptr;    // pop-up with "Show"
    QTimer* Timer1 = nullptr;         // the one-second tick
    QTimer* Timer2 = nullptr;         // the start-up clock pass, once

    // A menu item or top menu by its name; nullptr when unknown.
    QAction* menuItem(const QString& name) const;
    // A toolbar button by its key ("ctr", "Monitor" ...).
    QAction* toolButton(const QString& key) const;
    // Status-bar panel text (1 messages, 2 date, 3 time / link state).
    QString panelText(int panel) const;
    // What the status bar's panel of owed card deletions says ("%1 card
    // deletions not yet confirmed ..."); empty while none is owed and the
    // panel is hidden.
    QString owedText() const;
    // What panel 1 says while continuous polling is off: that it is, and the
    // menu item that turns it on.
    static QString pollingOffText();
    // Whether the command of a menu item or toolbar button ("tb_" + key) is
    // part of the console yet.
    static bool isBuilt(const QString& name);

    MainLayout& layoutState() { return layout_; }
    Link& link() { return *link_; }
    // The timers, the schedules, the polling and the manual download.
    MainLoop& mainLoop() { return *mainLoop_; }
    // What the link's jobs report to (calls may come from any thread; they
    // reach the window queued, in order).
    LinkObserver& linkObserver();
    ConsoleSettings& settings() { return *settings_; }
    int liveRowCount() const { return liveRowCount_; }
    // The built-in background picture.
    static QPixmap builtInBackground();

    // The file chooser of the event-record viewer (tests replace it). It
    // returns the chosen path, or "" when cancelled.
    void setFileChooser(std::function<QString()> chooser) { chooseFile_ = std::move(chooser); }

public Q_SLOTS:
    // --- what the link and the collectors show ---
    // One swipe: a row of the live list (at most 50) and the live panel.
    void showSwipe(const gm::LiveSwipe& swipe);
    // Panel 1 of the status bar.
    void setStatusText(const QString& text);
    // Panel 3: the link indicator.
    void setLinkState(const QString& text, bool connected);
    // Progress of a long job; endProgress hides the bar and empties panel 1.
    void setProgress(int value, int maximum);
    void endProgress();
    // The lost-link list: a door whose link is lost (row keyed door + "R"), and
    // its removal when the link is back.
    void addLostLink(const QString& doorNo, const QString& doorName, const QString& state, const QString& since);
    void removeLostLink(const QString& doorNo);
    // The background picture (the menu's picture dialog); an empty or broken
    // path shows the built-in picture.
    void setBackgroundPicture(const QString& path);
    // Empties the live list (the toolbar's "clear"); the row counter stays.
    void clearLiveList();
    // The collecting buttons: idle enables "start" and disables "stop".
    void setRunButtons(bool idle);
    // What the link reports, as the window shows it.
    void linkSwipe(const gm::SwipeRow& row);
    void linkStatus(int panel, const QString& text, const QString& note);
    void linkProgress(int value, int maximum);
    void linkDoorState(const gm::DoorLinkState& state);
    void linkMessage(const QString& text, int style, const QString& title);

    // --- window events the console drives itself ---
    void Form_Activate();
    void Form_Resize();
    void Slider1_Scroll();
    void AutoWork();
    // A drop of the live panel at a point of the client area (pixels).
    void dropPanelAt(const QPoint& clientPos);
    // The live panel grabbed at a point inside it (pixels).
    void grabPanelAt(const QPoint& panelPos);

    // --- commands of this window ---
    void mnuLogin_Click();
    void tbStart_Click();
    void tbStop_Click();
    void mnuStartSetup_Click();
    void mnuRecord_Click();
    void viewRecordFile(const QString& path);
    void mnuViewerrData_Click();
    void mnuEnd_Click();
    void mnushow_Click();
    void mnuHide_Click();
    void toggleMonitor();
    void toggleList();

protected:
    bool event(QEvent* e) override;
    // Someone at the window (a key or a click in any of the console's
    // windows) while the site's day judges the clock's otherwise: asked
    // which clock is right (askAboutClock).
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    friend class detail::ClientArea;
    friend class detail::BackgroundImage;
    friend class detail::LivePanel;

    void buildMenus();
    void buildToolbar();
    void buildClient();
    void buildLivePanel();
    void buildLists();

    void Form_Load();
    // What panel 1 says while nothing is collected: that continuous polling
    // is off and where it is turned on; nothing while it is on.
    QString idleStatusText() const;
    // Panel 1's idle text, shown, and again when the panel still shows it
    // (or nothing).
    void showIdleStatus();
    void refreshIdleStatus();
    QString idleShown_;
    // The panel of owed card deletions, counted afresh: shown with the
    // count while any is owed, hidden while none is.
    void showOwedCount();
    cardrights::OwedCounts owedShown_{-1, -1};
    int dueShown_ = -1;
    void LoadSettings();
    void LoadCaptions();
    void applyLayout();
    // The width of the panel of owed deletions beside panel 1.
    void fitOwedPanel();
    void applyPanelLayout();
    void showStatusClock();
    void popupPanelMenu();
    void runCommand(const QString& name);
    void showTextFile(const QString& path);

    void startLink();
    // What the day's look at the cards' dates (the main loop's, from the
    // start on) owed: the owed panel counted afresh, and panel 1 says how
    // many cards the console deletes by itself; a wait it said is over.
    void showDatesLooked(const QStringList& owedCards);
    QString lookWaitShown_;  // what panel 1 was told of a look that waits
    // The site's day judges this clock's otherwise (MainLoop::disagreement):
    // the operator is asked, naming both days and the other console, which
    // clock is right (Yes: this one, MainLoop::confirmClock; No: the other,
    // MainLoop::otherClockRight; Cancel: neither yet), once someone is at
    // the window, once for each day the clock shows, again at a log-in, and
    // whenever panel 1 is clicked while it lasts.
    void askAboutClock();
    void askAboutClockSoon();
    bool clockAskSoon_ = false;
    QDate clockAskedFor_;      // the clock's day the question was armed or asked for
    bool clockAskArmed_ = false;
    bool clockAsking_ = false;
    int clockAsks_ = 0;        // questions asked so far

    ConsoleSettings* settings_;
    std::unique_ptr<LinkSignals> linkSignals_; // outlives the link it observes
    std::unique_ptr<Link> ownLink_;
    Link* link_ = nullptr;
    std::unique_ptr<MainLoop> mainLoop_;
    MainLayout layout_;
    detail::StatusPanel* panels_[3] = {nullptr, nullptr, nullptr};
    detail::StatusPanel* owedPanel_ = nullptr;  // between panels 1 and 2
    int liveRowCount_ = 0;
    std::function<QString()> chooseFile_;
};

} // namespace gm
