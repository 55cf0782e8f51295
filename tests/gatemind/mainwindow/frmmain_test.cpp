/*
 * Drives the console's main window through its widgets, actions and slots, and reads the labels,
 * lists and status panels back. A fixture gives each test its own site, settings object and
 * window, and records message boxes instead of showing them. Saved settings and environment
 * variables are put in place before open(), because the window reads them while it is built.
 * Reports from the link thread and results of queries reach the widgets through the event loop, so
 * those tests wait for the work and then process events. State that outlives a window, such as the
 * language variable, is put back before the next test.
 */
#include "gatemind/core/words.h"
#include "common/runquery.h"
#include "gatemind/collection/collect.h"
#include "gatemind/collection/collectpanel.h"
#include "gatemind/core/cardrights.h"
#include "common/schema.h"
#include "common/ui/flexgrid.h"
#include "gatemind/core/export.h"
#include "gatemind/windows/inquiry.h"
#include "gatemind/link/link.h"
#include "gatemind/windows/frmshowdata.h"
#include "platform/db.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/mainwindow/frmmain.h"
#include "gatemind/mainwindow/mainloop.h"
#include "gatemind/windows/textviewer.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "tests/support/fileopens.h"
#include "tests/support/testsite.h"
#include "tests/support/patience.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStatusBar>
#include <QTreeWidget>
#include <QToolBar>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using gm::frmMain;
using gm::Module1::GetWord;

namespace {

// The members are destroyed in reverse order of declaration, so the window, which holds a pointer
// to the settings, must stay declared after them. TearDown closes it earlier still, while the
// serial variable and the message-box handler are in place.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The serial line of a test is a device that does not exist.
        qputenv("KVA_COM1", site.path("no-such-tty").toUtf8());
        // Answers OK at once, so a box cannot block the run, and keeps the prompt for the test to
        // check. The handler holds this fixture's address, which is why TearDown must take it
        // away.
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes.append(c.prompt);
            return int(kva::vbOK);
        });
    }
    void TearDown() override {
        window.reset();
        qunsetenv("KVA_COM1");
        // A viewer is a top-level window of its own and does not go with the main window. The loop
        // runs over a returned list, so deleting a widget does not disturb it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<gm::TextViewer*>(w)) delete w;
        kva::setMsgBoxHandler({});
    }
    // The new window is built before the assignment destroys an earlier one, so both exist for a
    // moment. A reference from an earlier call is dead afterwards. Tests that need the old window
    // gone first call window.reset().
    frmMain& open() {
        window = std::make_unique<frmMain>(nullptr, &settings);
        return *window;
    }
    // Writes a 40 by 50 picture of one colour into the site folder. The file's extension chooses
    // the format, and PNG keeps the colour exactly, so a test can compare single pixels.
    QString photo(const QString& name, const QColor& c) {
        QPixmap pm(40, 50);
        pm.fill(c);
        const QString path = site.path(name);
        pm.save(path);
        return path;
    }

    kva::test::TestSite site;
    gm::ConsoleSettings settings;
    std::unique_ptr<frmMain> window;
    // The prompts of the boxes so far, oldest first.
    QStringList boxes;
};

// A complete swipe except for colour, photo and count, which stay at their defaults so that a test
// can see what the window does without them. The employee number comes from the last three
// characters of the card: 0012345678 gives E678, and the shorter 51 gives E51.
gm::LiveSwipe swipe(const QString& card, const QString& name = "Lin Mei") {
    gm::LiveSwipe s;
    s.cardNo = card;
    s.empId = "E" + card.right(3);
    s.name = name;
    s.doorName = "Front Door";
    s.status = "Legal Access";
    s.inOut = "in";
    s.dateText = "2026/01/05 08:00:00";
    return s;
}

// The menu tree: top menu, its items in design order, and each word.
struct MenuRow {
    const char* top;
    const char* item;
    // The number handed to GetWord for the caption in the current language.
    int word;
    // Whether the item exists in the menu but must be invisible after start-up.
    bool hidden;
};
// Rows with the same top must stand in the menu's own order, because the test appends them to one
// list and compares it whole. mnuElevator appears both as an item of mnuBasic and as the top of
// its own submenu.
const MenuRow kTree[] = {
    {"mnuFile", "mnuStartSetup", 360, false},     {"mnuFile", "mnuSaveAS", 157, false},
    {"mnuFile", "mnuSaveTA", 1397, false},        {"mnuFile", "mnuTxtFormat", 1315, false},
    {"mnuFile", "mnuExportTxtFile", 1537, false}, {"mnuFile", "mnuAutoAdjustTime", 485, false},
    {"mnuFile", "mnuadjustRev", 528, false},      {"mnuFile", "mnuDatabase", 342, false},
    {"mnuFile", "mnuInport", 158, true},          {"mnuFile", "mnuPicture", 445, false},
    {"mnuFile", "mnuuser", 159, false},           {"mnuFile", "mnuEnd", 160, false},
    {"mnuBasic", "mnuConnet", 162, false},        {"mnuBasic", "mnuEmployee", 164, false},
    {"mnuBasic", "mnuHoliday", 165, false},       {"mnuBasic", "mnuTimeGroup", 252, false},
    {"mnuBasic", "mnuAutoCalss", 569, false},     {"mnuBasic", "mnuAutoAlarmTimer", 1518, true},
    {"mnuBasic", "mnuCtr", 163, false},           {"mnuBasic", "mnuTG", 167, false},
    {"mnuBasic", "NewTimeGroup", 1205, false},    {"mnuBasic", "mnuInquireAccess", 1210, false},
    {"mnuBasic", "mnuPerson", 603, false},        {"mnuBasic", "mnuElevator", 1608, false},
    {"mnuBasic", "mnuSwitchCard", 1314, true},    {"mnuBasic", "mnuSetReport", 166, false},
    {"mnuElevator", "mnuElevatorName", 1607, false}, {"mnuElevator", "mnuElevatorSet", 1577, false},
    {"mnuElevator", "mnuElevatorUpload", 1587, false}, {"mnuElevator", "mnuElevatorCtrl", 1627, false},
    {"mnuAccess", "mnuLoginData", 1620, false},   {"mnuAccess", "mnuInquireReader", 1615, false},
    {"mnuAccess", "mnuInquiryToday", 446, false}, {"mnuAccess", "mnuInquiryAll", 169, false},
    {"mnuAccess", "mnuInquiryPeriod", 902, true}, {"mnuAccess", "mnuInquiryID", 170, false},
    {"mnuAccess", "mnuInquiryDep", 1224, false},  {"mnuAccess", "mnuInquirydate", 172, false},
    {"mnuAccess", "mnuInquiry", 152, false},      {"mnuView", "mnuRecord", 175, false},
    {"mnuView", "mnuViewerrData", 403, false},    {"mnuHelp", "mnuOnlinHelp", 470, true},
    {"mnuHelp", "mnuAbout", 178, false},
};

// The names of a menu's items, separators left out.
QStringList itemsOf(QAction* menuAction) {
    // The action must own a menu, as its pointer is used unchecked. Hidden items are listed too,
    // so the result can be compared with table rows marked hidden.
    QStringList out;
    for (QAction* a : menuAction->menu()->actions())
        if (!a->isSeparator()) out << a->objectName();
    return out;
}

} // namespace

TEST_F(MainWindowTest, StartUpWithAnEmptyStore) {
    frmMain& w = open();
    // The settings' defaults are in force and the zoom ran from slider 0.
    EXPECT_EQ(settings.CommMode, 1);
    // Stands until something sets the type; the activation test below shows how the value 0
    // changes the visible commands.
    EXPECT_EQ(settings.CpuType, -1);
    EXPECT_EQ(w.Slider1->value(), 0);
    EXPECT_EQ(w.layoutState().frame1.width, 5535);
    EXPECT_EQ(w.layoutState().image1.width, 1455);
    // The built-in background, the date and time in the status bar.
    EXPECT_FALSE(w.Image2->pixmap().isNull());
    // Both panels are compared with the site's clock and not with the system time, so a second
    // passing during the test cannot matter. Panel 3 shows the time only until a link state is
    // written there.
    EXPECT_EQ(w.panelText(2), site.clock().now().toString("yyyy/MM/dd"));
    EXPECT_EQ(w.panelText(3), site.clock().now().toString("HH:mm:ss"));
    // The timers wait: the start-up pass first, the one-second tick after it.
    EXPECT_TRUE(w.mainLoop().timer2Enabled());
    EXPECT_EQ(w.Timer2->interval(), 15000);
    EXPECT_FALSE(w.mainLoop().timer1Enabled());
    // The swipe list's captions and its hidden ninth column.
    const int words[7] = {144, 193, 141, 466, 280, 468, 465};
    // Column 0 holds the running number, so the seven captions start at column 1.
    for (int c = 0; c < 7; ++c) EXPECT_EQ(w.lsvAccess->headerItem()->text(c + 1), GetWord(words[c]));
    EXPECT_TRUE(w.lsvAccess->isColumnHidden(8));
    EXPECT_TRUE(w.lsvAccess->isHidden());
    EXPECT_FALSE(w.Frame1->isHidden());
}

// The three values must be saved before open(), as the window reads them during construction. The
// left of 30 does not survive, because applying the zoom places the panel against the right edge
// again, while the top of 450 stays.
TEST_F(MainWindowTest, SavedZoomAndPanelPlaceAreUsedAtStart) {
    kva::SaveSetting("DI-Roriz", "Startup", "PhotoSlider", "100");
    kva::SaveSetting("DI-Roriz", "Startup", "FrameLeft", "30");
    kva::SaveSetting("DI-Roriz", "Startup", "FrameTop", "450");
    frmMain& w = open();
    EXPECT_EQ(w.Slider1->value(), 100);
    // At slider 0 the picture is 1455 twips wide; at 100 it is 2500 more.
    EXPECT_EQ(w.layoutState().image1.width, 3955);
    EXPECT_EQ(w.layoutState().frame1.height, 4625);
    EXPECT_EQ(w.layoutState().frame1.top, 450); // the zoom moves the panel's left only
    // The layout is kept in twips, so the client width in pixels is converted before the 8335 are
    // taken off.
    EXPECT_EQ(w.layoutState().frame1.left, gm::pxToTwips(w.client->width()) - 8335);
    // The first display puts it at the top right, below the toolbar.
    w.resize(1000, 700);
    w.show();
    QApplication::processEvents();
    // QRect::right() is the last pixel inside the rectangle, one less than the edge, hence the 1.
    EXPECT_EQ(w.Frame1->geometry().right() + 1, w.client->width());
    EXPECT_EQ(w.Frame1->y(), w.Toolbar1->height());
}

// Close and the End command are two ways out: close() writes the slider's value to the settings,
// End leaves the stored one alone. The blocks build on each other, the second starting from the 64
// that the first stored.
TEST_F(MainWindowTest, ClosingStoresTheZoomButEndDoesNot) {
    {
        frmMain& w = open();
        w.Slider1->setValue(64);
        w.close();
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "PhotoSlider"), "64");
    }
    {
        frmMain& w = open();
        EXPECT_EQ(w.Slider1->value(), 64);
        // Moved away from the stored 64, so that a wrongly saved value would show.
        w.Slider1->setValue(10);
        w.menuItem("mnuEnd")->trigger();
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "PhotoSlider"), "64");
    }
    {
        // Closing without touching the slider stores the value start-up loaded.
        kva::SaveSetting("DI-Roriz", "Startup", "PhotoSlider", "33");
        frmMain& w = open();
        w.close();
        EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "PhotoSlider"), "33");
    }
}

// The language is set before the window is built, since the captions are fixed then. GetWord in
// the test reads the same variable, so both sides of a comparison are in the same language.
TEST_F(MainWindowTest, MenuTreeAndCaptionsInEachLanguage) {
    for (const char* lang : {"zht", "zhs", "en"}) {
        SCOPED_TRACE(lang);
        qputenv("KVA_LANG", lang);
        frmMain& w = open();
        QStringList tops;
        for (QAction* a : w.menuBar()->actions()) tops << a->objectName();
        EXPECT_EQ(tops, QStringList({"mnuLogin", "mnuFile", "mnuBasic", "mnuAccess", "mnuView", "mnuHelp"}));
        EXPECT_EQ(w.menuItem("mnuLogin")->text(), GetWord(1611));
        const std::pair<const char*, int> topWords[] = {
            {"mnuFile", 156}, {"mnuBasic", 161}, {"mnuAccess", 1621}, {"mnuView", 174}, {"mnuHelp", 176}};
        for (const auto& [name, word] : topWords) EXPECT_EQ(w.menuItem(name)->text(), GetWord(word)) << name;

        // Gathers the items of each top menu in table order. The map sorts the tops by name, which
        // does no harm because each menu is looked up and compared separately.
        QMap<QString, QStringList> expected;
        for (const MenuRow& r : kTree) {
            expected[r.top] << r.item;
            QAction* a = w.menuItem(r.item);
            // Must stop the test, as the next lines use the pointer.
            ASSERT_NE(a, nullptr) << r.item;
            EXPECT_EQ(a->text(), GetWord(r.word)) << r.item;
            EXPECT_EQ(a->isVisible(), !r.hidden) << r.item;
        }
        // The loop above proves that the listed items exist; comparing whole lists also catches an
        // extra item or a changed order.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(itemsOf(w.menuItem(it.key())), it.value()) << qPrintable(it.key());

        // Pop-ups, toolbar tips, panel labels and the lost-link columns.
        EXPECT_EQ(w.menuItem("mnushow")->text(), GetWord(440));
        EXPECT_EQ(w.menuItem("mnuHide")->text(), GetWord(441));
        // This menu serves as a pop-up and must not show up in the menu bar.
        EXPECT_FALSE(w.menuBar()->actions().contains(w.menuItem("mnuvisithide")));
        // Toolbar keys come without the tb_ prefix that the actions' object names and isBuilt()
        // carry.
        const std::pair<const char*, int> tips[] = {{"ctr", 163}, {"user", 159}, {"access", 169}, {"view", 179},
                                                    {"start", 370}, {"stop", 371}, {"Monitor", 1211}, {"List", 1212}};
        for (const auto& [key, word] : tips) EXPECT_EQ(w.toolButton(key)->toolTip(), GetWord(word)) << key;
        EXPECT_EQ(w.lblID->text(), GetWord(144));
        EXPECT_EQ(w.lblName->text(), GetWord(141));
        EXPECT_EQ(w.lblDoorName->text(), GetWord(357));
        EXPECT_EQ(w.lblStatus->text(), GetWord(358));
        EXPECT_EQ(w.lblTime->text(), GetWord(359));
        EXPECT_EQ(w.lblnum->text(), GetWord(525));
        const int lost[4] = {1571, 150, 108, 1572};
        for (int c = 0; c < 4; ++c) EXPECT_EQ(w.ListView1->headerItem()->text(c), GetWord(lost[c]));
        EXPECT_EQ(w.Slider1->toolTip(), GetWord(1612));

        // Once the word table is in, the captions read as the console's own.
        if (!GetWord(156).isEmpty() && QByteArray(lang) == "en") {
            EXPECT_EQ(w.menuItem("mnuFile")->text(), "&File");
            EXPECT_EQ(w.menuItem("mnuLogin")->text(), "Login(&L)");
            EXPECT_EQ(w.menuItem("mnuSaveTA")->text(), "Save T&A Records as ....");
            EXPECT_EQ(w.lsvAccess->headerItem()->text(1), "Card No.");
        }
        // Destroyed here so that the next language does not start with the old window still alive.
        window.reset();
    }
    // The variable belongs to the process; left set, it would carry the last language into later
    // tests.
    qunsetenv("KVA_LANG");
}

// Two conditions decide whether a command can be used: the rights, applied through setEnabled, and
// whether its window is built. An unbuilt command must stay disabled even after setEnabled(true),
// so the code that applies rights need not know which ones are built.
TEST_F(MainWindowTest, MenusWaitForTheLoginAndUnbuiltCommandsStayDisabled) {
    frmMain& w = open();
    for (const char* n : {"mnuFile", "mnuBasic", "mnuAccess", "mnuView"}) EXPECT_FALSE(w.menuItem(n)->isEnabled()) << n;
    EXPECT_TRUE(w.menuItem("mnuHelp")->isEnabled());
    EXPECT_TRUE(w.menuItem("mnuLogin")->isEnabled());
    EXPECT_TRUE(frmMain::isBuilt("mnuLogin"));
    EXPECT_TRUE(frmMain::isBuilt("mnuuser"));
    EXPECT_TRUE(frmMain::isBuilt("tb_user"));
    EXPECT_TRUE(frmMain::isBuilt("mnuConnet"));
    EXPECT_TRUE(w.menuItem("mnuAbout")->isEnabled());
    // What the login enables: the viewers work, a command whose window is not
    // there yet stays disabled whoever enables it.
    for (const char* n : {"mnuFile", "mnuBasic", "mnuAccess", "mnuView"}) w.menuItem(n)->setEnabled(true);
    // A built command follows setEnabled in both directions, in contrast to the unbuilt ones
    // below.
    w.menuItem("mnuRecord")->setEnabled(true);
    EXPECT_TRUE(w.menuItem("mnuRecord")->isEnabled());
    w.menuItem("mnuRecord")->setEnabled(false); // the rights say no
    EXPECT_FALSE(w.menuItem("mnuRecord")->isEnabled());
    for (const char* n : {"mnuSwitchCard"}) {
        w.menuItem(n)->setEnabled(true);
        EXPECT_FALSE(w.menuItem(n)->isEnabled()) << n;
        EXPECT_FALSE(frmMain::isBuilt(n)) << n;
    }
    for (const char* key : {"pause"}) {
        w.toolButton(key)->setEnabled(true);
        EXPECT_FALSE(w.toolButton(key)->isEnabled()) << key;
    }
    // The command window is part of the console and needs no rights.
    EXPECT_TRUE(frmMain::isBuilt("tb_view"));
    EXPECT_TRUE(w.toolButton("view")->isEnabled());
    // Governed by the rights: closed until a login opens them.
    for (const char* key : {"user", "access", "ctr"}) EXPECT_FALSE(w.toolButton(key)->isEnabled()) << key;
    w.toolButton("access")->setEnabled(true);
    EXPECT_TRUE(w.toolButton("access")->isEnabled());
    // These three act only on the window's own panels and list, so they work before a login.
    for (const char* key : {"Monitor", "List", "clear"}) EXPECT_TRUE(w.toolButton(key)->isEnabled()) << key;
    QStringList keys;
    for (QAction* a : w.Toolbar1->actions())
        if (!a->isSeparator()) keys << a->objectName();
    // The order of the buttons is checked as well, with separators left out.
    EXPECT_EQ(keys, QStringList({"tb_ctr", "tb_user", "tb_access", "tb_view", "tb_start", "tb_pause", "tb_stop",
                                 "tb_Monitor", "tb_List", "tb_clear"}));
}

// Activation decides which commands are visible for the controller type and must leave enabling to
// the rights. Otherwise coming back to the window would open a command that the login had closed.
TEST_F(MainWindowTest, ActivationShowsTheEditionsCommandsWithoutEnablingThem) {
    frmMain& w = open();
    // The login's rights disabled the time-zone editor.
    w.menuItem("mnuTimeGroup")->setEnabled(false);
    w.Form_Activate();
    EXPECT_TRUE(w.menuItem("mnuTimeGroup")->isVisible());
    EXPECT_TRUE(w.menuItem("mnuHoliday")->isVisible());
    EXPECT_FALSE(w.menuItem("mnuAutoCalss")->isVisible());
    EXPECT_FALSE(w.menuItem("mnuAutoAlarmTimer")->isVisible());
    EXPECT_FALSE(w.menuItem("mnuTimeGroup")->isEnabled());

    // The window holds a pointer to this settings object, so the change takes effect at the next
    // activation without reopening.
    settings.CpuType = 0;
    w.Form_Activate();
    EXPECT_FALSE(w.menuItem("mnuTimeGroup")->isVisible());
    EXPECT_FALSE(w.menuItem("mnuHoliday")->isVisible());
    EXPECT_TRUE(w.menuItem("mnuAutoCalss")->isVisible());

    // The serial line settings are read afresh at each activation.
    kva::SaveSetting("Tavrik", "Startup", "MSC", "9600");
    // MSC is stored under another application name than the window's own settings, and it reaches
    // the shared object only through this call.
    w.Form_Activate();
    EXPECT_EQ(settings.MSC, "9600");
}

// A photo or background path that names the database is never loaded as a
// picture: closing that descriptor would end the engine's locks.
TEST_F(MainWindowTest, APicturePathNamingTheDatabaseIsNotOpened) {
    frmMain& w = open();
    const QString file = kva::db::databasePath();
    // Without an open connection there would be no locks to lose, and the test would prove
    // nothing.
    ASSERT_TRUE(kva::db::connection().isOpen());
    // Watching starts after the window and the database are open, so their own opens are not
    // counted. The second name is the shared-memory file beside the database.
    kva::test::FileOpens opens({file, file + "-shm"});
    // A watch that failed to start would also count zero, so this must hold before the count means
    // anything.
    ASSERT_TRUE(opens.ok());
    gm::LiveSwipe s = swipe("0012345678");
    s.photoPath = file;
    w.showSwipe(s);
    w.setBackgroundPicture(file);
    EXPECT_EQ(opens.count(), 0);
    // Refusing the picture must not drop the rest of the swipe.
    EXPECT_EQ(w.txtID->text(), "0012345678");
}

// Sends a chain of swipes, each leaving out something the one before it had, to tell which fields
// are replaced and which are kept. The order matters: the kept photo and count can only be seen
// because the first swipe set them.
TEST_F(MainWindowTest, LivePanelShowsTheSwipe) {
    frmMain& w = open();
    gm::LiveSwipe s = swipe("0012345678");
    s.color = QColor(255, 0, 0);
    s.status = "Invalid Card";
    s.photoPath = photo("lin.png", Qt::green);
    s.countText = "0123";
    w.showSwipe(s);
    EXPECT_EQ(w.txtID->text(), "0012345678");
    EXPECT_EQ(w.txtName->text(), "Lin Mei");
    EXPECT_EQ(w.txtDoorName->text(), "Front Door");
    EXPECT_EQ(w.txtStatus->text(), "Invalid Card");
    EXPECT_EQ(w.txtTime->text(), "2026/01/05 08:00:00");
    EXPECT_EQ(w.txtNum->text(), "0123");
    for (QLabel* f : {w.txtID, w.txtName, w.txtDoorName, w.txtStatus, w.txtTime, w.txtNum})
        EXPECT_EQ(f->palette().color(QPalette::WindowText), QColor(255, 0, 0)) << qPrintable(f->objectName());
    ASSERT_FALSE(w.image1->pixmap().isNull());
    // The point lies well inside the picture, away from its edges.
    EXPECT_EQ(w.image1->pixmap().toImage().pixelColor(5, 5), QColor(Qt::green));

    // The row of the list, in the status colour.
    ASSERT_EQ(w.lsvAccess->topLevelItemCount(), 1);
    QTreeWidgetItem* row = w.lsvAccess->topLevelItem(0);
    // The first column is the window's running number, padded to three digits; E678 is made by
    // swipe() from the card.
    const QStringList cols = {"001", "0012345678", "E678", "Lin Mei", "Front Door", "Invalid Card", "in",
                              "2026/01/05 08:00:00"};
    for (int c = 0; c < cols.size(); ++c) EXPECT_EQ(row->text(c), cols[c]);
    EXPECT_EQ(row->foreground(3).color(), QColor(255, 0, 0));

    // A photo path that names nothing keeps the last photo and a swipe
    // without a count keeps the last count; a swipe without a photo clears it.
    gm::LiveSwipe next = swipe("0012345679", "Chen Wei");
    next.photoPath = site.path("missing.png");
    w.showSwipe(next);
    EXPECT_EQ(w.image1->pixmap().toImage().pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(w.txtNum->text(), "0123");
    // The colour is set anew with every swipe, so the red of the invalid card does not stick and
    // the default blue returns.
    EXPECT_EQ(w.txtName->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // A count field that is there but empty shows empty.
    gm::LiveSwipe emptyCount = swipe("0012345680");
    // Assigning an empty string differs from leaving the field unset: assigned, it replaces the
    // count; unset, it keeps the last one.
    emptyCount.countText = QString();
    w.showSwipe(emptyCount);
    EXPECT_EQ(w.txtNum->text(), "");
    // No photo path at all clears the picture, unlike the path above that names a missing file.
    w.showSwipe(swipe("0099999999", ""));
    EXPECT_TRUE(w.image1->pixmap().isNull());
}

// The limit is on rows in the list, not on the running number. A swipe that finds 50 rows empties
// the list and starts again at 001, so the 51st leaves one row. The clear button empties the rows
// but leaves the number running.
TEST_F(MainWindowTest, LiveListHoldsAtMostFiftyRows) {
    frmMain& w = open();
    for (int i = 1; i <= 50; ++i) w.showSwipe(swipe(QString::number(i)));
    ASSERT_EQ(w.lsvAccess->topLevelItemCount(), 50);
    EXPECT_EQ(w.lsvAccess->topLevelItem(0)->text(0), "001");
    EXPECT_EQ(w.lsvAccess->topLevelItem(49)->text(0), "050");
    w.showSwipe(swipe("51"));
    ASSERT_EQ(w.lsvAccess->topLevelItemCount(), 1);
    EXPECT_EQ(w.lsvAccess->topLevelItem(0)->text(0), "001");
    EXPECT_EQ(w.lsvAccess->topLevelItem(0)->text(1), "51");

    // Emptied by the operator at 30: numbering goes on past 50 until the list
    // itself is full.
    for (int i = 2; i <= 30; ++i) w.showSwipe(swipe(QString::number(i)));
    w.toolButton("clear")->trigger();
    EXPECT_EQ(w.lsvAccess->topLevelItemCount(), 0);
    w.showSwipe(swipe("a"));
    EXPECT_EQ(w.lsvAccess->topLevelItem(0)->text(0), "031");
    // The row numbered 031 is already there; 49 more fill the list to 50 rows and bring the number
    // to 31 + 49 = 80.
    for (int i = 0; i < 49; ++i) w.showSwipe(swipe("b"));
    EXPECT_EQ(w.lsvAccess->topLevelItemCount(), 50);
    EXPECT_EQ(w.lsvAccess->topLevelItem(49)->text(0), "080");
    // Finds the list full, so both the rows and the number start over.
    w.showSwipe(swipe("c"));
    EXPECT_EQ(w.lsvAccess->topLevelItemCount(), 1);
    EXPECT_EQ(w.lsvAccess->topLevelItem(0)->text(0), "001");
}

// The Monitor button is pressed while the panel is visible and hides it; the pop-up commands then
// set one state each. The list starts hidden, so one press of List shows it and the next hides it.
TEST_F(MainWindowTest, ToolbarAndPopupsShowAndHide) {
    frmMain& w = open();
    w.toolButton("Monitor")->trigger();
    EXPECT_TRUE(w.Frame1->isHidden());
    w.menuItem("mnushow")->trigger();
    EXPECT_FALSE(w.Frame1->isHidden());
    w.menuItem("mnuHide")->trigger();
    EXPECT_TRUE(w.Frame1->isHidden());
    w.toolButton("List")->trigger();
    EXPECT_FALSE(w.lsvAccess->isHidden());
    w.toolButton("List")->trigger();
    EXPECT_TRUE(w.lsvAccess->isHidden());
}

TEST_F(MainWindowTest, LostLinkListAndStatusPanels) {
    frmMain& w = open();
    w.resize(900, 620);
    w.show();
    QApplication::processEvents();
    EXPECT_TRUE(w.ListView1->isHidden());
    w.addLostLink("003", "Car Park", "Disconnect", "2026/01/05 07:58:10");
    // The door number is the key: a second report updates the time in the existing row.
    w.addLostLink("003", "Car Park", "Disconnect", "2026/01/05 08:10:00"); // one row per door
    ASSERT_EQ(w.ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(w.ListView1->topLevelItem(0)->text(3), "2026/01/05 08:10:00");
    EXPECT_FALSE(w.ListView1->isHidden());
    w.removeLostLink("003");
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);

    w.setStatusText("Data collecting");
    EXPECT_EQ(w.panelText(1), "Data collecting");
    // The link state takes the place of the clock's time in panel 3.
    w.setLinkState("successful connection", true);
    EXPECT_EQ(w.panelText(3), "successful connection");
    w.setProgress(5, 10);
    EXPECT_FALSE(w.ProgressBar1->isHidden());
    // Ending the progress also clears the text in panel 1.
    w.endProgress();
    EXPECT_TRUE(w.ProgressBar1->isHidden());
    EXPECT_EQ(w.panelText(1), "");
}

// The link state (panel 3, beside its picture) reads whole at the usual
// window widths in each language of the word table; in a window too narrow
// for it, its tool tip holds the whole text. Panel 1 keeps the rest.
TEST_F(MainWindowTest, TheLinkStateReadsWholeAtEveryWidthInEachLanguage) {
    for (const char* lang : {"zht", "zhs", "en"}) {
        SCOPED_TRACE(lang);
        qputenv("KVA_LANG", lang);
        frmMain& w = open();
        w.show();
        const QString state = GetWord(244);
        // With an empty state the width and text checks below would pass without showing anything.
        ASSERT_FALSE(state.isEmpty());
        w.setLinkState(state, true);
        auto* panel = w.StatusBar1->findChild<QWidget*>("StatusBar1_panel3");
        ASSERT_NE(panel, nullptr);
        // What the panel shows: its picture and its text.
        QLabel* text = nullptr;
        // The panel holds one label for the picture and one for the text; the one without a pixmap
        // is the text.
        for (QLabel* l : panel->findChildren<QLabel*>())
            if (l->pixmap().isNull()) text = l;
        ASSERT_NE(text, nullptr);
        auto* status = w.StatusBar1->findChild<QWidget*>("StatusBar1_panel1");
        w.setStatusText("Data collecting");
        // One window goes through the widths in turn, with the narrow 320 last. There the text may
        // be shortened, so only the tool tip has to hold it whole.
        for (const int width : {800, 1024, 1920, 320}) {
            SCOPED_TRACE(width);
            w.resize(width, 600);
            const bool roomy = width >= 800;
            // Wait for the bar to be laid out at this width.
            EXPECT_TRUE(kva::test::waitUntil([&] {
                // Delivers the layout requests still queued, so the geometry read next belongs to
                // the new width.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                return w.StatusBar1->width() == w.client->width() && panel->geometry().right() < w.StatusBar1->width() &&
                       status->geometry().right() < panel->geometry().left() && (!roomy || text->text() == state);
            }));
            // Equal text is not enough, as a label cuts off what does not fit; its contents must
            // also be as wide as the text.
            const bool whole =
                text->text() == state && text->contentsRect().width() >= text->fontMetrics().horizontalAdvance(state);
            // Either the text is whole, or it ends in an ellipsis and the tool tip holds all of
            // it.
            EXPECT_TRUE(whole || (text->toolTip() == state && text->text().endsWith(QChar(0x2026))))
                << text->text().toStdString();
            if (roomy) {
                EXPECT_TRUE(whole);
                EXPECT_TRUE(text->toolTip().isEmpty());
                EXPECT_GT(status->width(), w.StatusBar1->width() / 2);
            }
            // panelText gives the full state even while the label shows a shortened one.
            EXPECT_EQ(w.panelText(3), state);
        }
        window.reset();
    }
    qunsetenv("KVA_LANG");
}

// While the console collects, panel 1 says the most pressing thing first and
// each thing short, its tool tip each in full: records that may be lost,
// with their count and door, then doors that share an address. At the
// window's first width, with the card deletions still owed in their panel
// beside it, the count and the door read whole; at a roomy width the next
// thing too. A plain text that follows takes the notes' tool tip away.
TEST_F(MainWindowTest, PanelOneKeepsALossCountAndDoorInSightAtTheFirstWidth) {
    namespace M = gm::Module1;
    // The panel notes live outside the window and would reach later tests. A destructor forgets
    // them even when an assertion ends the test early.
    struct Forget {
        ~Forget() { M::ForgetPanelTexts(); }
    } forget;
    QString error;
    // The tables must exist before a deletion can be recorded as owed. The one recorded next is
    // what the waiting = 1 near the end stands for.
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&error)) << qPrintable(error);
    ASSERT_TRUE(gm::cardrights::stillOwed(kva::db::connection(), "00055555", "002", &error)) << qPrintable(error);
    const QString cause = "the connection closed while 3 answer(s) to its record requests were owed on it";
    const QString shared =
        "Doors 001, 002 share the address 01 on the serial line: each controller answers the other's requests and "
        "whose record is whose cannot be told, so a record may be stored under the other door or lost; give each "
        "controller on the line an address of its own";
    // The last argument is a moment on the site's clock, 60000 ms ahead of now. Both notes are
    // made before the window opens, so it finds them when collecting is first shown.
    M::ShowMayBeLost("001", 3, cause, site.clock().monotonicMs() + 60000);
    M::ShowSharedAddress("serial 01 001,002", {"001", "002"}, "01", shared);
    frmMain& w = open();
    w.show();
    // Runs a function as a link job, which supplies the context that ShowCollecting and the
    // observer need, and waits until it is done. The text may still be on its way to the window
    // then, so callers poll the panel afterwards.
    auto job = [&](const gm::Link::JobFn& fn) {
        ASSERT_TRUE(w.link().waitFor(w.link().submit("panel", fn), kva::test::longEnough()));
    };
    job([](gm::JobContext& ctx) { M::ShowCollecting(ctx, gm::SwipeSettings{}); });
    const QString loss = "Up to 3 record(s) may be lost at door 001";
    ASSERT_TRUE(kva::test::waitUntil([&] { return w.panelText(1).startsWith(loss); })) << w.panelText(1).toStdString();

    auto* panel1 = w.StatusBar1->findChild<QWidget*>("StatusBar1_panel1");
    auto* owed = w.StatusBar1->findChild<QWidget*>("StatusBar1_owed");
    ASSERT_NE(panel1, nullptr);
    ASSERT_NE(owed, nullptr);
    // The text a panel shows (its picture, if any, aside).
    auto shown = [](QWidget* p) -> QLabel* {
        for (QLabel* l : p->findChildren<QLabel*>())
            if (l->pixmap().isNull() && !l->isHidden()) return l;
        return nullptr;
    };
    QLabel* text = shown(panel1);
    QLabel* owedText = shown(owed);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(owedText, nullptr);
    // The full tool tip in order of urgency, one note to a line: the loss, the shared address,
    // then the plain collecting text.
    const QString whole = M::MayBeLostNote("001", 3, cause) + "\n" + shared + "\n" + GetWord(369);
    // What must be readable at the start of panel 1 at each width. At 569 that is the loss with
    // count and door; at 1280 the beginning of the shared address note has to fit behind it.
    const struct {
        int width;
        QString inSight;
    } widths[] = {{569, loss}, {1280, loss + "; Doors 001, 002 share the address 01"}};
    for (const auto& c : widths) {
        SCOPED_TRACE(c.width);
        // The first pass leaves the window alone, so it checks the real starting size and not one
        // forced by a resize.
        if (w.width() != c.width) w.resize(c.width, 480);  // 569: the window's width at its start
        EXPECT_TRUE(kva::test::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return w.StatusBar1->width() == c.width && !owed->isHidden() &&
                   panel1->geometry().right() < owed->geometry().left();
        }));
        EXPECT_TRUE(text->text().startsWith(c.inSight)) << text->text().toStdString();
        // QLabel's margin lies on both sides of the text, so it is taken off twice before the room
        // is compared with the width of the needed part.
        EXPECT_GE(text->contentsRect().width() - 2 * text->margin(), text->fontMetrics().horizontalAdvance(c.inSight))
            << text->text().toStdString();
        EXPECT_EQ(text->toolTip(), whole);
        // The owed deletions beside it say all in their tool tip.
        EXPECT_TRUE(owedText->toolTip().startsWith(gm::cardrights::owedNowText({.waiting = 1})))
            << owedText->toolTip().toStdString();
    }

    // A job's own text: the notes' tool tip goes with the notes.
    job([](gm::JobContext& ctx) { ctx.observer.status(1, "Reading the clock of door 002"); });
    ASSERT_TRUE(kva::test::waitUntil([&] { return w.panelText(1) == "Reading the clock of door 002"; }));
    EXPECT_EQ(text->text(), "Reading the clock of door 002");
    EXPECT_EQ(text->toolTip(), QString());
}

// The panel moves by the distance between grab and drop: 110 - 10 = 100 and 220 - 20 = 200 pixels.
// The place is stored in twips at 15 to the pixel, which gives 1500 and 3000.
TEST_F(MainWindowTest, DroppedPanelPlaceIsRemembered) {
    frmMain& w = open();
    w.resize(1000, 700);
    w.show();
    QApplication::processEvents();
    w.grabPanelAt(QPoint(10, 20));
    w.dropPanelAt(QPoint(110, 220));
    EXPECT_EQ(w.Frame1->pos(), QPoint(100, 200));
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "FrameLeft"), "1500");
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "FrameTop"), "3000");
}

TEST_F(MainWindowTest, ViewersOpenFilesReadOnlyOrSayThereIsNone) {
    frmMain& w = open();
    // The error-data viewer: only the site folder's errData.log counts.
    QDir().mkpath(site.path("202601"));
    QFile month(site.path("202601/errData.log"));
    ASSERT_TRUE(month.open(QIODevice::WriteOnly));
    month.write("month log\r\n");
    month.close();
    // Counts the no-data message alone, so that other boxes raised by the window do not disturb
    // the checks.
    const auto noData = [this] { return boxes.count(GetWord(404)); };
    w.mnuViewerrData_Click();
    EXPECT_EQ(noData(), 1);

    QFile err(site.path("errData.log"));
    ASSERT_TRUE(err.open(QIODevice::WriteOnly));
    // The literal is split on purpose: a hex escape takes in every hex digit that follows, so
    // 0012AB3400 in the same literal would become part of \x02.
    err.write("\x02" "0012AB3400\r\n");
    err.close();
    w.mnuViewerrData_Click();
    // Still one message, so this time the file was found and opened.
    EXPECT_EQ(noData(), 1);
    gm::TextViewer* viewer = nullptr;
    for (QWidget* tw : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<gm::TextViewer*>(tw)) viewer = v;
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->editor()->isReadOnly());
    EXPECT_TRUE(viewer->text().contains("0012AB3400"));
    // Deleted at once, since it would otherwise stay open until TearDown.
    delete viewer;

    // The event-record viewer: cancelled does nothing, a missing file says so.
    w.setFileChooser([] { return QString(); });
    w.mnuRecord_Click();
    EXPECT_EQ(noData(), 1);
    w.setFileChooser([this] { return site.path("nothing.txt"); });
    w.mnuRecord_Click();
    EXPECT_EQ(noData(), 2);
    w.setFileChooser([this] { return site.path("errData.log"); });
    w.mnuRecord_Click();
    EXPECT_EQ(noData(), 2);
}

// The saved values must reach the link through the window's start, although the serial settings
// lie under another application name. The mode is not saved here, so the default of 1 applies and
// the link tries the serial device.
TEST_F(MainWindowTest, LinkGetsTheSettingsAndOpensTheSerialLine) {
    kva::SaveSetting("DI-Roriz", "Startup", "ComInteface", "422");
    kva::SaveSetting("DI-Roriz", "Startup", "ReaderType", "8");
    kva::SaveSetting("Tavrik", "Startup", "MSC", "19200");
    frmMain& w = open();
    EXPECT_EQ(w.link().commMode(), 1);
    EXPECT_EQ(w.link().comInterface(), "422");
    EXPECT_EQ(w.link().defaultReaderType(), 8);
    EXPECT_EQ(w.link().serialSettings(), "19200");
    // Serial mode opens port 1 at start; here it does not exist. That is
    // noted in the error log (and the status bar) with the device and what
    // chose it, not put in a box at every start.
    ASSERT_TRUE(w.link().waitIdle(10000));
    EXPECT_FALSE(w.link().serialOpen());
    // A box asked for by the link thread would only appear once events run, so this comes before
    // the check that there was none.
    QApplication::processEvents();
    for (const QString& b : boxes) EXPECT_FALSE(b.startsWith(GetWord(299))) << qPrintable(b);
    QFile log(kva::errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The entry must name the port, the device path and the variable that chose it.
    EXPECT_TRUE(text.contains("COM1 (" + site.path("no-such-tty") + ", from the variable KVA_COM1)"))
        << text.toStdString();
}

TEST_F(MainWindowTest, TcpModeOpensNoSerialLine) {
    kva::SaveSetting("DI-Roriz", "Startup", "UseMode", "3");
    frmMain& w = open();
    EXPECT_EQ(w.link().commMode(), 3);
    ASSERT_TRUE(w.link().waitIdle(10000));
    EXPECT_FALSE(w.link().serialOpen());
    QApplication::processEvents();
    for (const QString& b : boxes) EXPECT_FALSE(b.startsWith(GetWord(299))) << qPrintable(b);
}

TEST_F(MainWindowTest, LinkReportsReachTheWindow) {
    kva::SaveSetting("DI-Roriz", "Startup", "UseMode", "3");
    frmMain& w = open();
    // The link's own start-up jobs report on the same panels: they are done
    // and shown before the reports below.
    ASSERT_TRUE(w.link().waitIdle(10000));
    QApplication::processEvents();
    const QString photoPath = photo("p.png", Qt::blue);
    // Reports come from the link thread.
    std::thread job([&w, photoPath] {
        gm::LinkObserver& o = w.linkObserver();
        gm::SwipeRow row;
        row.card = "0012345678";
        row.empId = "E1";
        row.name = "Lin Mei";
        row.door = "Front Door";
        row.status = "Legal Access";
        row.inOut = "in";
        row.dateText = "2026/01/05 08:00:00";
        row.photoPath = photoPath;
        row.recordsLeft = "0042";
        // Read as red, green, blue: the label colour checked below is (255, 0, 0).
        row.color = 0xFF0000;
        o.swipe(row);
        o.status(1, "Data collecting");
        o.status(3, "successful connection");
        o.progress(3, 9);
        // The up flag is left at its default, which reports the door as lost.
        gm::DoorLinkState down;
        down.doorNo = "007";
        down.doorName = "Dock";
        down.since = QDateTime(QDate(2026, 1, 5), QTime(7, 58, 10));
        o.linkState(down);
    });
    job.join();
    QApplication::processEvents();
    EXPECT_EQ(w.txtName->text(), "Lin Mei");
    EXPECT_EQ(w.txtNum->text(), "0042");
    EXPECT_EQ(w.txtID->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(w.image1->pixmap().toImage().pixelColor(3, 3), QColor(Qt::blue));
    EXPECT_EQ(w.lsvAccess->topLevelItemCount(), 1);
    EXPECT_EQ(w.panelText(1), "Data collecting");
    EXPECT_EQ(w.panelText(3), "successful connection");
    EXPECT_FALSE(w.ProgressBar1->isHidden());
    ASSERT_EQ(w.ListView1->topLevelItemCount(), 1);
    EXPECT_EQ(w.ListView1->topLevelItem(0)->text(2), GetWord(326));
    EXPECT_EQ(w.ListView1->topLevelItem(0)->text(3), "2026/01/05 07:58:10");

    std::thread later([&w] {
        // A total of zero ends the progress and hides the bar.
        w.linkObserver().progress(0, 0);
        gm::DoorLinkState up;
        up.doorNo = "007";
        // The same door number reported as up takes the row out of the lost-link list.
        up.up = true;
        w.linkObserver().linkState(up);
    });
    later.join();
    QApplication::processEvents();
    EXPECT_TRUE(w.ProgressBar1->isHidden());
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, QuickInquiriesShowTheRecordGrid) {
    QString error;
    ASSERT_TRUE(kva::schema::ensureSiteDatabase(&error)) << qPrintable(error);
    frmMain& w = open(); // the start-up upgrade adds Access.in_out
    QSqlDatabase db = kva::db::connection();
    // The records lie around the clock's day, 2026-01-05: one second before it, within it, at the
    // midnight that ends it and the morning after.
    const char* dates[] = {"2026-01-04 23:59:59", "2026-01-05 08:00:00", "2026-01-06 00:00:00", "2026-01-06 09:00:00"};
    for (const char* d : dates) ASSERT_TRUE(kva::db::exec(db, "INSERT INTO Access (ID, Date) VALUES ('1', ?)", {d}, &error)) << qPrintable(error);

    int shownRows = -1;
    // Takes the place of showing the result window, so nothing waits for a user. One row of the
    // grid is the header and is not counted. Starting from -1 tells a window that never came from
    // an empty grid.
    gm::setResultWindowRunner([&](gm::frmShowData& grid) { shownRows = grid.MSHFlexGrid1->Rows() - 1; });
    // The rows are read on a worker thread; the window comes once they are in.
    auto settle = [] { do { kva::waitForQueries(); QApplication::processEvents(); } while (kva::queriesRunning()); };
    w.menuItem("mnuInquiryToday")->trigger(); // the fake clock stands on 2026-01-05
    settle();
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Inquiry", "InquiryMode"), "Today");
    // Only one record carries the clock's date; a count of two fits a range that takes in the
    // midnight at its end.
    EXPECT_EQ(shownRows, 2);
    w.toolButton("access")->setEnabled(true); // as a login with that right does
    w.toolButton("access")->trigger();
    settle();
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Inquiry", "InquiryMode"), "All");
    EXPECT_EQ(shownRows, 4);
    // The runner refers to a local variable of this test and must not outlive it.
    gm::setResultWindowRunner({});
}

namespace {
// The export code reaches the bar through a pair of functions shared by the process, which the
// window installs when it opens and must remove when it is destroyed.
TEST_F(MainWindowTest, LongExportsShowTheirProgressOnTheWindowsBar) {
    frmMain& w = open();
    w.show();
    ASSERT_TRUE(gm::mainProgress().set);
    // The first number is the position and the second the total, as the two checks on the bar
    // confirm.
    gm::mainProgress().set(40, 200);
    EXPECT_FALSE(w.ProgressBar1->isHidden());
    EXPECT_EQ(w.ProgressBar1->maximum(), 200);
    EXPECT_EQ(w.ProgressBar1->value(), 40);
    gm::mainProgress().end();
    EXPECT_TRUE(w.ProgressBar1->isHidden());
    window.reset();
    EXPECT_FALSE(gm::mainProgress().set); // a closed window is not called again
}
} // namespace
