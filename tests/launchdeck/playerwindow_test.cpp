// The player's start and windows in process: the mode choice, the start
// sequence up to the start link with every box and window answered here,
// clicks and hover on the menu, the full-screen background and the splash;
// and the built program end to end.
#include "launchdeck/app/start.h"
#include "launchdeck/player/agreementform.h"
#include "launchdeck/player/autorunform.h"
#include "launchdeck/player/splashform.h"
#include "playerfixture.h"
#include "tests/support/endsignal.h"
#include "tests/support/modal.h"
#include "tests/support/patience.h"

#include <QApplication>
#include <QBackingStore>
#include <QDate>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace kva::launchdeck;
using namespace kva::launchdeck::test;
using kva::test::whenUp;

// The name is compared without regard to case, a relative path is resolved against the current
// folder, and "cd/.." is folded away. AutoRun2.exe is not the player's name and gives the
// designer. No cd folder is made on the disk, so these answers come from the path's text alone.
TEST(PlayerStart, ModeAndDiscFolderFromTheStartedPath) {
    QTemporaryDir tmp;
    // The expected folders are compared as text, so links within the temporary folder's own path
    // are resolved first.
    const QString t = QFileInfo(tmp.path()).canonicalFilePath();
    struct Case {
        QString startedAs, current;
        bool designer;
        QString disc, play;
    } cases[] = {
        {t + "/cd/autorun.EXE", "/", false, t + "/cd", t + "/cd/AutoRun.rdt"},
        {"./AutoRun.exe", t + "/cd", false, t + "/cd", t + "/cd/AutoRun.rdt"},
        {"cd/../cd/AutoRun.exe", t, false, t + "/cd", t + "/cd/AutoRun.rdt"},
        {"/AutoRun.exe", "/", false, "", "/AutoRun.rdt"}, // the root has an empty disc folder
        {t + "/cd/AutoRun2.exe", "/", true, "", ""},
        {t + "/cd/Launchdeck", "/", true, "", ""},
    };
    for (const Case& c : cases) {
        // The second argument is the same in each case and comes back unchanged as OwnProgramPath.
        // The mode hangs on the name the program was started under, not on where it really lies.
        const StartMode m = ChooseMode(c.startedAs, t + "/bin/Launchdeck", c.current);
        EXPECT_EQ(m.DesignerMode, c.designer) << c.startedAs.toStdString();
        EXPECT_EQ(m.DiscFolder, c.disc) << c.startedAs.toStdString();
        EXPECT_EQ(m.PlayFilePath, c.play) << c.startedAs.toStdString();
        EXPECT_EQ(m.OwnProgramPath, t + "/bin/Launchdeck");
    }
    // A link named AutoRun.exe plays the folder it lies in.
    writeFile(t + "/bin/Launchdeck", "x", true);
    QDir().mkpath(t + "/disc");
    ASSERT_TRUE(QFile::link(t + "/bin/Launchdeck", t + "/disc/AutoRun.exe"));
    // The link is not followed: its target is called Launchdeck and lies in bin, which would give
    // the designer.
    const StartMode linked = ChooseMode(t + "/disc/AutoRun.exe", t + "/bin/Launchdeck", "/");
    EXPECT_FALSE(linked.DesignerMode);
    EXPECT_EQ(linked.DiscFolder, t + "/disc");
}

// The designer's disc folder: DefaultPath of its settings (the user's own,
// else those an earlier version kept beside the program), else CDROM.
TEST(PlayerStart, DesignerDiscFolder) {
    // The last row tells the order apart: a user's file that exists shuts out the old one even
    // when it lacks the key, so the answer is CDROM and not /old/disc. DefaultPath is taken
    // without a look at the disk, whereas CDROM counts only when the folder is there; with
    // neither, the disc folder stays empty.
    struct Case {
        const char* name;
        QByteArray ini;     // the user's Launchdeck.ini; empty: none
        QByteArray oldIni;  // one beside the program; empty: none
        bool cdrom;
        QString expected; // "%p" stands for the program folder
    } cases[] = {
        {"neither", "", "", false, ""},
        {"a CDROM folder", "", "", true, "%p/CDROM"},
        {"DefaultPath wins, even when gone", "[START]\r\nDefaultPath=/gone/disc\r\n", "", true, "/gone/disc"},
        {"an ini without the key", "[START]\r\nOther=1\r\n", "", true, "%p/CDROM"},
        {"an old file beside the program", "", "[START]\r\nDefaultPath=/old/disc\r\n", true, "/old/disc"},
        {"the user's file before the old one", "[START]\r\nDefaultPath=/mine\r\n",
         "[START]\r\nDefaultPath=/old/disc\r\n", false, "/mine"},
        {"the user's file without the key", "[START]\r\nOther=1\r\n", "[START]\r\nDefaultPath=/old/disc\r\n",
         true, "%p/CDROM"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that a Launchdeck.ini written by one row cannot answer for
        // the next.
        FreshUserSettings user;
        QTemporaryDir tmp;
        const QString p = tmp.path();
        if (!c.ini.isEmpty()) writeFile(user.designerIni(), c.ini);
        if (!c.oldIni.isEmpty()) writeFile(p + "/Launchdeck.ini", c.oldIni);
        if (c.cdrom) QDir().mkpath(p + "/CDROM");
        const StartMode m = ChooseMode(p + "/Launchdeck", p + "/Launchdeck", "/");
        EXPECT_TRUE(m.DesignerMode);
        // The table is built before the temporary folder exists, so the program folder is filled
        // in here. The replacement works on a copy, as the cases are const.
        EXPECT_EQ(m.DiscFolder, QString(c.expected).replace("%p", p)) << c.name;
        EXPECT_TRUE(m.PlayFilePath.isEmpty());
    }
}

namespace {

// A disc with a menu, and the menu window over it with a recorder for the desktop.
struct Player {
    // The order of the members matters on destruction. form comes last and goes first, while the
    // model, the desktop and the sound it was built on still stand, and the folder with the disc's
    // files goes after them all.
    QTemporaryDir root;
    QString disc;
    Boxes boxes;
    Recorder desktop;
    RecordingSound sound;
    MenuModel model;
    // The exit codes handed to endApplication. Together with closed it separates two ways to
    // finish: a start that breaks off asks for the application's end, while a link's close flag
    // closes the menu window and leaves this list empty.
    QList<int> ended;
    int closed = 0;
    std::unique_ptr<TAutoRunForm> form;

    Player() {
        // The paths in the recorded calls are compared as text, so the disc folder is held with
        // its links resolved.
        disc = QFileInfo(root.path()).canonicalFilePath();
        writeFile(disc + "/tune.wav");
        writeFile(disc + "/readme.txt");
        writeFile(disc + "/terms.txt", "Use this disc kindly.");
    }
    // A menu with a start music and a start link that opens readme.txt and closes.
    bool writeDemo(const std::function<void(MenuModel&)>& more = {}) {
        return writeMenu(disc, [&](MenuModel& m) {
            m.MenuData.StartMusic = "\\tune.wav";
            m.MenuData.StartLink.Action = laOpenFile;
            m.MenuData.StartLink.Target = "\\readme.txt";
            SetCloseFlag(m.MenuData.StartLink.CloseFlag, true);
            auto label = std::make_unique<AutoObjectType>();
            label->Kind = kLabel;
            label->Caption = "Read me";
            // The label covers 10 to 90 across and 10 to 30 down. Tests rely on this: (200, 150)
            // is background, and objects added at Top 40 do not overlap it.
            label->Left = 10, label->Top = 10, label->Width = 80, label->Height = 20;
            label->Link.Action = laOpenFile;
            label->Link.Target = "\\readme.txt";
            label->Font.name = "Plain";
            label->HoverFont.name = "Hover";
            // Style 4 underlines, which lets the hover test read the change from the control's
            // font.
            label->HoverFont.style = 4;
            m.MenuData.Objects.push_back(std::move(label));
            // Runs last, so a test can override what was set above, such as clearing the start
            // link. Objects it adds follow the label, which stays number 0; the first added one is
            // number 1.
            if (more) more(m);
        });
    }
    // Runs the whole start sequence within this call by calling the timer's handler directly. It
    // returns after the agreement and login windows have been answered, so a test must have its
    // answers waiting before it calls this.
    TAutoRunForm::StartResult start(const QStringList& arguments = {}) {
        model.DesignerMode = false;
        model.DiscFolder = disc;
        form = std::make_unique<TAutoRunForm>(model, desktop, sound, arguments, QDate::currentDate().day());
        form->PlayFilePath = disc + "/AutoRun.rdt";
        // Both hooks are set before the sequence runs, because it can end the application or close
        // the form before it returns. Recording the code also keeps the test process itself alive.
        form->endApplication = [this](int code) { ended << code; };
        QObject::connect(form.get(), &TAutoRunForm::closed, [this] { ++closed; });
        return form->Timer1Timer();
    }
};

// Changes one value in a settings file that was written properly, so the file still reads as
// settings but no longer fits together. An ASSERT in here leaves just this function; the calling
// test goes on to its own checks.
void damageSettings(const QString& disc) {
    QFile f(disc + "/AutoRun.ext");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Latin-1 turns each byte into one character and back, so the text that is not replaced keeps
    // its bytes.
    QString text = QString::fromLatin1(f.readAll());
    f.close();
    text.replace(QRegularExpression("(?m)^USERNAME=.*$"), "USERNAME=zz");
    // Without a USERNAME line the replacement would change nothing, and the test would go on with
    // an undamaged file.
    ASSERT_TRUE(text.contains("USERNAME=zz"));
    writeFile(disc + "/AutoRun.ext", text.toLatin1());
}

} // namespace

TEST(PlayerStart, SequenceRunsToTheStartLink) {
    Player p;
    // Location 5 is the upper left corner, here set in by 10 percent of the screen each way.
    ASSERT_TRUE(p.writeDemo([](MenuModel& m) { m.MenuSettings.FormLocation = {5, 10, 10}; }));
    EXPECT_EQ(p.start(), TAutoRunForm::StartResult::Playing);
    EXPECT_TRUE(p.boxes.seen.isEmpty()) << p.boxes.seen.join('\n').toStdString();
    EXPECT_EQ(p.sound.played, QStringList{p.disc + "/tune.wav"});
    EXPECT_EQ(p.desktop.calls, QStringList{"open " + p.disc + "/readme.txt"});
    EXPECT_EQ(p.closed, 1); // the start link's close flag
    EXPECT_TRUE(p.ended.isEmpty());
    EXPECT_EQ(p.form->windowTitle(), "Demo disc");
    EXPECT_EQ(p.form->size(), QSize(320, 200));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The expected place comes from the same rule that the table in the rules test checks, fed
    // with the real screen's size, so the test does not depend on one resolution. Location 5
    // always has a point, so the optional is read directly.
    EXPECT_EQ(p.form->pos(), *WindowPlacement(5, 10, 10, screen, QSize(320, 200)));
}

TEST(PlayerStart, TestRunMarksTheCaption) {
    Player p;
    // The demo's start link would open the document and close the menu, so it is cleared.
    ASSERT_TRUE(p.writeDemo([](MenuModel& m) { m.MenuData.StartLink = {}; }));
    EXPECT_EQ(p.start({QString::number(QDate::currentDate().day())}), TAutoRunForm::StartResult::Playing);
    EXPECT_EQ(p.form->windowTitle(), "Demo disc [Testing]");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Demo disc [Testing]");
}

// Each block checks the result, the exit code and that no music was played. The code is 1 when the
// menu or its settings cannot be used, and 0 when the user declined or failed to log in.
TEST(PlayerStart, EndsBeforeTheStartMusic) {
    {
        Player p; // no AutoRun.rdt: the loader's box, then the end
        EXPECT_EQ(p.start(), TAutoRunForm::StartResult::NoMenu);
        EXPECT_EQ(p.boxes.seen, QStringList{"Error: File \"" + p.disc + "/AutoRun.rdt\" not found"});
        EXPECT_EQ(p.ended, QList<int>{1});
        EXPECT_TRUE(p.sound.played.isEmpty());
    }
    {
        Player p; // a damaged play file
        // The length is one control byte and 23 letters and blanks. The escape ends after 07,
        // because g is no hex digit.
        writeFile(p.disc + "/AutoRun.rdt", QByteArray("\x07garbage that is no menu", 24));
        EXPECT_EQ(p.start(), TAutoRunForm::StartResult::NoMenu);
        EXPECT_EQ(p.boxes.seen.size(), 1);
        EXPECT_EQ(p.ended, QList<int>{1});
        EXPECT_TRUE(p.sound.played.isEmpty());
    }
    {
        Player p; // a damaged AutoRun.ext: no locked menu opens on defaults
        ASSERT_TRUE(p.writeDemo([](MenuModel& m) { m.MenuSettings.Security.LoginType = 1; }));
        damageSettings(p.disc);
        EXPECT_EQ(p.start(), TAutoRunForm::StartResult::BadSettings);
        ASSERT_EQ(p.boxes.seen.size(), 1);
        EXPECT_TRUE(p.boxes.seen[0].contains("AutoRun.ext")) << p.boxes.seen[0].toStdString();
        EXPECT_EQ(p.ended, QList<int>{1});
        EXPECT_TRUE(p.sound.played.isEmpty());
        EXPECT_TRUE(p.desktop.calls.isEmpty());
    }
    {
        Player p; // the agreement declined through its second button
        ASSERT_TRUE(p.writeDemo([](MenuModel& m) {
            m.MenuSettings.Agreement.FileName = "terms.txt";
            m.MenuSettings.Agreement.ViewStyle = 1;
        }));
        bool up = false;
        // The answer is set up before start(), since the agreement window holds that call until it
        // is closed. up tells whether the window came at all.
        whenUp("TAgreementForm", [](QDialog* d) { d->findChild<QPushButton*>("Button3")->click(); }, &up);
        EXPECT_EQ(p.start(), TAutoRunForm::StartResult::Declined);
        EXPECT_TRUE(up);
        EXPECT_EQ(p.ended, QList<int>{0});
        EXPECT_TRUE(p.sound.played.isEmpty());
    }
    {
        Player p; // a failed login with one try
        ASSERT_TRUE(p.writeDemo([](MenuModel& m) {
            m.MenuSettings.Security.LoginType = 2;
            m.MenuSettings.Security.AuthenticationCode = "A-17";
            // With one try the first wrong code already closes the window, so a single exit box is
            // expected and no retry.
            m.MenuSettings.Security.AllowRetry = 1;
        }));
        bool up = false;
        bool masked = false;
        whenUp("TSecurityForm", [&](QDialog* d) {
            auto* code = d->findChild<QLineEdit*>("Edit3");
            masked = code->echoMode() == QLineEdit::Password;
            // Differs from the stored code in case alone.
            code->setText("a-17");
            d->findChild<QPushButton*>("Button3")->click();
        }, &up);
        EXPECT_EQ(p.start(), TAutoRunForm::StartResult::NotLoggedIn);
        EXPECT_TRUE(up);
        EXPECT_TRUE(masked);
        EXPECT_EQ(p.boxes.seen, QStringList{"Exit: Invalid user name or password, autorun will exit."});
        EXPECT_EQ(p.ended, QList<int>{0});
        EXPECT_TRUE(p.sound.played.isEmpty());
    }
}

// A menu whose window, pictures and agreement page are larger than any
// screen plays within the largest screen's available size: the window, its
// background picture, its backing store, the controls that scale a picture
// to their size and the agreement window. A sizeable window and a fixed one.
TEST(PlayerStart, AWindowLargerThanAnyScreenIsBounded) {
    const QSize limit = MenuWindowLimit();
    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    // The limit is the smaller of the screen's available size and kMaxWindowSide, side by side.
    // The checks below all measure against it, so the test stops here if it is wrong.
    ASSERT_EQ(limit, available.boundedTo(QSize(kMaxWindowSide, kMaxWindowSide)));
    // boundedTo takes the smaller value for each side, so the size comes back unchanged only if
    // neither side is over the limit. isValid is needed for a window that never came: a default
    // QSize is -1 by -1 and would pass as small enough.
    const auto within = [&](QSize s) { return s.isValid() && s.boundedTo(limit) == s; };
    const struct {
        qint32 side;
        quint8 border;
    } cases[] = {{30000, 2}, {10000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        Player p;
        QImage photo(16, 16, QImage::Format_RGB32);
        photo.fill(Qt::red);
        ASSERT_TRUE(photo.save(p.disc + "/photo.bmp", "BMP"));
        ASSERT_TRUE(p.writeDemo([&](MenuModel& m) {
            m.MenuData.StartLink = {};
            m.MenuData.Window.Width = m.MenuData.Window.Height = c.side;
            m.MenuData.Window.BorderStyle = c.border;
            for (quint8 kind : {kImage, kSlideShow}) {
                auto o = std::make_unique<AutoObjectType>();
                o->Kind = kind;
                // A picture scaled to its stored size would need 30000 x 30000 x 4 bytes, about
                // 3.6 GB, so the control has to be cut to the limit before the picture is
                // stretched.
                o->Stretch = true;
                o->DisplayStyle = 2;
                o->FileName = kind == kImage ? "\\photo.bmp" : "";
                o->Width = o->Height = c.side;
                m.MenuData.Objects.push_back(std::move(o));
            }
            m.MenuSettings.Agreement.FileName = "\\terms.txt";
            m.MenuSettings.Agreement.ViewStyle = 2;
            m.MenuSettings.Agreement.FormWidth = m.MenuSettings.Agreement.FormHeight = c.side;
        }));
        bool up = false;
        QSize agreement;
        whenUp("TAgreementForm", [&](QDialog* d) {
            agreement = d->size();
            // With ViewStyle 2 closing the window accepts, so the start goes on to the menu.
            d->reject();
        }, &up);
        ASSERT_EQ(p.start(), TAutoRunForm::StartResult::Playing);
        EXPECT_TRUE(up);
        EXPECT_TRUE(within(agreement)) << agreement.width() << " x " << agreement.height();
        // The size from the file is kept in StoredSize while the form itself takes the limit.
        EXPECT_EQ(p.model.MenuData.Window.StoredSize, QSize(c.side, c.side));
        EXPECT_EQ(p.form->size(), limit);
        // The backing store can be looked at only once the window is really on the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(p.form.get()));
        p.form->repaint(); // the stretched picture is scaled to its control as it is painted
        EXPECT_TRUE(within(p.form->Image1->pixmap().size()));
        ASSERT_NE(p.form->backingStore(), nullptr);
        EXPECT_TRUE(within(p.form->backingStore()->size()));
        // Object 0 is the demo's label. Numbers 1 and 2 are the image and the slide show added
        // above, in that order.
        for (int i = 1; i <= 2; ++i) {
            ASSERT_NE(p.form->controlOf(i), nullptr);
            EXPECT_EQ(p.form->controlOf(i)->size(), limit) << "object " << i;
        }
        EXPECT_EQ(p.model.MenuData.Objects[1]->Width, c.side) << "the objects keep their stored sizes";
    }
}

TEST(PlayerStart, AgreementAndLoginLetTheMenuOn) {
    {
        Player p; // an agreement file that is not there: its box, and the menu goes on
        ASSERT_TRUE(p.writeDemo([](MenuModel& m) { m.MenuSettings.Agreement.FileName = "\\gone.rtf"; }));
        EXPECT_EQ(p.start(), TAutoRunForm::StartResult::Playing);
        EXPECT_EQ(p.boxes.seen, QStringList{"Error: File not found \"" + p.disc + "/gone.rtf\"."});
    }
    {
        Player p; // one that cannot be read counts as missing
        // A folder under the agreement's name exists on the disc but cannot be read as a file,
        // which tells this case from a missing one.
        QDir().mkpath(p.disc + "/folder.rtf");
        ASSERT_TRUE(p.writeDemo([](MenuModel& m) { m.MenuSettings.Agreement.FileName = "\\folder.rtf"; }));
        EXPECT_EQ(p.start(), TAutoRunForm::StartResult::Playing);
        EXPECT_EQ(p.boxes.seen.size(), 1);
    }
    {
        Player p; // the agree choice ticked by default, OK, then user name and password
        ASSERT_TRUE(p.writeDemo([](MenuModel& m) {
            m.MenuSettings.Agreement.FileName = "\\terms.txt";
            m.MenuSettings.Agreement.DefaultOption = 1;
            m.MenuSettings.Agreement.AgreeText = "Yes";
            m.MenuSettings.Security.LoginType = 1;
            m.MenuSettings.Security.UserName = "ann";
            m.MenuSettings.Security.Password = "pw";
        }));
        bool agreement = false, login = false;
        QString text, agreeCaption;
        whenUp("TAgreementForm", [&](QDialog* d) {
            text = d->findChild<QTextEdit*>("RichEdit1")->toPlainText();
            auto* agree = d->findChild<QRadioButton*>("RadioButton1");
            // The caption is taken only if the choice is ticked, so the later comparison with
            // "Yes" proves the tick and the text at once.
            agreeCaption = agree->isChecked() ? agree->text() : QString();
            // The login window comes after the agreement is closed, still within start(). Its
            // answer is therefore set up here, before the click below lets the sequence go on.
            whenUp("TSecurityForm", [](QDialog* s) {
                s->findChild<QLineEdit*>("Edit1")->setText("ann");
                s->findChild<QLineEdit*>("Edit2")->setText("pw");
                s->findChild<QPushButton*>("Button1")->click();
            }, &login);
            d->findChild<QPushButton*>("Button1")->click();
        }, &agreement);
        EXPECT_EQ(p.start(), TAutoRunForm::StartResult::Playing);
        EXPECT_TRUE(agreement && login);
        EXPECT_EQ(text, "Use this disc kindly.");
        EXPECT_EQ(agreeCaption, "Yes");
        // The start music comes after both windows, so one sound played shows that the sequence
        // got past them.
        EXPECT_EQ(p.sound.played.size(), 1);
    }
    {
        Player p; // text only: the close box accepts
        ASSERT_TRUE(p.writeDemo([](MenuModel& m) {
            m.MenuSettings.Agreement.FileName = "\\terms.txt";
            m.MenuSettings.Agreement.ViewStyle = 2;
        }));
        bool up = false;
        whenUp("TAgreementForm", [](QDialog* d) { d->reject(); }, &up);
        EXPECT_EQ(p.start(), TAutoRunForm::StartResult::Playing);
        EXPECT_TRUE(up);
    }
}

TEST(PlayerWindow, ClickRunsTheLinkAndHoverChangesTheLook) {
    Player p;
    // Without the start link the recorder holds nothing but what the click below causes.
    ASSERT_TRUE(p.writeDemo([](MenuModel& m) { m.MenuData.StartLink = {}; }));
    ASSERT_EQ(p.start(), TAutoRunForm::StartResult::Playing);
    QWidget* label = p.form->controlOf(0);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->parentWidget(), p.form->Panel1);
    QTest::mouseMove(label, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // sendEvent delivers the move before it returns, so the font and the mark can be checked on
    // the next lines.
    QApplication::sendEvent(label, &move);
    EXPECT_TRUE(label->font().underline());
    EXPECT_TRUE(p.model.MenuData.Objects[0]->MouseOver);
    // The hover ends through a move over the background picture, at a point outside the label. No
    // leave event is sent to the label.
    QMouseEvent back(QEvent::MouseMove, QPointF(200, 150), p.form->Image1->mapToGlobal(QPointF(200, 150)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p.form->Image1, &back);
    EXPECT_FALSE(label->font().underline());
    EXPECT_FALSE(p.model.MenuData.Objects[0]->MouseOver);

    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5));
    // Lets work that the click has queued run before the recorder is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(p.desktop.calls, QStringList{"open " + p.disc + "/readme.txt"});
    // The label's link has no close flag, unlike the demo's start link, so the menu stays open.
    EXPECT_EQ(p.closed, 0);
}

TEST(PlayerWindow, ALinkNoProgramTakesSaysWhichKindAndNamesIt) {
    Player p;
    ASSERT_TRUE(p.writeDemo([](MenuModel& m) {
        m.MenuData.StartLink = {};
        auto web = std::make_unique<AutoObjectType>();
        web->Kind = kLabel;
        web->Caption = "Web";
        web->Left = 10, web->Top = 40, web->Width = 80, web->Height = 20;
        web->Link.Action = laOpenUrl;
        web->Link.Target = "http://example.invalid/news";
        m.MenuData.Objects.push_back(std::move(web));
    }));
    ASSERT_EQ(p.start(), TAutoRunForm::StartResult::Playing);
    p.desktop.answer = 31;  // nothing on this computer takes it
    // The first line of the box is the same for both kinds of link. The second says whether a
    // document or a web address found no program and names the full path or the address.
    const QString fixed = "Error: There is no application associated with the given filename extension.\n";
    const struct {
        int object;
        QString box;
    } cases[] = {
        {0, fixed + "No program on this computer is set up to open the document \"" + p.disc + "/readme.txt\"."},
        {1, fixed + "No program on this computer is set up to open web addresses: \"http://example.invalid/news\"."},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the comparison sees the box of this click alone.
        p.boxes.seen.clear();
        QWidget* control = p.form->controlOf(c.object);
        ASSERT_TRUE(control);
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        EXPECT_EQ(p.boxes.seen, QStringList{c.box});
    }
    EXPECT_EQ(p.closed, 0);
}

namespace {
// Clicks a link by its text. The cursor is put one character into the match, between S and e for
// "Setup", so the point lies within the link and not on its edge. cursorRect counts from the
// viewport, which is why the click goes there and not to the browser.
void clickText(QTextBrowser* browser, const QString& text) {
    const QTextCursor at = browser->document()->find(text);
    ASSERT_FALSE(at.isNull()) << text.toStdString();
    QTextCursor inside = at;
    inside.setPosition(at.selectionStart() + 1);
    const QPoint pos = browser->cursorRect(inside).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, pos);
    QCoreApplication::processEvents();
}
} // namespace

TEST(PlayerWindow, DiscPageLinksAndCommands) {
    Player p;
    writeFile(p.disc + "/setup.exe", "#!/bin/sh\n", true);
    writeFile(p.disc + "/a b.txt"); // what a decoded argument would print
    // The page has one link of each sort: a command that starts a program, a command that prints,
    // and an ordinary link to another page beside it.
    writeFile(p.disc + "/page.htm",
              "<p><a href='CMD_OPEN=\\setup.exe'>Setup</a></p><p><a href='CMD_PRINT=a%20b.txt'>Print</a></p>"
              "<p><a href='other.htm'>Other</a></p>");
    writeFile(p.disc + "/other.htm", "<p>Second page</p>");
    ASSERT_TRUE(p.writeDemo([](MenuModel& m) {
        m.MenuData.StartLink = {};
        auto page = std::make_unique<AutoObjectType>();
        page->Kind = kHtml;
        page->FileName = "\\page.htm";
        page->Left = 0, page->Top = 40, page->Width = 300, page->Height = 150;
        m.MenuData.Objects.push_back(std::move(page));
    }));
    ASSERT_EQ(p.start(), TAutoRunForm::StartResult::Playing);
    auto* browser = qobject_cast<QTextBrowser*>(p.form->controlOf(1));
    ASSERT_TRUE(browser);
    p.form->show();
    clickText(browser, "Setup");
    EXPECT_EQ(p.desktop.calls, QStringList{"start " + p.disc + "/setup.exe [] in " + p.disc});
    clickText(browser, "Print");
    // The argument is taken as written, with its %20, and no such file exists. Had it been
    // decoded, "a b.txt" would have been found and printed instead of this box.
    EXPECT_EQ(p.boxes.seen, QStringList{"Error: The specified file was not found."});
    EXPECT_EQ(p.desktop.calls.size(), 1);
    clickText(browser, "Other");
    // A link that is no command is followed in the same browser, relative to the page it stands
    // on.
    EXPECT_TRUE(browser->toPlainText().contains("Second page")) << browser->toPlainText().toStdString();
}

TEST(PlayerWindow, WebPageFromALoopbackServer) {
    // A proxy set in the environment could take the request away from the server in this process.
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    QTcpServer server;
    // No port is given, so the system picks a free one and the address below asks for it.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket* s = server.nextPendingConnection();
        // Answers as soon as the first bytes of the request arrive, whatever they ask for.
        // disconnectFromHost sends what is still waiting before it closes the connection.
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            const QByteArray body = "<p>Hello from the web</p><p><a href='CMD_OPEN=setup.exe'>Run</a></p>";
            s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    });
    Player p;
    // The program named by the page's command does exist on the disc. That nothing starts is
    // therefore due to where the page came from, not to a missing file.
    writeFile(p.disc + "/setup.exe", "#!/bin/sh\n", true);
    const QString address = QString("http://127.0.0.1:%1/page.htm").arg(server.serverPort());
    ASSERT_TRUE(p.writeDemo([&](MenuModel& m) {
        m.MenuData.StartLink = {};
        auto page = std::make_unique<AutoObjectType>();
        page->Kind = kHtml;
        page->FileName = address;
        page->Left = 0, page->Top = 40, page->Width = 300, page->Height = 150;
        m.MenuData.Objects.push_back(std::move(page));
    }));
    ASSERT_EQ(p.start(), TAutoRunForm::StartResult::Playing);
    auto* browser = qobject_cast<QTextBrowser*>(p.form->controlOf(1));
    ASSERT_TRUE(browser);
    p.form->show();
    // Waits for the page, with a guard against a server that never answers.
    kva::test::waitUntil([&] { return browser->toPlainText().contains("Hello from the web"); });
    ASSERT_TRUE(browser->toPlainText().contains("Hello from the web")) << browser->toPlainText().toStdString();
    clickText(browser, "Run"); // a command on a page from elsewhere runs nothing
    EXPECT_TRUE(p.desktop.calls.isEmpty());
    EXPECT_TRUE(p.boxes.seen.isEmpty());
}

TEST(PlayerWindow, WindowBlockGivesFlagsAndMask) {
    {
        Player p; // no border; the back colour is the transparent one
        ASSERT_TRUE(p.writeDemo([](MenuModel& m) {
            m.MenuData.StartLink = {};
            m.MenuData.Window.BorderStyle = 0;
            m.MenuData.BackColor = 0x0000FF00;
            // Style 8 paints the back colour alone. A blend would leave just those pixels
            // transparent that happen to match the colour.
            m.MenuData.GradientStyle = 8;
            m.MenuData.Window.TransparentColor = true;
            m.MenuData.Window.TransparentColorValue = 0x0000FF00;
        }));
        ASSERT_EQ(p.start(), TAutoRunForm::StartResult::Playing);
        EXPECT_TRUE(p.form->windowFlags() & Qt::FramelessWindowHint);
        // The mask is the part of the window that remains, so a point outside it shows the
        // desktop.
        const QRegion mask = p.form->mask();
        EXPECT_FALSE(mask.contains(QPoint(200, 150))); // the background lets the desktop through
        EXPECT_TRUE(mask.contains(QPoint(15, 15)));    // the label does not
    }
    {
        Player p; // a dialog border with only the system menu: a fixed size and a close box
        ASSERT_TRUE(p.writeDemo([](MenuModel& m) {
            m.MenuData.StartLink = {};
            m.MenuData.Window.BorderStyle = 3;
            m.MenuData.Window.BorderIcons = 0x01;
        }));
        ASSERT_EQ(p.start(), TAutoRunForm::StartResult::Playing);
        const Qt::WindowFlags f = p.form->windowFlags();
        EXPECT_FALSE(f & Qt::FramelessWindowHint);
        EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
        // A fixed size is expressed by equal lower and upper limits.
        EXPECT_EQ(p.form->minimumSize(), p.form->maximumSize());
        EXPECT_TRUE(p.form->mask().isEmpty());
    }
}

TEST(PlayerWindow, FullScreenBackgroundAndLogo) {
    QTemporaryDir tmp;
    // QImage::save creates no folders, so the empty file goes first to have the art folder in
    // place; the picture then overwrites it.
    writeFile(tmp.path() + "/art/logo.bmp", {});
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(tmp.path() + "/art/logo.bmp", "BMP"));
    // Style 7 is the upper left corner and style 9 the lower right. The missing logo must leave
    // the background standing without a box, and the first row keeps a usable logo out because the
    // background is off.
    struct Case {
        bool on;
        QString logo;
        int style;
        bool logoShown;
    } cases[] = {
        {false, "\\art\\logo.bmp", 7, false},
        {true, "art\\logo.bmp", 7, true}, // found without the backslash
        {true, "\\art\\gone.bmp", 7, false},
        {true, "\\art\\logo.bmp", 9, true},
    };
    for (const Case& c : cases) {
        Boxes boxes;
        MenuModel model;
        model.DesignerMode = false;
        model.DiscFolder = tmp.path();
        model.MenuSettings.FullScreen.FullScreen = c.on;
        model.MenuSettings.FullScreen.LogoImage = c.logo;
        model.MenuSettings.FullScreen.LogoImageStyle = c.style;
        TFullScreenForm full(model);
        full.Start();
        EXPECT_EQ(full.isVisible(), c.on);
        // The background must not take clicks or the focus away from the menu in front of it.
        EXPECT_FALSE(full.isEnabled());
        EXPECT_TRUE(full.windowFlags() & Qt::WindowDoesNotAcceptFocus);
        if (!c.on) continue;
        // A set size makes the expected colours and places independent of the real screen. The
        // timer's handler is then called by hand to paint at that size.
        full.resize(1024, 768);
        full.Timer1Timer();
        EXPECT_TRUE(boxes.seen.isEmpty());
        EXPECT_EQ(!full.Image2->pixmap().isNull(), c.logoShown) << c.logo.toStdString();
        // The defaults paint a blend from blue at the top to dark blue at the bottom.
        const QImage painted = full.Image1->pixmap().toImage();
        ASSERT_FALSE(painted.isNull());
        EXPECT_EQ(QColor(painted.pixel(5, 0)), QColor(0, 0, 255));
        // This blend reaches its end colour exactly in the last row, unlike the menu's own, which
        // stops a step short.
        EXPECT_EQ(QColor(painted.pixel(5, 767)), QColor(0, 0, 100));
        if (!c.logoShown) continue;
        // The path without a leading backslash was not just found: it is written back to the model
        // with one.
        EXPECT_TRUE(model.MenuSettings.FullScreen.LogoImage.startsWith('\\'));
        // The margins are not set in this test, so 5 and 5 are the defaults. Style 9 gives 1024 -
        // 51 - 40 = 933 across and 768 - 38 - 20 = 710 down.
        const QPoint at = PlaceLogo(c.style, 5, 5, QSize(1024, 768), QSize(40, 20)).topLeft;
        EXPECT_EQ(full.Image2->geometry(), QRect(at, QSize(40, 20)));
    }
}

namespace {
// A sound that never starts, so the splash has to keep its time without one.
struct NullSound : SplashSound {
    bool start(const QString&) override { return false; }
    bool stopped() const override { return true; }
    void replay() override {}
    void close() override {}
};
} // namespace

TEST(PlayerWindow, Splash) {
    QTemporaryDir tmp;
    const QString d = tmp.path();
    Boxes boxes;
    EXPECT_EQ(ShowSplash(d), nullptr); // no splash file
    // "yes" does not switch the splash on. It is turned down in silence, before the missing
    // picture could raise a box.
    writeFile(d + "/autorun.spl", "SplashEnabled=yes\r\nSplashImage=pic.bmp\r\n");
    EXPECT_EQ(ShowSplash(d), nullptr);
    EXPECT_TRUE(boxes.seen.isEmpty());
    writeFile(d + "/autorun.spl", "SplashEnabled=1\r\nSplashImage=pic.bmp\r\n");
    // Now enabled, the splash needs its picture; without it there is a box and no window.
    EXPECT_EQ(ShowSplash(d), nullptr);
    EXPECT_EQ(boxes.seen, QStringList{"Error: File not found \"" + d + "/pic.bmp\"."});

    QImage pic(64, 48, QImage::Format_RGB32);
    pic.fill(Qt::darkGreen);
    ASSERT_TRUE(pic.save(d + "/pic.bmp", "BMP"));
    bool up = false;
    QSize shownSize;
    // ShowSplash returns once the window has been closed, so the key press that closes it is set
    // up first. The size is taken while the window is still open.
    whenUp("TSplashForm", [&](QDialog* s) {
        shownSize = s->size();
        QTest::keyClick(s, Qt::Key_A);
    }, &up);
    const auto splash = ShowSplash(d);
    ASSERT_TRUE(splash);
    EXPECT_TRUE(up);
    EXPECT_EQ(shownSize, QSize(64, 48));
    EXPECT_FALSE(splash->isVisible());
    EXPECT_TRUE(splash->Timer1->isActive()); // it keeps ticking for the sound

    SplashFields stays;
    stays.SplashClickStop = false;
    stays.SplashTime = 2;
    // Built directly, without ShowSplash, so the test can give the ticks itself. The click must do
    // nothing, the first tick leaves the window open, and the second reaches SplashTime 2 and
    // closes it.
    TSplashForm form(stays, pic, QString(), std::make_unique<NullSound>());
    form.show();
    QTest::mouseClick(form.Image1, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    form.Timer1Timer();
    EXPECT_TRUE(form.isVisible());
    form.Timer1Timer();
    EXPECT_FALSE(form.isVisible());
}

TEST(PlayerProgram, PlaysAMenuEndToEnd) {
    QTemporaryDir tmp;
    const QString disc = tmp.path();
    // The name of the copy makes the program a player, with this folder as its disc.
    ASSERT_TRUE(copyBuiltProgram(disc + "/AutoRun.exe"));
    // Gives the exit code, or -1 for a player that hung and -2 for one that crashed, neither of
    // which can be taken for the 0 and 1 expected below. err is left untouched when the player
    // hung.
    auto run = [&](QString* err) {
        QProcess player;
        startOffscreen(player, disc + "/AutoRun.exe");
        // A guard against a hung player, not a measurement.
        if (!player.waitForFinished(kva::test::longEnough())) {
            player.kill();
            player.waitForFinished();
            return -1;
        }
        *err = QString::fromLocal8Bit(player.readAllStandardError());
        return player.exitStatus() == QProcess::NormalExit ? player.exitCode() : -2;
    };
    QString err;
    EXPECT_EQ(run(&err), 1); // no menu yet: the loader's box, then the end
    EXPECT_TRUE(err.contains("AutoRun.rdt\" not found")) << err.toStdString();

    ASSERT_TRUE(writeMenu(disc, [](MenuModel& m) {
        // The start link ends the program by itself, as nobody is there to click in this run.
        m.MenuData.StartLink.Action = laExit;
        m.MenuSettings.FullScreen.FullScreen = true;
        m.MenuData.StartMusic = "\\gone.wav"; // its box is answered by the offscreen default
    }));
    // Missing start music raises a box but does not stop the start: the sequence still reaches its
    // link and ends with 0. In this run the box's text arrives on the error output.
    EXPECT_EQ(run(&err), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("The specified file was not found.")) << err.toStdString();
}

// A player that a signal ends (a session's logout, Ctrl+C) closes its menu
// and exits with 0.
TEST(PlayerProgram, ASignalEndsItAsClosingTheMenu) {
    QTemporaryDir tmp;
    const QString disc = tmp.path();
    ASSERT_TRUE(copyBuiltProgram(disc + "/AutoRun.exe"));
    // The menu has no start link that exits, so the player stays up until the signal comes.
    ASSERT_TRUE(writeMenu(disc, [](MenuModel&) {}));
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess player;
        startOffscreen(player, disc + "/AutoRun.exe");
        // The signal needs a running process, so the test stops here if the program could not be
        // started. An exit code of 0 then shows that the player ended by itself in good order and
        // was not simply killed.
        ASSERT_TRUE(player.waitForStarted(kva::test::longEnough()));
        EXPECT_EQ(kva::test::endBySignal(player, signal), 0);
    }
}
