#include "gatemind/mainwindow/frmmain.h"

#include "gatemind/windows/frmlogin.h"
#include "gatemind/windows/frmuser.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/core/words.h"
#include "gatemind/core/export.h"
#include "gatemind/windows/commandlogmodel.h"
#include "gatemind/windows/commandregistry.h"
#include "gatemind/windows/commandwindow.h"
#include "gatemind/windows/inquiry.h"
#include "gatemind/collection/collect.h"
#include "gatemind/windows/frmconnect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksettings.h"
#include "gatemind/link/linksignals.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/mainwindow/dialogwords.h"
#include "gatemind/mainwindow/mainloop.h"
#include "gatemind/mainwindow/commandset.h"
#include "gatemind/mainwindow/frmabout.h"
#include "gatemind/mainwindow/frmadjusttime.h"
#include "gatemind/mainwindow/frmalarmtimer.h"
#include "gatemind/mainwindow/frmrevschedule.h"
#include "gatemind/mainwindow/frmstartsetup.h"
#include "gatemind/records/menucommands.h"
#include "gatemind/site/frmctrproperty.h"
#include "gatemind/records/saverecord.h"
#include "gatemind/mainwindow/newtimegroup.h"
#include "gatemind/mainwindow/startup.h"
#include "gatemind/windows/textviewer.h"
#include "gatemind/windows/windowcontext.h"
#include "gatemind/windows/formsetup.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/sitefile.h"
#include "platform/sitefolder.h"
#include "platform/ui/filedialog.h"

#include <QAction>
#include <QPointer>
#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace gm {

using Module1::GetWord;

namespace {

const char* const kPanelMime = "application/x-gatemind-live-panel";
const char* const kUnbuilt = "gmUnbuilt";

// --- the menu tree, in design order ------------------------------------------
struct MenuItemDef {
    const char* name;
    bool hidden = false;
    bool separatorAfter = false;
    bool disabled = false;
};

struct TopMenuDef {
    const char* name;
    std::initializer_list<MenuItemDef> items;
};

// --- captions, in the order the window sets them ----------------------------------
struct Caption {
    const char* name;
    int word;
};

const Caption kMenuCaptions[] = {
    {"mnuElevatorCtrl", 1627}, {"mnuLogin", 1611},         {"mnuFile", 156},           {"mnuStartSetup", 360},
    {"mnuTxtFormat", 1315},    {"mnuSaveAS", 157},         {"mnuSaveTA", 1397},        {"mnuInport", 158},
    {"mnuuser", 159},          {"mnuEnd", 160},            {"mnuDatabase", 342},       {"mnuPicture", 445},
    {"mnuExportTxtFile", 1537}, {"mnuBasic", 161},         {"mnuConnet", 162},         {"mnuCtr", 163},
    {"mnuEmployee", 164},      {"mnuHoliday", 165},        {"mnuSetReport", 166},      {"mnuTG", 167},
    {"mnuAccess", 1621},       {"mnuTimeGroup", 252},      {"NewTimeGroup", 1205},     {"mnuAutoCalss", 569},
    {"mnuInquireAccess", 1210}, {"mnuElevator", 1608},     {"mnuElevatorName", 1607},  {"mnuElevatorSet", 1577},
    {"mnuElevatorUpload", 1587}, {"mnuSwitchCard", 1314},  {"mnuLoginData", 1620},     {"mnuInquireReader", 1615},
    {"mnuInquiryToday", 446},  {"mnuInquiryAll", 169},     {"mnuInquiryID", 170},      {"mnuInquirydate", 172},
    {"mnuInquiry", 152},       {"mnuInquiryPeriod", 902},  {"mnuInquiryDep", 1224},    {"mnuView", 174},
    {"mnuRecord", 175},        {"mnuViewerrData", 403},    {"mnuHelp", 176},           {"mnuAbout", 178},
};

const Caption kToolTips[] = {
    {"ctr", 163}, {"user", 159}, {"access", 169}, {"view", 179},
    {"start", 370}, {"stop", 371}, {"Monitor", 1211}, {"List", 1212},
};

const Caption kLateMenuCaptions[] = {
    {"mnushow", 440}, {"mnuHide", 441}, {"mnuPerson", 603}, {"mnuadjustRev", 528},
    {"mnuSaveTA", 1397}, {"mnuAutoAlarmTimer", 1518},
};


// Keeps a command without a window disabled, whoever enables it.
void markUnbuilt(QAction* a) {
    a->setProperty(kUnbuilt, true);
    a->setEnabled(false);
    QObject::connect(a, &QAction::changed, a, [a] {
        if (a->property(kUnbuilt).toBool() && a->isEnabled()) a->setEnabled(false);
    });
}

// A command that is a method of the main window itself.
void onMainWindow(const char* name, void (frmMain::*method)()) {
    registerCommand(QString::fromLatin1(name), [method](CommandContext& c) {
        if (auto* w = qobject_cast<frmMain*>(c.window)) (w->*method)();
    });
}

// The commands that are the main window's own methods, then every other.
void registerEveryCommand() {
    static bool done = false;
    if (!done) {
        done = true;
        onMainWindow("mnuLogin", &frmMain::mnuLogin_Click);
        onMainWindow("mnuStartSetup", &frmMain::mnuStartSetup_Click);
        onMainWindow("mnuEnd", &frmMain::mnuEnd_Click);
        onMainWindow("mnuRecord", &frmMain::mnuRecord_Click);
        onMainWindow("mnuViewerrData", &frmMain::mnuViewerrData_Click);
        onMainWindow("mnushow", &frmMain::mnushow_Click);
        onMainWindow("mnuHide", &frmMain::mnuHide_Click);
        onMainWindow("tb_start", &frmMain::tbStart_Click);
        onMainWindow("tb_stop", &frmMain::tbStop_Click);
        onMainWindow("tb_Monitor", &frmMain::toggleMonitor);
        onMainWindow("tb_List", &frmMain::toggleList);
        onMainWindow("tb_clear", &frmMain::clearLiveList);
    }
    registerConsoleCommands();
}

} // namespace

namespace detail {

// The client area: a right click where no control covers it offers the
// panel's show/hide menu.
class ClientArea : public QWidget {
public:
    ClientArea(frmMain* w) : QWidget(w), w_(w) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) w_->popupPanelMenu();
    }
    void resizeEvent(QResizeEvent*) override { w_->Form_Resize(); }

private:
    frmMain* w_;
};

// The background picture: where the live panel is dropped.
class BackgroundImage : public QLabel {
public:
    BackgroundImage(frmMain* w, QWidget* parent) : QLabel(parent), w_(w) { setAcceptDrops(true); }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) w_->popupPanelMenu();
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasFormat(kPanelMime)) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (e->mimeData()->hasFormat(kPanelMime)) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        if (!e->mimeData()->hasFormat(kPanelMime)) return;
        e->acceptProposedAction();
        w_->dropPanelAt(mapTo(w_->client, e->position().toPoint()));
    }

private:
    frmMain* w_;
};

// The live panel: the left button drags it, the right button offers "Hide".
class LivePanel : public QFrame {
public:
    LivePanel(frmMain* w, QWidget* parent) : QFrame(parent), w_(w) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) {
            const QPoint at = e->position().toPoint();
            w_->grabPanelAt(at);
            auto* drag = new QDrag(this);
            auto* mime = new QMimeData;
            mime->setData(kPanelMime, QByteArray());
            drag->setMimeData(mime);
            drag->setPixmap(grab());
            drag->setHotSpot(at);
            drag->exec(Qt::MoveAction);
        } else if (e->button() == Qt::RightButton) {
            w_->mnuvisithide->popup(e->globalPosition().toPoint());
        }
    }

private:
    frmMain* w_;
};

// A label that shows as much of its text as its width holds. The text comes
// as a line for each thing it says, the most pressing first, and shows them
// one after another; a text cut short ends in an ellipsis. Its tool tip is
// the note, when given (the whole of what the text says), else the text
// while it is cut.
class FittedLabel : public QLabel {
public:
    explicit FittedLabel(QWidget* parent) : QLabel(parent) {
        // Its width is the panel's business, never the text's.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setWholeText(const QString& t, const QString& note) {
        const QStringList lines = t.split(QLatin1Char('\n'));
        whole_ = lines.join(QStringLiteral("; "));
        // With the ellipsis that ends it where the rest is cut.
        first_ = lines.size() > 1 ? lines.first() + QChar(0x2026) : whole_;
        note_ = note;
        fit();
    }
    const QString& wholeText() const { return whole_; }
    // Its first thing, which the panel keeps room for, as shown when the rest
    // is cut.
    const QString& firstThing() const { return first_; }
    // The width that shows `t` whole.
    int widthFor(const QString& t) const { return fontMetrics().horizontalAdvance(t) + 2 * margin() + 1; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        fit();
    }

private:
    void fit() {
        const QString shown = fontMetrics().elidedText(whole_, Qt::ElideRight, contentsRect().width() - 2 * margin());
        QLabel::setText(shown);
        setToolTip(!note_.isEmpty() ? note_ : shown == whole_ ? QString() : whole_);
    }
    QString first_, whole_, note_;
};

// One status-bar panel: a picture and a text. It keeps the width the widest
// text it has shown needs (or was told to expect), so that the window can
// make room for it; while it has less, the text is cut with its tool tip.
class StatusPanel : public QWidget {
public:
    static constexpr int kPicture = 16;
    explicit StatusPanel(QWidget* parent) : QWidget(parent), pic_(new QLabel(this)), text_(new FittedLabel(this)) {
        auto* l = new QHBoxLayout(this);
        l->setContentsMargins(3, 0, 3, 0);
        l->setSpacing(3);
        l->addWidget(pic_);
        l->addWidget(text_, 1);
        pic_->hide();
    }
    // The panel's text, a line for each thing it says, and its tool tip (see
    // FittedLabel).
    void setText(const QString& t, const QString& note = {}) {
        text_->setWholeText(t, note);
        pic_->setToolTip(note);
        expect(text(), pic_->isVisibleTo(this));
        const int first = firstWidth();
        if (first == firstWidth_) return;
        firstWidth_ = first;
        if (firstChanged) firstChanged();
    }
    // What the panel shows when wide enough: its lines one after another.
    QString text() const { return text_->wholeText(); }
    void setTextColor(const QColor& c) {
        QPalette p = text_->palette();
        p.setColor(QPalette::WindowText, c);
        text_->setPalette(p);
    }
    void setPicture(const QPixmap& p) {
        pic_->setPixmap(p);
        pic_->setVisible(!p.isNull());
        expect(text(), !p.isNull());
    }
    // A text the panel will show (beside its picture when `picture`).
    void expect(const QString& t, bool picture) {
        const int need = around(picture) + text_->widthFor(t);
        if (need <= widest_) return;
        widest_ = need;
        if (wider) wider();
    }
    // The width that shows whole every text the panel has shown or expects.
    int widest() const { return widest_; }
    // The width that shows its picture and its first thing whole.
    int firstWidth() const { return bare() + text_->widthFor(text_->firstThing()); }
    // The width of its picture alone.
    int bare() const { return around(pic_->isVisibleTo(this)); }
    // Called when the panel comes to need more width.
    std::function<void()> wider;
    // Called when its first thing comes to need another width.
    std::function<void()> firstChanged;
    // Called when the left button clicks it.
    std::function<void()> clicked;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && clicked) clicked();
        QWidget::mousePressEvent(e);
    }

private:
    // The width around its text: its margins, and its picture when `picture`.
    int around(bool picture) const {
        const QMargins m = layout()->contentsMargins();
        return m.left() + m.right() + (picture ? kPicture + layout()->spacing() : 0);
    }
    QLabel* pic_;
    FittedLabel* text_;
    int widest_ = 0;
    int firstWidth_ = 0;
};

} // namespace detail

// ---------------------------------------------------------------------------------

frmMain::frmMain(QWidget* parent, ConsoleSettings* settings, Link* link)
    : QMainWindow(parent), settings_(settings ? settings : &consoleSettings()),
      linkSignals_(std::make_unique<LinkSignals>()) {
    setObjectName("frmMain");
    if (!link) {
        ownLink_ = std::make_unique<Link>();
        link = ownLink_.get();
    }
    link_ = link;
    link_->setObserver(linkSignals_.get());
    setCommandWindowContext({this, link_, settings_});
    connect(linkSignals_.get(), &LinkSignals::swiped, this, &frmMain::linkSwipe);
    connect(linkSignals_.get(), &LinkSignals::statusChanged, this, &frmMain::linkStatus);
    connect(linkSignals_.get(), &LinkSignals::progressChanged, this, &frmMain::linkProgress);
    connect(linkSignals_.get(), &LinkSignals::linkStateChanged, this, &frmMain::linkDoorState);
    connect(linkSignals_.get(), &LinkSignals::runButtonsChanged, this, &frmMain::setRunButtons);
    connect(linkSignals_.get(), &LinkSignals::messageRaised, this, &frmMain::linkMessage);
    // Steps of the link's own jobs are rows of the command window's log,
    // which starts empty with the console.
    commandLog().clearRows();
    connect(linkSignals_.get(), &LinkSignals::logRowAdded, &commandLog(), &CommandLogModel::addRow);

    setWindowTitle(QString());
    chooseFile_ = [this] {
        kva::ui::FileRequest request;
        request.kind = QStringLiteral("records");
        request.title = GetWord(459);
        request.filter = GetWord(241) + "(*.txt);;" + GetWord(232) + "(*)";
        return kva::ui::chooseFile(this, request);
    };
    registerEveryCommand();
    buildMenus();
    buildClient();
    buildToolbar();
    buildLivePanel();
    buildLists();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmMain::AutoWork);
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(15000);
    connect(Timer2, &QTimer::timeout, this, [this] {
        Timer2->stop();
        // Call site: the start-up clock pass over every door (link, SyncAllClocks).
        if (!Timer1->isActive()) Timer1->start();
    });

    // The start-up clock pass, the tick, the schedules and the polling run
    // on the main loop's clock; Timer1 and Timer2 stay as the named controls.
    mainLoop_ = std::make_unique<MainLoop>(*link_, *settings_);
    // Every tick also counts the owed deletions afresh: another program, a
    // window of this one or a job may have changed the list.
    mainLoop_->setClockDisplay([this] {
        showStatusClock();
        showOwedCount();
    });
    // The day's look at the cards' dates, from the start on, logged in or
    // not: panel 1 says what it owes, or that it waits.
    connect(mainLoop_.get(), &MainLoop::datesLooked, this, &frmMain::showDatesLooked);
    connect(mainLoop_.get(), &MainLoop::datesLookWaits, this, [this](const QString& text) {
        lookWaitShown_ = text;
        setStatusText(text);
    });
    // The site's day judges this clock's otherwise: panel 1 says so (a
    // click on it asks which clock is right), and someone at the window is
    // asked, once for each day the clock shows.
    connect(mainLoop_.get(), &MainLoop::siteDayDiffers, this, [this](const QString& text) {
        lookWaitShown_ = text;
        panels_[0]->setText(text, cardrights::siteDayWord(cardrights::kWordSiteDayClick));
        const QDate today = mainLoop_->disagreement().clockDay;
        if (clockAskedFor_ == today) return;
        clockAskedFor_ = today;
        clockAskArmed_ = true;
    });
    connect(mainLoop_.get(), &MainLoop::siteDayAgreed, this, [this] {
        if (!lookWaitShown_.isEmpty() && panels_[0]->text() == lookWaitShown_) showIdleStatus();
        lookWaitShown_.clear();
        clockAskArmed_ = false;
    });
    panels_[0]->clicked = [this] {
        if (mainLoop_->disagreement().named) askAboutClockSoon();
    };
    qApp->installEventFilter(this);
    connect(mainLoop_.get(), &MainLoop::runButtons, this, &frmMain::setRunButtons);

    // Long exports show their progress on this window's bar; its end also
    // clears the stop request, as the senders' stop flag is cleared.
    QPointer<frmMain> self(this);
    setMainProgress({[self](int value, int maximum) {
                                  if (self) self->setProgress(value, maximum);
                              },
                              [self] {
                                  if (!self) return;
                                  self->endProgress();
                                  self->link_->stop().StopFlag.store(false);
                              },
                              [](bool busy) {
                                  if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
                                  else QApplication::restoreOverrideCursor();
                              }});

    Form_Load();
    resize(8535 / kTwipsPerPixel, 6510 / kTwipsPerPixel);
    // The toolbar's Play fetches once; without continuous polling a new site
    // gets no further swipes, and the status bar says where polling is turned on.
    showIdleStatus();
    showOwedCount();
    // The timers, and the day's look at the cards' dates, which says what it
    // owes (or that it waits) over the idle text.
    mainLoop_->start();
    connect(settings_, &ConsoleSettings::changed, this, [this](const QString& key) {
        if (!key.isEmpty() && key.compare(QLatin1String("AutoRev"), Qt::CaseInsensitive) != 0) return;
        refreshIdleStatus();
    });
}

QString frmMain::pollingOffText() {
    return dialogWord(kWordPollingOff).arg(Module1::MenuPath({156, 360, 364}));
}

QString frmMain::idleStatusText() const { return settings_->AutoRev ? QString() : pollingOffText(); }

void frmMain::showIdleStatus() {
    idleShown_ = idleStatusText();
    panels_[0]->setText(idleShown_);
}

void frmMain::refreshIdleStatus() {
    const QString shown = panels_[0]->text();
    if (shown.isEmpty() || shown == idleShown_) showIdleStatus();
}

void frmMain::showOwedCount() {
    // Two counts, cheap enough for every tick.
    const QSqlDatabase db = kva::db::connection();
    const cardrights::OwedCounts owed = cardrights::owedCounts(db);
    const int due = cardrights::dueCount(db);
    if (owed == owedShown_ && due == dueShown_) return;
    owedShown_ = owed;
    dueShown_ = due;
    if (owed.total() > 0 || due > 0) {
        const QString command = cardrights::cardRightsWord(cardrights::kWordOwedCommand);
        QStringList said;
        // The deletions tried that wait for their controllers to answer, and
        // those never tried.
        if (owed.total() > 0) said << cardrights::owedNowText(owed);
        // Uploads a controller did not take (it was silent): they go when it
        // answers again, and with the owed deletions.
        if (due > 0) said << cardrights::cardRightsWord(cardrights::kWordDueNow).arg(due).arg(command);
        const QString text = said.join(QStringLiteral("; "));
        // And where the command is: the employee window's Upload menu.
        owedPanel_->setText(text, text + QLatin1Char('\n') + Module1::MenuPath({161, 164, 1203}) +
                                      QStringLiteral(" > ") + command);
    }
    owedPanel_->setVisible(owed.total() > 0 || due > 0);
    applyLayout();
}

QString frmMain::owedText() const { return owedPanel_->isHidden() ? QString() : owedPanel_->text(); }

frmMain::~frmMain() {
    qApp->removeEventFilter(this);
    // The link reports nowhere once the window is gone; a link of our own
    // stops its thread here, before the observer it reported to.
    link_->setObserver(nullptr);
    setMainProgress({});
    ownLink_.reset();
}

LinkObserver& frmMain::linkObserver() { return *linkSignals_; }

// --- building -------------------------------------------------------------------

void frmMain::buildMenus() {
    QMenuBar* bar = menuBar();
    auto* login = new QAction(this);
    login->setObjectName("mnuLogin");
    login->setText(QString::fromUtf8("登入(&L)"));
    bar->addAction(login);
    connect(login, &QAction::triggered, this, [this] { runCommand("mnuLogin"); });
    if (!isBuilt("mnuLogin")) markUnbuilt(login);

    const TopMenuDef menus[] = {
        {"mnuFile",
         {{"mnuStartSetup"}, {"mnuSaveAS"}, {"mnuSaveTA"}, {"mnuTxtFormat"}, {"mnuExportTxtFile"},
          {"mnuAutoAdjustTime"}, {"mnuadjustRev"}, {"mnuDatabase"}, {"mnuInport", true, true},
          {"mnuPicture", false, true}, {"mnuuser", false, true}, {"mnuEnd"}}},
        {"mnuBasic",
         {{"mnuConnet"}, {"mnuEmployee"}, {"mnuHoliday"}, {"mnuTimeGroup"}, {"mnuAutoCalss"},
          {"mnuAutoAlarmTimer", true}, {"mnuCtr"}, {"mnuTG"}, {"NewTimeGroup"}, {"mnuInquireAccess"},
          {"mnuPerson"}, {"mnuElevator"}, {"mnuSwitchCard", true, false, true}, {"mnuSetReport"}}},
        {"mnuAccess",
         {{"mnuLoginData", false, true}, {"mnuInquireReader", false, true}, {"mnuInquiryToday"},
          {"mnuInquiryAll"}, {"mnuInquiryPeriod", true}, {"mnuInquiryID"}, {"mnuInquiryDep"},
          {"mnuInquirydate", false, true}, {"mnuInquiry"}}},
        {"mnuView", {{"mnuRecord"}, {"mnuViewerrData"}}},
        {"mnuHelp", {{"mnuOnlinHelp", true}, {"mnuAbout"}}},
    };

    auto addItem = [this](QMenu* menu, const MenuItemDef& d) {
        const QString name = QString::fromLatin1(d.name);
        QAction* a = menu->addAction(QString());
        a->setObjectName(name);
        a->setParent(menu);
        connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
        if (!isBuilt(name)) markUnbuilt(a);
        if (d.hidden) a->setVisible(false);
        if (d.disabled) a->setEnabled(false);
        if (d.separatorAfter) menu->addSeparator();
    };

    for (const TopMenuDef& m : menus) {
        QMenu* menu = bar->addMenu(QString());
        menu->setObjectName(QString::fromLatin1(m.name) + "_popup");
        menu->menuAction()->setObjectName(QString::fromLatin1(m.name));
        for (const MenuItemDef& d : m.items) {
            if (QLatin1String(d.name) == QLatin1String("mnuElevator")) {
                QMenu* sub = menu->addMenu(QString());
                sub->setObjectName("mnuElevator_popup");
                sub->menuAction()->setObjectName("mnuElevator");
                for (const char* n : {"mnuElevatorName", "mnuElevatorSet", "mnuElevatorUpload", "mnuElevatorCtrl"})
                    addItem(sub, MenuItemDef{n});
                continue;
            }
            addItem(menu, d);
        }
    }
    // Usable only after a login; the login's rights applier enables them.
    for (const char* n : {"mnuFile", "mnuBasic", "mnuAccess", "mnuView"}) menuItem(n)->setEnabled(false);

    // The live panel's pop-ups, not on the menu bar.
    mnuvisithide = new QMenu(this);
    mnuvisithide->setObjectName("mnuvisithide_popup");
    mnuvisithide->menuAction()->setObjectName("mnuvisithide");
    addItem(mnuvisithide, MenuItemDef{"mnuHide"});
    mnuvisitshow = new QMenu(this);
    mnuvisitshow->setObjectName("mnuvisitshow_popup");
    mnuvisitshow->menuAction()->setObjectName("mnuvisitshow");
    addItem(mnuvisitshow, MenuItemDef{"mnushow"});
}

void frmMain::buildClient() {
    client = new detail::ClientArea(this);
    client->setObjectName("client");
    client->setAutoFillBackground(true);
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Mid)); // the application-workspace colour
    client->setPalette(pal);
    QFont small = client->font();
    small.setPointSizeF(qMin(small.pointSizeF(), 8.0));
    client->setFont(small);
    setCentralWidget(client);

    Image2 = new detail::BackgroundImage(this, client);
    Image2->setObjectName("Image2");
    Image2->setScaledContents(true);
    Image2->setFrameShape(QFrame::Box);
    Image2->setPixmap(builtInBackground());

    StatusBar1 = new QStatusBar(client);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new detail::StatusPanel(StatusBar1);
        panels_[i]->setObjectName(QString("StatusBar1_panel%1").arg(i + 1));
        StatusBar1->addWidget(panels_[i], i == 0 ? 1 : 0);
        if (i > 0) panels_[i]->wider = [this] { applyLayout(); };
    }
    // The card deletions the controllers still owe, beside panel 1 and
    // whatever it says (collection included); shown only while any is owed.
    owedPanel_ = new detail::StatusPanel(StatusBar1);
    owedPanel_->setObjectName("StatusBar1_owed");
    owedPanel_->setPicture(style()->standardPixmap(QStyle::SP_MessageBoxWarning).scaled(
        detail::StatusPanel::kPicture, detail::StatusPanel::kPicture, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    owedPanel_->setTextColor(QColor(255, 0, 0));
    owedPanel_->hide();
    StatusBar1->insertWidget(1, owedPanel_, 0);
    owedPanel_->wider = [this] {
        if (!owedPanel_->isHidden()) applyLayout();
    };
    panels_[0]->firstChanged = [this] { fitOwedPanel(); };
    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->hide();
}

void frmMain::buildToolbar() {
    Toolbar1 = new QToolBar(client);
    Toolbar1->setObjectName("Toolbar1");
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setIconSize(QSize(24, 24));
    QStyle* st = style();
    const struct {
        const char* key;
        QStyle::StandardPixmap icon;
    } buttons[] = {
        {"ctr", QStyle::SP_ComputerIcon},        {"user", QStyle::SP_DirHomeIcon},
        {"access", QStyle::SP_FileDialogDetailedView}, {"view", QStyle::SP_FileDialogContentsView},
        {nullptr, {}},
        {"start", QStyle::SP_MediaPlay},         {"pause", QStyle::SP_MediaPause},
        {"stop", QStyle::SP_MediaStop},          {nullptr, {}},
        {"Monitor", QStyle::SP_DesktopIcon},     {"List", QStyle::SP_FileDialogListView},
        {"clear", QStyle::SP_DialogResetButton},
    };
    for (const auto& b : buttons) {
        if (!b.key) {
            Toolbar1->addSeparator();
            continue;
        }
        const QString name = "tb_" + QString::fromLatin1(b.key);
        QAction* a = Toolbar1->addAction(st->standardIcon(b.icon), QString::fromLatin1(b.key));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
        if (!isBuilt(name)) markUnbuilt(a);
    }
    // The buttons that open what the menus' rights govern wait for a login
    // too; the rights applier enables them by the account's rights.
    for (const char* key : {"ctr", "user", "access"}) toolButton(key)->setEnabled(false);
    toolButton("pause")->setToolTip(tr("Pause"));
    toolButton("clear")->setToolTip(tr("Clear the list"));
}

void frmMain::buildLivePanel() {
    Frame1 = new detail::LivePanel(this, client);
    Frame1->setObjectName("Frame1");
    Frame1->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    Frame1->setAutoFillBackground(true);

    image1 = new QLabel(Frame1);
    image1->setObjectName("image1");
    image1->setScaledContents(true);
    image1->setFrameShape(QFrame::Box);

    Slider1 = new QSlider(Qt::Vertical, Frame1);
    Slider1->setObjectName("Slider1");
    Slider1->setRange(0, 100);
    Slider1->setInvertedAppearance(true);
    connect(Slider1, &QSlider::valueChanged, this, &frmMain::Slider1_Scroll);

    QLabel** labels[kPanelFields] = {&lblID, &lblName, &lblDoorName, &lblStatus, &lblTime, &lblnum};
    QLabel** fields[kPanelFields] = {&txtID, &txtName, &txtDoorName, &txtStatus, &txtTime, &txtNum};
    const char* labelNames[kPanelFields] = {"lblID", "lblName", "lblDoorName", "lblStatus", "lblTime", "lblnum"};
    const char* fieldNames[kPanelFields] = {"txtID", "txtName", "txtDoorName", "txtStatus", "txtTime", "txtNum"};
    // The captions the panel shows before the word table has run.
    const char* designCaptions[kPanelFields] = {"卡號", "姓名", "門名", "開門狀況", "進出時間", "尚餘筆數"};
    for (int i = 0; i < kPanelFields; ++i) {
        QLabel* l = new QLabel(QString::fromUtf8(designCaptions[i]), Frame1);
        l->setObjectName(labelNames[i]);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        *labels[i] = l;
        QLabel* f = new QLabel(Frame1);
        f->setObjectName(fieldNames[i]);
        f->setFrameShape(QFrame::Box);
        f->setAutoFillBackground(true);
        QPalette p = f->palette();
        p.setColor(QPalette::Window, p.color(QPalette::HighlightedText));
        p.setColor(QPalette::WindowText, QColor(0, 0, 255));
        f->setPalette(p);
        *fields[i] = f;
    }
    lblnum->hide();
    txtNum->hide();
    applyPanelLayout();
}

void frmMain::buildLists() {
    lsvAccess = new QTreeWidget(client);
    lsvAccess->setObjectName("lsvAccess");
    lsvAccess->setRootIsDecorated(false);
    lsvAccess->setUniformRowHeights(true);
    lsvAccess->setColumnCount(9);
    lsvAccess->setHeaderLabels(QStringList(9, QString()));
    const int widths[9] = {500, 1440, 1440, 1440, 1440, 1440, 1440, 2500, 0};
    for (int c = 0; c < 9; ++c) lsvAccess->setColumnWidth(c, twipsToPx(widths[c]));
    lsvAccess->setColumnHidden(8, true);
    lsvAccess->hide();

    ListView1 = new QTreeWidget(client);
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setColumnCount(4);
    ListView1->setHeaderLabels(QStringList(4, QString()));
    const int lw[4] = {1440, 4000, 2000, 5000};
    for (int c = 0; c < 4; ++c) ListView1->setColumnWidth(c, twipsToPx(lw[c]));
    ListView1->hide();

    // The panel lies above the lists, the bars above everything.
    Frame1->raise();
    Toolbar1->raise();
    ProgressBar1->raise();
    StatusBar1->raise();
}

QPixmap frmMain::builtInBackground() {
    QPixmap pm(640, 420);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, QColor(18, 52, 86));
    g.setColorAt(1, QColor(40, 120, 140));
    p.fillRect(pm.rect(), g);
    p.setPen(QColor(255, 255, 255, 40));
    QFont f = p.font();
    f.setPixelSize(150);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, "KVA");
    return pm;
}

// --- start-up ---------------------------------------------------------------------

void frmMain::Form_Load() {
    QSqlDatabase db = kva::db::connection();
    if (db.isOpen()) startup::prepareDatabase(db);
    else kva::logError("frmMain.Form_Load / database", kva::db::databasePath());
    startup::createDefaultAutoClass();
    Module1::InitForm(this);
    LoadSettings();
    Module1::UpgradeDb(); // logs what fails; start-up goes on
    showStatusClock();
    LoadCaptions();
    startLink();
    const int cols[7] = {144, 193, 141, 466, 280, 468, 465};
    for (int c = 0; c < 7; ++c) lsvAccess->headerItem()->setText(c + 1, GetWord(cols[c]));
    Slider1_Scroll();
}

void frmMain::showDatesLooked(const QStringList& owed) {
    showOwedCount();
    // A wait it said is over.
    if (!lookWaitShown_.isEmpty() && panels_[0]->text() == lookWaitShown_) showIdleStatus();
    lookWaitShown_.clear();
    if (owed.isEmpty()) return;
    QString command = cardrights::cardRightsWord(cardrights::kWordOwedCommand);
    setStatusText(owed.size() == 1 ? cardrights::cardRightsWord(cardrights::kWordPassedDateOne).arg(command)
                                   : cardrights::cardRightsWord(cardrights::kWordPassedDates).arg(owed.size()).arg(command));
}

void frmMain::LoadSettings() {
    ConsoleSettings& s = *settings_;
    s.load();
    // The saved zoom and panel place go into the controls; the zoom step at the
    // end of start-up sizes the panel from the slider.
    {
        const QSignalBlocker block(Slider1);
        Slider1->setValue(qBound(0, int(s.PhotoSlider), 100));
    }
    layout_.frame1.left = int(s.FrameLeft);
    layout_.frame1.top = int(s.FrameTop);
    setBackgroundPicture(s.PicturePath);
    menuItem("mnuAutoAdjustTime")->setText(GetWord(485));
    menuItem("mnuOnlinHelp")->setText(GetWord(470));
}

void frmMain::startLink() {
    const ConsoleSettings& s = *settings_;
    followLinkSettings(*link_, *settings_, linkSignals_.get(), this);
    if (s.CommMode == 1 || s.CommMode == 2) {
        const int port = s.ComPort;
        link_->submit("link-port", [port](JobContext& ctx) { Module1::OpenPort(ctx, port); });
    } else if (s.CommMode == 3) {
        loadControllerSockets(*link_);
    }
}

void frmMain::LoadCaptions() {
    for (const Caption& c : kMenuCaptions)
        if (QAction* a = menuItem(c.name)) a->setText(GetWord(c.word));
    for (const Caption& c : kToolTips)
        if (QAction* a = toolButton(c.name)) a->setToolTip(GetWord(c.word));
    QLabel* labels[kPanelFields] = {lblID, lblName, lblDoorName, lblStatus, lblTime, lblnum};
    const int labelWords[kPanelFields] = {144, 141, 357, 358, 359, 525};
    for (int i = 0; i < kPanelFields; ++i) labels[i]->setText(GetWord(labelWords[i]));
    for (const Caption& c : kLateMenuCaptions)
        if (QAction* a = menuItem(c.name)) a->setText(GetWord(c.word));
    const int lostWords[4] = {1571, 150, 108, 1572};
    for (int c = 0; c < 4; ++c) ListView1->headerItem()->setText(c, GetWord(lostWords[c]));
    Slider1->setToolTip(GetWord(1612));
    // Panel 3 shows the link state beside its picture, in the user's language.
    panels_[2]->expect(GetWord(244), true);
}

void frmMain::showStatusClock() {
    const QDateTime now = kva::appClock().now();
    panels_[1]->setText(now.toString("yyyy/MM/dd"));
    panels_[2]->setText(now.toString("HH:mm:ss"));
}

void frmMain::AutoWork() {
    // The status-bar clock and the two schedules (the main loop's tick).
    if (mainLoop_) mainLoop_->AutoWork();
    else showStatusClock();
}

// --- activation, resize, zoom, drag ------------------------------------------------

bool frmMain::event(QEvent* e) {
    const bool r = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate) Form_Activate();
    return r;
}

bool frmMain::eventFilter(QObject* watched, QEvent* e) {
    if (clockAskArmed_ && !clockAsking_ &&
        (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress)) {
        clockAskArmed_ = false;
        askAboutClockSoon();
    }
    return QMainWindow::eventFilter(watched, e);
}

void frmMain::askAboutClockSoon() {
    // Once the key or the click has done what it does; a click that both
    // reaches panel 1 and arms nothing else asks once.
    if (clockAskSoon_) return;
    clockAskSoon_ = true;
    QTimer::singleShot(0, this, [this] {
        clockAskSoon_ = false;
        askAboutClock();
    });
}

void frmMain::askAboutClock() {
    const MainLoop::Disagreement d = mainLoop_->disagreement();
    if (!d.named || clockAsking_) return;
    clockAsking_ = true;
    ++clockAsks_;
    // Cancel is the default: a box nobody answers says nothing either way.
    const int answer =
        kva::MsgBox(cardrights::siteDayQuestion(d.stance, d.clockDay, d.site),
                    kva::vbYesNoCancel | kva::vbQuestion | kva::vbDefaultButton3, QString(), this);
    clockAsking_ = false;
    clockAskedFor_ = d.clockDay;
    clockAskArmed_ = false;
    // Each for the site's day the question named.
    if (answer == kva::vbYes) mainLoop_->confirmClock(d.site.day);
    else if (answer == kva::vbNo) mainLoop_->otherClockRight(d.site.day);
}

void frmMain::Form_Activate() {
    // The edition switch shows either the time-zone and holiday commands or
    // the automatic duty schedule. It only shows and hides: whether a command
    // may be used is the operator's rights' business, so activation never
    // enables what the login disabled.
    const bool timeZoneEdition = settings_->CpuType == -1;
    menuItem("mnuTimeGroup")->setVisible(timeZoneEdition);
    menuItem("mnuHoliday")->setVisible(timeZoneEdition);
    menuItem("mnuAutoCalss")->setVisible(!timeZoneEdition);
    if (timeZoneEdition) menuItem("mnuAutoAlarmTimer")->setVisible(false);
    // The controller property sheet's edition-dependent controls (door-watch
    // seconds, time announcement, personal and automatic mode) follow the
    // same switch.
    site::frmCtrProperty::applyEditionToOpenSheets(settings_->CpuType);
    const int W = pxToTwips(client->width());
    layout_.activate(W);
    applyLayout();
    // The serial line settings are read afresh on every activation (the link
    // dialog may have changed them); call site: hand them to the serial port.
    settings_->MSC = kva::GetSetting(kAppSerial, "Startup", "MSC");
    link_->setSerialSettings(settings_->MSC);
}

void frmMain::resizeEvent(QResizeEvent* e) { QMainWindow::resizeEvent(e); }

void frmMain::Form_Resize() {
    const int W = pxToTwips(client->width());
    const int H = pxToTwips(client->height());
    const int tbH = pxToTwips(Toolbar1->sizeHint().height());
    const int sbH = pxToTwips(StatusBar1->sizeHint().height());
    const int pbH = pxToTwips(ProgressBar1->sizeHint().height());
    layout_.resize(W, H, tbH, sbH, !ProgressBar1->isHidden(), pbH, ListView1->topLevelItemCount());
    applyLayout();
}

void frmMain::applyLayout() {
    const int Wpx = client->width();
    const int Hpx = client->height();
    const int tbPx = Toolbar1->sizeHint().height();
    const int sbPx = StatusBar1->sizeHint().height();
    const int pbPx = ProgressBar1->sizeHint().height();
    Toolbar1->setGeometry(0, 0, Wpx, tbPx);
    StatusBar1->setGeometry(0, Hpx - sbPx, Wpx, sbPx);
    ProgressBar1->setGeometry(0, Hpx - sbPx - pbPx, Wpx, pbPx);
    // Panels 2 and 3 keep their width unless a text they show needs more,
    // which they then take from panel 1 while it keeps half the bar; panel 1
    // has what is left.
    const int p2 = twipsToPx(layout_.panel2Width), p3 = twipsToPx(layout_.panel3Width);
    const int room = qMax(p2 + p3, Wpx / 2);
    const int wide2 = qMin(qMax(p2, panels_[1]->widest()), room - p3);
    panels_[0]->setMinimumWidth(0);
    panels_[0]->setMaximumWidth(qMax(0, twipsToPx(layout_.panel1Width)));
    const int wide3 = qMin(qMax(p3, panels_[2]->widest()), room - wide2);
    panels_[1]->setFixedWidth(wide2);
    panels_[2]->setFixedWidth(wide3);
    fitOwedPanel();
    Image2->setGeometry(layout_.image2.toPx());
    Frame1->setGeometry(layout_.frame1.toPx());
    lsvAccess->setGeometry(layout_.lsvAccess.toPx());
    ListView1->setGeometry(layout_.listView1.toPx());
    if (layout_.listView1Visible && ListView1->topLevelItemCount() > 0) ListView1->show();
}

void frmMain::fitOwedPanel() {
    if (owedPanel_->isHidden()) return;
    // The owed deletions' panel takes the width its text needs from panel 1,
    // up to two thirds of what the two share; but panel 1 keeps room for its
    // first thing (a loss's count and door), for which the owed panel gives
    // way down to its picture (its tool tip still says all). A longer text is
    // cut.
    const int share = StatusBar1->width() - panels_[1]->minimumWidth() - panels_[2]->minimumWidth();
    const int most = qBound(0, owedPanel_->widest(), share * 2 / 3);
    owedPanel_->setFixedWidth(most);
    // What panel 1 lacks once the bar is laid out (its spacing is the bar's).
    StatusBar1->layout()->activate();
    const int lacks = qMin(panels_[0]->firstWidth(), panels_[0]->maximumWidth()) - panels_[0]->width();
    if (lacks > 0) owedPanel_->setFixedWidth(qMax(owedPanel_->bare(), most - lacks));
}

void frmMain::applyPanelLayout() {
    image1->setGeometry(layout_.image1.toPx());
    Slider1->setGeometry(layout_.slider1.toPx());
    QLabel* labels[kPanelFields] = {lblID, lblName, lblDoorName, lblStatus, lblTime, lblnum};
    QLabel* fields[kPanelFields] = {txtID, txtName, txtDoorName, txtStatus, txtTime, txtNum};
    // Fonts here are wider than the ones the twip sizes were drawn for: a
    // value field may use the panel's width to its right, and a caption may
    // reach left towards the photo (it is right-aligned, so it stays in place).
    const int panelWidthPx = layout_.frame1.toPx().width();
    const int photoRightPx = layout_.image1.toPx().right();
    for (int i = 0; i < kPanelFields; ++i) {
        QRect f = layout_.fields[i].toPx();
        f.setWidth(qMax(f.width(), panelWidthPx - f.left() - 8));
        fields[i]->setGeometry(f);
        QRect l = layout_.labels[i].toPx();
        l.setLeft(qMin(l.left(), qMax(photoRightPx + 6, l.left() - 40)));
        labels[i]->setGeometry(l);
    }
}

void frmMain::Slider1_Scroll() {
    layout_.zoom(Slider1->value(), pxToTwips(client->width()));
    applyPanelLayout();
    Frame1->setGeometry(layout_.frame1.toPx());
}

void frmMain::grabPanelAt(const QPoint& panelPos) {
    layout_.grab(pxToTwips(panelPos.x()), pxToTwips(panelPos.y()));
}

void frmMain::dropPanelAt(const QPoint& clientPos) {
    layout_.drop(pxToTwips(clientPos.x()), pxToTwips(clientPos.y()), pxToTwips(client->width()),
                 pxToTwips(client->height()), pxToTwips(StatusBar1->sizeHint().height()));
    Frame1->setGeometry(layout_.frame1.toPx());
    settings_->FrameLeft = float(layout_.frame1.left);
    settings_->FrameTop = float(layout_.frame1.top);
    settings_->saveKey("FrameLeft");
    settings_->saveKey("FrameTop");
}

void frmMain::popupPanelMenu() {
    (!Frame1->isHidden() ? mnuvisithide : mnuvisitshow)->popup(QCursor::pos());
}

void frmMain::closeEvent(QCloseEvent* e) {
    settings_->PhotoSlider = Slider1->value();
    settings_->saveKey("PhotoSlider");
    e->accept();
    // Closing the main window ends the console at once, whatever else is open.
    QCoreApplication::exit(0);
}

// --- what the link shows -------------------------------------------------------------

void frmMain::showSwipe(const LiveSwipe& s) {
    // The live list: at most 50 rows; a row that would be the 51st empties the
    // list first and the numbering starts again.
    ++liveRowCount_;
    if (lsvAccess->topLevelItemCount() >= 50) {
        lsvAccess->clear();
        if (liveRowCount_ >= 50) liveRowCount_ = 1;
    }
    const QString now = kva::appClock().now().toString("yyyy/MM/dd HH:mm:ss");
    const QString key = now + QString::number(liveRowCount_);
    const QString number = QString::number(liveRowCount_).rightJustified(3, '0').right(3);
    auto* row = new QTreeWidgetItem(QStringList{number, s.cardNo, s.empId, s.name, s.doorName, s.status, s.inOut,
                                                s.dateText,
                                                now + key + QString::number(kva::appClock().monotonicMs())});
    row->setData(0, Qt::UserRole, key);
    for (int c = 0; c < 9; ++c) row->setForeground(c, s.color);
    lsvAccess->addTopLevelItem(row);
    lsvAccess->scrollToItem(row);

    // The live panel.
    const std::pair<QLabel*, QString> values[] = {
        {txtID, s.cardNo}, {txtName, s.name}, {txtDoorName, s.doorName}, {txtStatus, s.status}, {txtTime, s.dateText}};
    for (const auto& [field, text] : values) {
        field->setText(text);
        QPalette p = field->palette();
        p.setColor(QPalette::WindowText, s.color);
        field->setPalette(p);
    }
    if (s.countText) {
        txtNum->setText(*s.countText);
        QPalette p = txtNum->palette();
        p.setColor(QPalette::WindowText, s.color);
        txtNum->setPalette(p);
    }
    // A swipe without a photo clears the last person's face; a photo path that
    // names nothing keeps the panel as it was.
    if (s.photoPath.isEmpty()) {
        image1->clear();
    } else if (QFileInfo::exists(s.photoPath) && !kva::isDatabaseFile(s.photoPath)) {
        QPixmap pm;
        if (pm.load(s.photoPath)) image1->setPixmap(pm);
    }
}

void frmMain::setStatusText(const QString& text) { panels_[0]->setText(text); }

void frmMain::setLinkState(const QString& text, bool connected) {
    panels_[2]->setPicture(connected ? style()->standardPixmap(QStyle::SP_DriveNetIcon).scaled(16, 16)
                                     : QPixmap());
    panels_[2]->setText(text);
}

void frmMain::setProgress(int value, int maximum) {
    const bool wasVisible = !ProgressBar1->isHidden();
    ProgressBar1->setMaximum(qMax(0, maximum));
    ProgressBar1->setValue(qBound(0, value, qMax(0, maximum)));
    ProgressBar1->show();
    if (!wasVisible) Form_Resize();
}

void frmMain::endProgress() {
    ProgressBar1->hide();
    panels_[0]->setText(QString());
    Form_Resize();
}

void frmMain::addLostLink(const QString& doorNo, const QString& doorName, const QString& state,
                          const QString& since) {
    const QString key = doorNo + "R";
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->data(0, Qt::UserRole).toString() == key) {
            QTreeWidgetItem* it = ListView1->topLevelItem(i);
            it->setText(1, doorName);
            it->setText(2, state);
            it->setText(3, since);
            return;
        }
    auto* it = new QTreeWidgetItem(QStringList{doorNo, doorName, state, since});
    it->setData(0, Qt::UserRole, key);
    ListView1->addTopLevelItem(it);
    Form_Resize();
}

void frmMain::removeLostLink(const QString& doorNo) {
    const QString key = doorNo + "R";
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->data(0, Qt::UserRole).toString() == key) {
            delete ListView1->takeTopLevelItem(i);
            return;
        }
}

void frmMain::setBackgroundPicture(const QString& path) {
    QPixmap pm;
    if (!path.isEmpty() && QFileInfo(path).isFile() && !kva::isDatabaseFile(path) && pm.load(path))
        Image2->setPixmap(pm);
    else Image2->setPixmap(builtInBackground());
}

void frmMain::clearLiveList() { lsvAccess->clear(); }

void frmMain::setRunButtons(bool idle) {
    toolButton("start")->setEnabled(idle);
    toolButton("stop")->setEnabled(!idle);
}

void frmMain::linkSwipe(const SwipeRow& row) {
    LiveSwipe s;
    s.cardNo = row.card;
    s.empId = row.empId;
    s.name = row.name;
    s.doorName = row.door;
    s.status = row.status;
    s.inOut = row.inOut;
    s.dateText = row.dateText;
    s.color = QColor::fromRgb(row.color & 0xFFFFFF);
    if (!row.countless) s.countText = row.recordsLeft;
    // The link thread hands the stored path; the file is looked for here,
    // off the collection's way.
    s.photoPath = Module1::ResolvePhotoPath(row.photoPath);
    showSwipe(s);
}

void frmMain::linkStatus(int panel, const QString& text, const QString& note) {
    if (panel == 3) setLinkState(text, !text.isEmpty());
    else if (panel == 1 && text.isEmpty()) showIdleStatus();
    else if (panel >= 1 && panel <= 2) panels_[panel - 1]->setText(text, note);
}

void frmMain::linkProgress(int value, int maximum) {
    if (maximum > 0) {
        setProgress(value, maximum);
    } else if (!ProgressBar1->isHidden()) {
        ProgressBar1->hide();
        Form_Resize();
    }
}

void frmMain::linkDoorState(const DoorLinkState& state) {
    if (state.up) removeLostLink(state.doorNo);
    else addLostLink(state.doorNo, state.doorName, GetWord(326), state.since.toString("yyyy/MM/dd HH:mm:ss"));
}

void frmMain::linkMessage(const QString& text, int style, const QString& title) {
    kva::MsgBox(text, style, title, this);
}

// --- accessors ------------------------------------------------------------------------

QAction* frmMain::menuItem(const QString& name) const { return findChild<QAction*>(name); }

QAction* frmMain::toolButton(const QString& key) const { return findChild<QAction*>("tb_" + key); }

QString frmMain::panelText(int panel) const {
    return panel >= 1 && panel <= 3 ? panels_[panel - 1]->text() : QString();
}

bool frmMain::isBuilt(const QString& name) {
    registerEveryCommand();
    return isCommandRegistered(name);
}

// --- commands -----------------------------------------------------------------------

void frmMain::runCommand(const QString& name) {
    // Every toolbar click clears the stop flag of the senders.
    if (name.startsWith(QLatin1String("tb_"))) link_->stop().StopFlag.store(false);
    if (const CommandHandler handler = commandHandler(name)) {
        CommandContext context{this, link_, settings_};
        handler(context);
        // A window's changes and jobs may have owed, sent or left deletions.
        showOwedCount();
        refreshIdleStatus();
    }
}

void frmMain::mnuRecord_Click() {
    const QString path = chooseFile_ ? chooseFile_() : QString();
    if (path.isEmpty()) return;
    viewRecordFile(path);
}

void frmMain::viewRecordFile(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        kva::MsgBox(GetWord(404), kva::vbOKOnly, QString(), this);
        return;
    }
    showTextFile(path);
}

void frmMain::mnuViewerrData_Click() {
    const QString path = errDataFile();
    if (!QFileInfo(path).isFile()) {
        kva::MsgBox(GetWord(404), kva::vbOKOnly, QString(), this);
        return;
    }
    showTextFile(path);
}

void frmMain::showTextFile(const QString& path) {
    auto* viewer = new TextViewer(nullptr);
    QString error;
    if (!viewer->openFile(path, &error)) {
        delete viewer;
        kva::MsgBox(GetWord(299) + "\r" + path + ": " + error, kva::vbOKOnly, QString(), this);
        return;
    }
    viewer->show();
}

void frmMain::mnuLogin_Click() {
    // A new dialog each time, without an owner window; it opens the menus the
    // account's rights allow and disables this command. The link lets go of
    // the database while the dialog's load compacts it.
    frmLogin login(this, nullptr, link_);
    const int asked = clockAsks_;
    if (login.exec() != QDialog::Accepted) return;
    // A site's day that judges this clock otherwise is asked about at every
    // log-in (unless the first key of it asked already).
    if (clockAsks_ == asked) askAboutClock();
    // The day's look ran at the start (and at each change of day); one
    // that waits for the database is tried now too. Then the cards the
    // database no longer lets pass that a controller still holds, from
    // this session or an earlier one.
    mainLoop_->lookAtCardDates();
    WindowContext ctx;
    ctx.owner = this;
    ctx.link = link_;
    ctx.settings = settings_;
    ctx.status = [this](const QString& text) { setStatusText(text); };
    offerOwedDeletions(ctx, this);
}

void frmMain::tbStart_Click() { mainLoop_->toolbarClicked("start"); }

void frmMain::tbStop_Click() { mainLoop_->toolbarClicked("stop"); }



void frmMain::mnuStartSetup_Click() {
    // The dialog stores through the settings owner; the link follows it.
    const frmStartSetup::Result r = frmStartSetup::showModal(nullptr, settings_);
    if (!r.accepted) return;
    if (r.startPolling) {
        link_->stop().StopRev = false;
        Module1::SubmitPollPass(*link_, SwipeSettings::fromSettings(*settings_));
    } else {
        setRunButtons(true);
        showIdleStatus();
    }
}








void frmMain::mnuEnd_Click() {
    // Leaves at once, without the window's closing step: the zoom is not stored.
    QCoreApplication::exit(0);
}

void frmMain::mnushow_Click() { Frame1->setVisible(true); }

void frmMain::mnuHide_Click() { Frame1->setVisible(false); }

void frmMain::toggleMonitor() { Frame1->setVisible(Frame1->isHidden()); }

void frmMain::toggleList() { lsvAccess->setVisible(lsvAccess->isHidden()); }

} // namespace gm
