// The accounts dialog: add, edit, delete, the duplicate check and the guards.
#include "tests/gatemind/windows/windowfixture.h"

#include "common/cipher.h"
#include "common/clsaccu.h"
#include "gatemind/core/accounts.h"
#include "gatemind/windows/frmuser.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace gmtest;
using gm::AccountForm;
using gm::AccountResult;

namespace {

// Tests account saving in two ways: by calling gm::SaveAccount directly, and by driving the
// gm::frmUser dialog, which ends in the same tables. An account is a row in "User" plus a row in
// PatchSlide, so the tests read both back through the small query helpers here and try logins with
// clsAccu. The counts rely on the database starting with one account, the administrator corvane,
// present in both tables. What the operator is told is read from prompts(), and `answer` sets the
// reply to a confirmation.
class Accounts : public LoginSite {
protected:
    // The column name is pasted into the statement because SQL cannot bind an identifier, so pass
    // literals only; the account name is bound.
    QVariant user(const QString& name, const char* col) {
        return kva::db::scalar(db, QString("SELECT %1 FROM \"User\" WHERE LoginID = ?").arg(col), {name});
    }
    QVariant patch(const QString& name, const char* col) {
        return kva::db::scalar(db, QString("SELECT %1 FROM PatchSlide WHERE ShiltAlias = ?").arg(col), {name});
    }
    // The table name goes in verbatim, so callers must bring the quotes that "User" needs.
    int count(const char* table) { return kva::db::scalar(db, QString("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }
    // Taking `admin` as a bool means the level is always set. A form with no level has to be built
    // by hand with std::nullopt, as EditWithoutALevelKeepsIt does.
    AccountResult save(const QString& mode, const QString& name, const QString& pw, bool admin, const QString& rights,
                       QString* why = nullptr) {
        return gm::SaveAccount(AccountForm{mode, name, pw, admin, rights}, db, why);
    }
};

TEST_F(Accounts, AddEditDelete) {
    // One character for each of the 27 rights. Only the last is 0, so a reversed or shifted string
    // would not compare equal.
    const QString rights = QString(26, '1') + "0";
    ASSERT_EQ(save("add", "  Clerk ", "pw1", false, rights), AccountResult::Done);
    // The level and the single rights are stored apart: Rights is 0 for a general user even though
    // 26 rights are ticked in AccessItem2.
    EXPECT_EQ(user("Clerk", "Rights").toInt(), 0);
    EXPECT_EQ(user("Clerk", "AccessItem2").toString(), rights);
    EXPECT_EQ(user("Clerk", "Password").toString(), kva::Hash("pw1"));
    EXPECT_EQ(patch("Clerk", "ShiftFlex").toString(), kva::Hash("pw1"));  // never the password itself
    EXPECT_EQ(patch("Clerk", "ShiftLevel").toString(), "user");
    // The account was entered as "  Clerk ", so this login also shows that the blanks were trimmed
    // and that case is ignored.
    EXPECT_TRUE(kva::clsAccu(db).Verify("clerk", "pw1"));

    // Edit with an empty password box keeps the password; the level and
    // rights change.
    ASSERT_EQ(save("edit", "clerk", "", true, QString(27, '0')), AccountResult::Done);
    EXPECT_TRUE(kva::clsAccu(db).Verify("clerk", "pw1"));
    EXPECT_EQ(patch("Clerk", "ShiftFlex").toString(), kva::Hash("pw1"));
    // The level is kept in both tables and must change in both: Rights here and ShiftLevel below.
    // It does not depend on the rights string, which is all zeros in this edit.
    EXPECT_EQ(user("Clerk", "Rights").toInt(), kva::kAllRights);
    EXPECT_EQ(patch("Clerk", "ShiftLevel").toString(), "admin");
    EXPECT_EQ(user("Clerk", "AccessItem2").toString(), QString(27, '0'));
    ASSERT_EQ(save("edit", "Clerk", "pw2", true, rights), AccountResult::Done);
    EXPECT_TRUE(kva::clsAccu(db).Verify("clerk", "pw2"));

    // Clerk is an administrator by now, but corvane is another, so the last-administrator guard
    // lets the delete through.
    ASSERT_EQ(save("del", "CLERK", "", false, ""), AccountResult::Done);
    EXPECT_EQ(count("\"User\""), 1);
    EXPECT_EQ(count("PatchSlide"), 1);
    EXPECT_EQ(save("", "x", "y", false, ""), AccountResult::Done);  // no mode: nothing
    EXPECT_EQ(count("\"User\""), 1);
}

TEST_F(Accounts, DuplicatesInEitherTableAnyCase) {
    // Guard is put in PatchSlide only, so a duplicate check that looked at "User" alone would miss
    // it.
    ASSERT_TRUE(kva::db::exec(db, "INSERT INTO PatchSlide (ShiltAlias, ShiftFlex, ShiftLevel) VALUES ('Guard', ?, 'user')",
                              {kva::Hash("x")}));
    EXPECT_EQ(save("add", "CORVANE", "a", false, QString(27, '1')), AccountResult::Duplicate);  // in User
    EXPECT_EQ(save("add", "guard", "a", false, QString(27, '1')), AccountResult::Duplicate);    // in PatchSlide
    EXPECT_EQ(count("\"User\""), 1);
    // Corvane and the inserted Guard; neither rejected add left a row behind.
    EXPECT_EQ(count("PatchSlide"), 2);
}

// An edit with no level chosen changes the password (or the rights string)
// and leaves the level as it is, for the last administrator too.
TEST_F(Accounts, EditWithoutALevelKeepsIt) {
    ASSERT_EQ(gm::SaveAccount(AccountForm{"edit", "corvane", "n3w", std::nullopt, QString(27, '1')}, db),
              AccountResult::Done);
    EXPECT_TRUE(kva::clsAccu(db).Verify("corvane", "n3w"));
    // Corvane is the only administrator here. If a missing level were taken as general user, this
    // edit would be a demotion and would be refused.
    EXPECT_EQ(user("corvane", "Rights").toInt(), kva::kAllRights);
    EXPECT_EQ(patch("corvane", "ShiftFlex").toString(), kva::Hash("n3w"));
    EXPECT_EQ(patch("corvane", "ShiftLevel").toString(), "admin");
    ASSERT_EQ(save("add", "clerk", "c", false, QString(27, '0')), AccountResult::Done);
    ASSERT_EQ(gm::SaveAccount(AccountForm{"edit", "clerk", "", std::nullopt, QString(27, '1')}, db),
              AccountResult::Done);
    // The opposite case: ticking all 27 rights does not raise a general user, whose level stays 0.
    EXPECT_EQ(user("clerk", "Rights").toInt(), 0);
    EXPECT_EQ(user("clerk", "AccessItem2").toString(), QString(27, '1'));
    EXPECT_TRUE(kva::clsAccu(db).Verify("clerk", "c"));
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(Accounts, LastAdministratorGuard) {
    EXPECT_EQ(save("edit", "corvane", "", false, QString(27, '1')), AccountResult::Refused);  // demotion
    EXPECT_EQ(save("del", "corvane", "", false, ""), AccountResult::Refused);
    EXPECT_EQ(user("corvane", "Rights").toInt(), kva::kAllRights);
    EXPECT_EQ(count("PatchSlide"), 1);
    // One box for each refusal, and a demotion shows the same text as a delete. The comparison is
    // exact, including the blank before the comma.
    EXPECT_EQ(prompts(), QStringList(2, "This is the last manager , not allow for deleting"));
    // With a second administrator the first may go.
    ASSERT_EQ(save("add", "deputy", "d", true, QString(27, '1')), AccountResult::Done);
    EXPECT_EQ(save("del", "corvane", "", false, ""), AccountResult::Done);
    // Deputy is now the only administrator, so the guard has moved on to that account: it follows
    // who is left, not a fixed name.
    EXPECT_EQ(save("edit", "deputy", "", false, QString(27, '1')), AccountResult::Refused);
}

TEST_F(Accounts, AFailedWriteChangesNothing) {
    // The rights column is gone, so the last write of the add fails: neither
    // the PatchSlide row nor the User row may stay.
    ASSERT_TRUE(kva::db::exec(db, "CREATE TABLE u2 AS SELECT LoginID, Password, Rights FROM \"User\""));
    ASSERT_TRUE(kva::db::exec(db, "DROP TABLE \"User\""));
    ASSERT_TRUE(kva::db::exec(db, "ALTER TABLE u2 RENAME TO \"User\""));
    QString why;
    EXPECT_EQ(save("add", "new", "pw", false, QString(27, '1'), &why), AccountResult::Failed);
    EXPECT_FALSE(why.isEmpty());
    // Both counts stay at one only if whatever the add wrote before the failure is undone with it.
    EXPECT_EQ(count("\"User\""), 1);
    EXPECT_EQ(count("PatchSlide"), 1);
    EXPECT_EQ(save("edit", "nobody", "pw", false, QString(27, '1'), &why), AccountResult::Failed);
    EXPECT_EQ(save("add", "   ", "pw", false, QString(27, '1'), &why), AccountResult::Failed);
}

TEST_F(Accounts, DialogFlow) {
    auto main = namedMainWindow();
    auto* dlg = new gm::frmUser(main.get());
    dlg->show();
    ASSERT_EQ(dlg->lsvItem->topLevelItemCount(), 27);
    EXPECT_EQ(dlg->lsvItem->topLevelItem(0)->text(0), "01");
    // Items are numbered from "01" at index 0, so index 10 is item 11.
    EXPECT_EQ(dlg->lsvItem->topLevelItem(10)->text(1), "caption 11");  // the window's own caption

    dlg->Toolbar1_ButtonClick("add");
    dlg->Combo1->setEditText(" Night ");
    dlg->txtpws->setText("moon");
    dlg->CmdSelectAll_Click();
    // Select All ticks all 27 items; clearing index 26, the last, gives the 26 ones and a zero
    // expected below.
    dlg->lsvItem->topLevelItem(26)->setCheckState(0, Qt::Unchecked);
    dlg->cmdOK_Click();
    // value(0) yields an empty string if no box came up, so the check fails instead of reading
    // past the end of the list.
    EXPECT_EQ(prompts().value(0), "Complete");
    EXPECT_EQ(user("Night", "AccessItem2").toString(), QString(26, '1') + "0");
    EXPECT_EQ(user("Night", "Rights").toInt(), 0);  // level untouched: general user
    EXPECT_FALSE(dlg->Combo2->isEnabled());

    dlg->Toolbar1_ButtonClick("edit");  // picks the first account and shows its ticks and level
    EXPECT_EQ(dlg->Combo1->currentText(), "corvane");
    EXPECT_EQ(gm::RightsString(dlg->ticks()), QString(27, '1'));
    // Index 0 is the administrator level and index 1 the general user, as corvane here and Night
    // below show.
    EXPECT_EQ(dlg->Combo2->currentIndex(), 0);
    dlg->Combo1->setCurrentIndex(1);
    // The handler is called by hand, standing in for the operator's pick, so that the ticks and
    // level of the newly chosen account are loaded.
    dlg->Combo1_Click();
    EXPECT_EQ(gm::RightsString(dlg->ticks()), QString(26, '1') + "0");
    EXPECT_EQ(dlg->Combo2->currentIndex(), 1);

    dlg->Toolbar1_ButtonClick("del");
    dlg->Combo1->setCurrentIndex(1);
    // Must be set before cmdOK_Click, since the confirmation is answered from it during that call.
    answer = kva::vbNo;
    dlg->cmdOK_Click();  // No: nothing deleted, still "Complete"
    EXPECT_EQ(count("\"User\""), 2);
    dlg->Toolbar1_ButtonClick("del");
    dlg->Combo1->setCurrentIndex(1);
    answer = kva::vbYes;
    dlg->cmdOK_Click();
    EXPECT_EQ(count("\"User\""), 1);
    EXPECT_EQ(count("PatchSlide"), 1);

    dlg->Toolbar1_ButtonClick("add");
    dlg->Combo1->setEditText("CORVANE");
    dlg->txtpws->setText("x");
    // Drops the boxes of the earlier steps so that the list compared below holds only the
    // duplicate message.
    boxes.clear();
    dlg->cmdOK_Click();
    EXPECT_EQ(prompts(), QStringList{"This username is  already exist in the database , please input another username ."});
    EXPECT_TRUE(dlg->Combo1->currentText().isEmpty());
    EXPECT_TRUE(dlg->txtpws->text().isEmpty());
    dlg->cmdCancel_Click();
}

} // namespace
