// Logging in: the dialog's tries, the LoginData row and the rights applied
// to the main window's named actions.
#include "tests/gatemind/windows/windowfixture.h"
#include "tests/support/patience.h"

#include "common/clsaccu.h"
#include "gatemind/windows/frmlogin.h"
#include "gatemind/windows/frmsplash.h"
#include "gatemind/core/login.h"
#include "gatemind/windows/rightsapply.h"
#include "common/cipher.h"
#include "platform/db.h"
#include "platform/settings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <sys/fsuid.h>
#include <unistd.h>

using namespace gmtest;

namespace {

// Checks the way from typed credentials to enabled commands. The login tests press the dialog's
// buttons or call gm::CheckLogin directly, then compare the message boxes, the recorded exit
// codes, the LoginData row and the main window's actions. The rights tests skip the dialog: they
// store a rights string and an edition setting, run ApplyRights and read the actions back. State
// is shared through the database, the settings and the DataKVA and Module1 singletons, so data has
// to be in place before the call that reads it. Reader menus, digest form and splash timing are
// checked without the login fixture.
class Login : public LoginSite {};

// The count goes up by one for each refusal and the dialog stays open for counts 1 to 3. The
// fourth refusal asks for the program's end with code 0, which the test can go on to read because
// the request is recorded in exitCodes instead of being carried out.
TEST_F(Login, ThreeWrongTriesKeepTheDialogTheFourthEndsTheProgram) {
    auto main = namedMainWindow();
    gm::frmLogin dlg(main.get());
    dlg.show();
    QStringList passwordAtBox;
    // This handler replaces the one in use so that it can look at the password box at the very
    // moment a message is shown. It still appends to boxes, because the checks further down count
    // them.
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        boxes << c;
        passwordAtBox << dlg.txtPassword->text();
        return int(kva::vbOK);
    });
    for (int i = 1; i <= 3; ++i) {
        // The name is typed again on every pass, so the test does not depend on whether a refusal
        // keeps it.
        dlg.txtUserName->setText("corvane");
        dlg.txtPassword->setText("wrong");
        QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible()) << i;
        EXPECT_TRUE(dlg.txtPassword->text().isEmpty()) << i;
        EXPECT_EQ(dlg.retry(), i);
        EXPECT_TRUE(exitCodes.isEmpty());
        EXPECT_TRUE(enabled(main.get(), "mnuLogin"));  // a refusal leaves Login open
        // namedMainWindow creates the top menus disabled, so this shows that a refusal leaves them
        // as they were.
        EXPECT_FALSE(enabled(main.get(), "mnuFile"));
    }
    dlg.txtPassword->setText("wrong again");
    QTest::keyClick(dlg.txtPassword, Qt::Key_Return);  // Enter in the password box is OK
    ASSERT_EQ(boxes.size(), 4);
    for (const auto& b : boxes) {
        EXPECT_EQ(b.prompt, "Incorrect user name or password ! ");
        // The mask 0x70 keeps the icon part of the box style, so button flags added to the style
        // do not affect the comparison.
        EXPECT_EQ(b.style & 0x70, int(kva::vbCritical));
    }
    EXPECT_EQ(passwordAtBox, QStringList(4, QString()));  // emptied before the box
    EXPECT_EQ(exitCodes, QList<int>{0});
    // No refused try may leave a LoginData row, the one that ended the program included.
    EXPECT_EQ(kva::db::scalar(db, "SELECT COUNT(*) FROM LoginData").toInt(), 0);
}

TEST_F(Login, GoodLoginRecordsTheTrimmedNameAndAppliesItsRights) {
    auto main = namedMainWindow();
    // Position 1 is withheld and positions 2 to 27 are granted, so one login shows both a closed
    // command (mnuStartSetup) and an open one (mnuInquiryDep).
    ASSERT_TRUE(kva::db::exec(db, "UPDATE \"User\" SET AccessItem2 = ? WHERE LoginID = 'corvane'",
                              {QString("0") + QString(26, '1')}));
    gm::frmLogin dlg(main.get());
    dlg.show();
    QTest::keyClicks(dlg.txtUserName, "  corvane ");
    QTest::keyClick(dlg.txtUserName, Qt::Key_Return);  // Enter in the name box does nothing
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(dlg.isVisible());
    // The stored digest is that of the bare word, so acceptance here means the spaces around a
    // typed password do not count.
    dlg.txtPassword->setText(" wumbat ");
    QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
    EXPECT_TRUE(boxes.isEmpty()) << prompts().join(" | ").toStdString();
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_EQ(kva::db::scalar(db, "SELECT LoginID FROM LoginData").toString(), "corvane");
    // An exact second can be expected only while the clock is held still for the test.
    EXPECT_EQ(kva::db::scalar(db, "SELECT LoginDate FROM LoginData").toString(), "2026-01-05 09:00:00");
    // The signed-in name is also kept in the shared accumulator object, apart from the LoginData
    // row, so both places are checked for the trimmed form.
    EXPECT_EQ(gm::Module1::SharedAccu().PresentUser(), "corvane");
    for (const char* top : {"mnuFile", "mnuBasic", "mnuAccess", "mnuView"}) EXPECT_TRUE(enabled(main.get(), top));
    EXPECT_FALSE(enabled(main.get(), "mnuStartSetup"));
    EXPECT_TRUE(enabled(main.get(), "mnuInquiryDep"));
    // After acceptance the Login command itself is shut, the reverse of what a refusal does.
    EXPECT_FALSE(enabled(main.get(), "mnuLogin"));
}

TEST_F(Login, FallbackAccountWithoutRightsGetsNothingOpened) {
    // A PatchSlide-only account is let in, but with no rights string nothing opens.
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO PatchSlide (ShiltAlias, ShiftFlex, ShiftLevel) VALUES ('guard', ?, 'user')",
                              {kva::Hash("pw")}));
    auto main = namedMainWindow();
    // Every action is opened first. Otherwise the top menus would be disabled from the start and
    // the checks below could not tell a withdrawal from no change at all.
    for (QAction* a : main->findChildren<QAction*>()) a->setEnabled(true);
    int retry = 0;
    // The name is typed as "Guard" while the row holds "guard", so the match ignores case, and
    // LoginData later shows the typed spelling. The temporary ActionSwitches lives until the end
    // of the full expression, which covers the whole call.
    EXPECT_EQ(gm::CheckLogin(*std::make_unique<gm::ActionSwitches>(main.get()), "Guard", "pw", retry, db), gm::LoginOutcome::Accepted);
    EXPECT_EQ(retry, 0);
    for (const char* n : {"mnuFile", "mnuBasic", "mnuStartSetup", "mnuCtr", "tb_ctr", "tb_user", "tb_access"})
        EXPECT_FALSE(enabled(main.get(), n)) << n;
    EXPECT_TRUE(enabled(main.get(), "tb_view"));  // not governed
    EXPECT_EQ(kva::db::scalar(db, "SELECT LoginID FROM LoginData").toString(), "Guard");
    ASSERT_EQ(boxes.size(), 1);  // the operator is told why
    EXPECT_TRUE(boxes[0].prompt.contains("no rights"));
}

// The fallback account table admits the password, never what the database
// holds: a copy of the database shows the digests, and an older database's
// clear-text row is taken once and then kept as the password's own digest.
TEST_F(Login, FallbackTableAdmitsThePasswordNeverTheStoredDigest) {
    // The first element spells out std::pair and fixes the list's type; the braced ones after it
    // convert to that type. The account corvane is not inserted here, so its values do not come
    // from this loop.
    for (const auto& [name, flex] : {std::pair{"guard", kva::Hash("pw")}, {"legacy", QString("sesame")},
                                     {"boss", QString("odd-value")}})
        ASSERT_TRUE(kva::db::exec(db, "INSERT INTO PatchSlide (ShiltAlias, ShiftFlex, ShiftLevel) VALUES (?, ?, 'user')",
                                  {QString(name), flex}));
    // An account whose main-table value is not of the digest's form: the
    // same value in the fallback table is still its digest.
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO \"User\" (LoginID, Password, Rights) VALUES ('boss', 'odd-value', 0)"));
    // Reads the fallback value straight from the table, so a rewrite made during login shows up
    // without help from the login code.
    const auto flexOf = [&](const char* name) {
        return kva::db::scalar(db, "SELECT ShiftFlex FROM PatchSlide WHERE ShiltAlias = ?", {QString(name)}).toString();
    };
    // One try and its expected outcome. The rows run in order on the same database: "sesame" is
    // first admitted as clear text, the row then holds its digest, and the next two rows rely on
    // that change.
    struct Row {
        const char* what;
        const char* name;
        QString typed;
        bool admitted;
        // The value expected in PatchSlide once the try is over, for refused tries as well, since
        // a refusal must not rewrite the row.
        QString storedAfter;
    };
    // The legacy and boss rows both start with a fallback value that is not in digest form. The
    // first is admitted as clear text. The second is refused because the main table holds the same
    // value, which marks it as a stored digest and not a password.
    const Row rows[] = {
        {"main account's digest", "corvane", kva::Hash("wumbat"), false, kva::Hash("wumbat")},
        {"main account's password", "corvane", "wumbat", true, kva::Hash("wumbat")},
        {"fallback-only digest", "guard", kva::Hash("pw"), false, kva::Hash("pw")},
        {"fallback-only password", "guard", "pw", true, kva::Hash("pw")},
        {"older clear-text row", "legacy", "sesame", true, kva::Hash("sesame")},
        {"its digest now stored", "legacy", kva::Hash("sesame"), false, kva::Hash("sesame")},
        {"the password again", "legacy", "sesame", true, kva::Hash("sesame")},
        {"value the main table holds", "boss", "odd-value", false, "odd-value"},
    };
    auto main = namedMainWindow();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        boxes.clear();
        // Every row gets its own dialog because the try count and the result belong to the dialog.
        // Four of the eight rows are refused, and in a single dialog the fourth refusal would end
        // the program.
        gm::frmLogin dlg(main.get());
        dlg.show();
        dlg.txtUserName->setText(r.name);
        dlg.txtPassword->setText(r.typed);
        QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
        EXPECT_EQ(dlg.result() == int(QDialog::Accepted), r.admitted);
        // The refusal text must appear exactly when the row is not admitted. Other boxes are
        // tolerated, since an accepted account may still be told that it has no rights.
        EXPECT_EQ(prompts().contains("Incorrect user name or password ! "), !r.admitted);
        EXPECT_EQ(flexOf(r.name), r.storedAfter);
    }
    EXPECT_TRUE(exitCodes.isEmpty());
    // Nothing was ever stored as the digest of a digest.
    QSqlQuery q(db);
    ASSERT_TRUE(kva::db::exec(q, "SELECT ShiftFlex FROM PatchSlide"));
    // Goes through the whole table, not just the accounts tried above, and compares each value
    // with the twice-hashed form of the three passwords used.
    while (q.next())
        for (const char* pw : {"wumbat", "pw", "sesame"}) EXPECT_NE(q.value(0).toString(), kva::Hash(kva::Hash(pw)));
}

// Login decides partly by form whether a stored value is a digest or an older clear-text password.
// Every digest must therefore be recognised, whatever its input, and ordinary passwords, the empty
// one included, must not be.
TEST(Digest, EveryDigestHasTheDigestFormAndFewPasswordsDo) {
    for (const QString& pw : {QString(), QString("a"), QString("wumbat"), QString(" spaced "), QString(200, u'x'),
                              QString::fromUtf8("p\u00e4\u00df\u20ac"), QString("~+=!?;:@")}) {
        EXPECT_TRUE(kva::IsDigestShaped(kva::Hash(pw))) << pw.toStdString();
        EXPECT_FALSE(kva::IsDigestShaped(pw)) << pw.toStdString();
    }
    // Multiplying by 7919 spreads the inputs from "0" to "15830081", so digests of many different
    // short numbers are tried.
    for (int i = 0; i < 2000; ++i) EXPECT_TRUE(kva::IsDigestShaped(kva::Hash(QString::number(i * 7919))));
    // Eleven letters in the digest's range, but not its high-bit characters.
    EXPECT_FALSE(kva::IsDigestShaped("zzzzzzzzzzz"));
    EXPECT_FALSE(kva::IsDigestShaped("abcdefghijk"));
}

// The site database made unusable in one of two ways, with the connections
// closed first so the next use opens it afresh.
enum class Damage { ReadOnly, Malformed };

// A storage failure has to be kept apart from a wrong password: the operator is told which file is
// at fault, the try count stays at 0 and the program goes on, even though four tries are made.
TEST_F(Login, DatabaseThatCannotBeReadOrWrittenIsSaidSoAndTheTryDoesNotCount) {
    for (const Damage damage : {Damage::ReadOnly, Damage::Malformed}) {
        SCOPED_TRACE(damage == Damage::ReadOnly ? "read-only" : "malformed");
        // Each damage gets its own site, so the second pass does not start from the file spoiled
        // by the first.
        kva::test::TestSite fresh;
        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        // The shared data object is reset before the upgrade so that it opens the fresh site's
        // database, and again afterwards so that it holds nothing when the file is damaged.
        // Upgrading while the file is still writable leaves no upgrade pending for the read-only
        // pass.
        gm::DataKVA::instance().reset();
        ASSERT_TRUE(gm::UpgradeAtLogin(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
        kva::db::closeAll();
        const QString file = kva::db::databasePath();
        QFile f(file);
        if (damage == Damage::Malformed) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Truncating first and then writing one repeated letter leaves nothing of the former
            // database in the file.
            f.write(QByteArray(16384, 'x'));
            f.close();
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The bytes are taken after the damage, so the comparison at the end shows whether the
        // login tries altered even the unusable file.
        const QByteArray before = f.readAll();
        f.close();
        // Read-only for whoever runs the console; the superuser writes any
        // file, so it takes a plain user's file identity meanwhile.
        const bool asNobody = damage == Damage::ReadOnly && ::geteuid() == 0;
        if (damage == Damage::ReadOnly) {
            ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            // The folder is opened to everyone so that the plain user can still reach the file.
            // That leaves the file's own permissions as the obstacle in this case.
            ASSERT_TRUE(QFile::setPermissions(fresh.folder(), QFile::Permissions(0x7777)));
        }
        // Only the identity used for file access changes, and Linux drops the superuser's right to
        // override file permissions with it. Up to the change back, the checks are EXPECTs that
        // carry on after a failure; an ASSERT there would return early and leave the identity
        // switched.
        if (asNobody) ::setfsuid(65534);

        boxes.clear();
        exitCodes.clear();
        auto main = namedMainWindow();
        {
            gm::frmLogin dlg(main.get());
            dlg.show();
            // Four tries are made because the fourth counted refusal would end the program. A
            // retry count of 0 and an empty exitCodes together show that none was counted.
            for (int i = 0; i < 4; ++i) {
                dlg.txtUserName->setText("corvane");
                dlg.txtPassword->setText("wumbat");
                dlg.cmdOK_Click();
            }
            EXPECT_EQ(dlg.retry(), 0);
            EXPECT_TRUE(dlg.isVisible());
        }
        if (asNobody) ::setfsuid(0);
        EXPECT_TRUE(exitCodes.isEmpty());
        EXPECT_FALSE(enabled(main.get(), "mnuFile"));
        // The four tries (and, for a file that is no database, the upgrade on
        // opening) each say what is wrong and where; none blames the password.
        ASSERT_GE(boxes.size(), 4);
        // Each message has to name the database file, and must show neither a password complaint
        // nor the text of the SQL statement that failed.
        for (const auto& b : boxes) {
            EXPECT_TRUE(b.prompt.contains("The database " + file + " cannot be read or written: "))
                << b.prompt.toStdString();
            EXPECT_FALSE(b.prompt.contains("Incorrect")) << b.prompt.toStdString();
            EXPECT_FALSE(b.prompt.contains("SELECT") || b.prompt.contains("UPDATE")) << b.prompt.toStdString();
        }
        // Everything is closed before the file is read again, so that no pending write or open
        // connection can blur the comparison.
        gm::DataKVA::instance().reset();
        kva::db::closeAll();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        f.close();
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }
}

// Cancelling asks for the same exit code, 0, as running out of tries.
TEST_F(Login, CancelEndsTheProgram) {
    auto main = namedMainWindow();
    gm::frmLogin dlg(main.get());
    dlg.show();
    QTest::mouseClick(dlg.cmdCancel, Qt::LeftButton);
    EXPECT_EQ(exitCodes, QList<int>{0});
}

// ---- the rights string ----------------------------------------------------

class Rights : public LoginSite {
protected:
    // Stores the edition and the rights before ApplyRights runs, since it reads both. The account
    // is passed in capitals while the row is in lower case, so each call also covers the
    // case-blind lookup. A failed ASSERT leaves just this helper, not the calling test.
    void login(const QVariant& rights, int edition = -1) {
        kva::SaveSetting("DI-Roriz", "Startup", "Get_CPU_Type", QString::number(edition));
        ASSERT_TRUE(kva::db::exec(db, "UPDATE \"User\" SET AccessItem2 = ? WHERE LoginID = 'corvane'", {rights}));
        ASSERT_TRUE(gm::Module1::ApplyRights(main.get(), "CORVANE", db));
    }
    // The window lives for one test, and several logins inside that test reuse it. ApplyRights
    // therefore has to open what an earlier login shut as well as shut what it opened.
    std::unique_ptr<QMainWindow> main = namedMainWindow();
};

TEST_F(Rights, EachPositionGovernsItsCommand) {
    for (const gm::RightsItem& r : gm::RightsTable()) {
        // Position 11 depends on the edition as well as on the right, so StringsAndEditions covers
        // it with both.
        if (r.position == 11) continue;
        QString s(27, '1');
        // Positions count from 1 and string indexes from 0: position 3 is character 2. With that
        // one character off, every other governed command must stay open, which would expose an
        // offset by one.
        s[r.position - 1] = '0';
        login(s);
        for (const gm::RightsItem& o : gm::RightsTable()) {
            // An action that is never shown also reports itself disabled.
            const bool expect = o.position != r.position && o.position != 5 && o.position != 25;
            EXPECT_EQ(enabled(main.get(), o.menu), expect) << r.position << " " << o.menu;
            // Some rights have no toolbar button, and enabled() uses the found action without a
            // null check, so a null name must not reach it.
            if (o.button) {
                EXPECT_EQ(enabled(main.get(), o.button), expect) << r.position << " " << o.button;
            }
        }
        EXPECT_FALSE(visible(main.get(), "mnuInport"));  // never shown, whatever the right
        EXPECT_FALSE(visible(main.get(), "mnuSwitchCard"));
    }
}

// Shows how the rights string and the edition work together, including null, empty, short and
// overlong strings.
TEST_F(Rights, StringsAndEditions) {
    struct Case {
        // A QVariant and not a QString, so that a database null can be told from an empty string.
        QVariant rights;
        int edition;
        // For the two edition-dependent items, visibility and enabling are expected separately, as
        // the edition decides which is shown.
        bool startSetup, user, timeGroupVisible, timeGroupEnabled, autoVisible, autoEnabled;
    };
    const QString all(27, '1');
    const QString no11 = QString(10, '1') + "0" + QString(16, '1');
    // In the rows with edition -1 mnuTimeGroup is shown and mnuAutoCalss hidden; with edition 0 it
    // is the other way round. With position 11 off, mnuTimeGroup is shown but disabled under -1,
    // while mnuAutoCalss stays enabled under 0.
    const Case cases[] = {
        {all, -1, true, true, true, true, false, false},
        {QString("0") + QString(26, '1'), -1, false, true, true, true, false, false},
        {QVariant(), -1, false, false, true, false, false, false},            // null: all withheld
        {QString(""), 0, false, false, false, false, true, true},             // duty edition still offers its item
        {QString(25, '1') + "110", -1, true, true, true, true, false, false}, // a migrated 28th character is ignored
        {no11, 0, true, true, false, false, true, true},
        {no11, -1, true, true, true, false, false, false},
        {QString("1111110"), -1, true, false, true, false, false, false},     // short: the rest withheld
    };
    for (const Case& c : cases) {
        // The cases share one window and switch editions back and forth, so each login must undo
        // what the last one showed or hid.
        login(c.rights, c.edition);
        const std::string tag = c.rights.toString().toStdString() + " / " + std::to_string(c.edition);
        EXPECT_EQ(enabled(main.get(), "mnuStartSetup"), c.startSetup) << tag;
        EXPECT_EQ(enabled(main.get(), "mnuuser"), c.user) << tag;
        EXPECT_EQ(enabled(main.get(), "tb_user"), c.user) << tag;
        EXPECT_EQ(visible(main.get(), "mnuTimeGroup"), c.timeGroupVisible) << tag;
        // A hidden action reports itself disabled in any case, so its enabled state says something
        // only while it is shown.
        if (c.timeGroupVisible) {
            EXPECT_EQ(enabled(main.get(), "mnuTimeGroup"), c.timeGroupEnabled) << tag;
        }
        EXPECT_EQ(visible(main.get(), "mnuAutoCalss"), c.autoVisible) << tag;
        if (c.autoVisible) {
            EXPECT_EQ(enabled(main.get(), "mnuAutoCalss"), c.autoEnabled) << tag;
        }
        // An account with a row gets its top menus even when its rights are null or empty; the
        // commands inside them are withheld one by one.
        for (const char* top : {"mnuFile", "mnuBasic", "mnuAccess", "mnuView"})
            EXPECT_TRUE(enabled(main.get(), top)) << tag;
    }
}

// Each failure is preceded by a login with full rights, so that there is something open for
// ApplyRights to shut.
TEST_F(Rights, FailClosed) {
    login(QString(27, '1'));
    EXPECT_TRUE(enabled(main.get(), "mnuCtr"));
    // An account without a row, or an edition that is not a number: all shut.
    QString why;
    EXPECT_FALSE(gm::Module1::ApplyRights(main.get(), "nobody", db, &why));
    EXPECT_FALSE(why.isEmpty());
    for (const char* n : {"mnuFile", "mnuView", "mnuCtr", "mnuStartSetup", "mnuTimeGroup", "tb_ctr"})
        EXPECT_FALSE(enabled(main.get(), n)) << n;
    // Apart from opening everything again, this puts a valid edition back, so the next failure
    // comes from the "abc" setting alone.
    login(QString(27, '1'));
    kva::SaveSetting("DI-Roriz", "Startup", "Get_CPU_Type", "abc");
    EXPECT_FALSE(gm::Module1::ApplyRights(main.get(), "corvane", db));
    for (const char* n : {"mnuFile", "mnuCtr", "mnuAutoCalss", "mnuTimeGroup", "tb_access"})
        EXPECT_FALSE(enabled(main.get(), n)) << n;
    // A broken table fails closed as well.
    login(QString(27, '1'));
    // Kept for last: with the table renamed, login() could not store rights any more.
    ASSERT_TRUE(kva::db::exec(db, "ALTER TABLE \"User\" RENAME TO UserGone"));
    EXPECT_FALSE(gm::Module1::ApplyRights(main.get(), "corvane", db));
    EXPECT_FALSE(enabled(main.get(), "mnuBasic"));
    EXPECT_FALSE(enabled(main.get(), "mnuTG"));
}

TEST(ReaderMenus, ModelsShowTheirMenusAndTab) {
    struct Case {
        int type;
        QStringList shown;
        int tab;  // 1 shown, -1 hidden, 0 unchanged
    };
    const QStringList none;
    const QStringList tz{"mnuFreeAccessTZ", "mnuUploadCardTZsetting"};
    const Case cases[] = {
        {1, none, 1}, {2, none, 1}, {5, none, 1}, {3, {"mnuTime"}, -1},
        {4, tz, 1}, {8, tz, 1}, {9, tz, 1}, {12, tz, 1},
        {13, {"mnuSetBlockCardNo", "mnuFreeAccessTZ", "mnuUploadCardTZsetting"}, 1},
        {6, none, 0}, {7, none, 0}, {10, none, 0}, {11, none, 0}, {0, none, 0},
    };
    const QStringList all{"mnuTime", "mnuFreeAccessTZ", "mnuUploadCardTZsetting", "mnuSetBlockCardNo"};
    for (const Case& c : cases) {
        // Both starting states are tried, because for models that leave the tab alone a single one
        // could not tell "unchanged" from "set to that value".
        for (bool tabBefore : {true, false}) {
            // New widgets for each pass, since SetReaderMenus does not hide menus that an earlier
            // model showed.
            QWidget ctr, sheet;
            for (const QString& m : all) {
                auto* a = new QAction(m, &ctr);
                a->setObjectName(m);
                a->setVisible(false);
            }
            auto* tabs = new QTabWidget(&sheet);
            tabs->setObjectName("SSTab1");
            // Three pages are needed because the page being switched is the one at index 2.
            for (int i = 0; i < 3; ++i) tabs->addTab(new QWidget, QString::number(i));
            tabs->setTabVisible(2, tabBefore);
            gm::Module1::SetReaderMenus(c.type, &ctr, &sheet);
            for (const QString& m : all)
                EXPECT_EQ(ctr.findChild<QAction*>(m)->isVisible(), c.shown.contains(m)) << c.type << " " << m.toStdString();
            const bool expectTab = c.tab == 0 ? tabBefore : c.tab > 0;
            EXPECT_EQ(tabs->isTabVisible(2), expectTab) << c.type;
        }
    }
    // It never hides a menu: model 3 after model 13 keeps 13's menus.
    QWidget ctr;
    for (const QString& m : all) {
        auto* a = new QAction(m, &ctr);
        a->setObjectName(m);
        a->setVisible(false);
    }
    // With no sheet given the menus must still be handled. Model 13 shows three of the four menus
    // and model 3 adds mnuTime, so all four end up visible.
    gm::Module1::SetReaderMenus(13, &ctr, nullptr);
    gm::Module1::SetReaderMenus(3, &ctr, nullptr);
    for (const QString& m : all) EXPECT_TRUE(ctr.findChild<QAction*>(m)->isVisible()) << m.toStdString();
}

} // namespace

namespace {

TEST(Splash, KeyTakesThePictureAwayTheMainWindowComesOnTime) {
    int shown = 0;
    // A QPointer turns null when the splash deletes itself, so the test can look at it afterwards
    // without touching freed memory.
    QPointer<gm::frmSplash> splash = gm::frmSplash::start([&] { ++shown; }, 200);
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->lblSoftware->text(), "Ruzividu");
    QTest::keyClick(splash.data(), Qt::Key_Space);
    QCoreApplication::processEvents();
    // The key may hide the picture or destroy it at once; either is accepted.
    EXPECT_TRUE(!splash || !splash->isVisible());
    EXPECT_EQ(shown, 0);  // not sooner for the key
    kva::test::waitUntil([&] { return shown != 0 && splash.isNull(); });
    // Exactly one call: the key press must not add a second one to the timed one.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(splash.isNull());  // gone by itself
}

} // namespace
