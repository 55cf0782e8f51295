/*
 * Lets an operator add, change or delete a login account together with its web level and menu
 * rights. A toolbar button sets the mode and opens the fields it needs; for edit and delete it
 * also loads the account names and shows the first one's stored rights. OK gathers the fields into
 * an AccountForm and hands it to SaveAccount, whose result decides whether the fields stay open
 * for another try or are closed. Rights travel as a list of ticks in row order, so the rows must
 * keep the order of RightsTable.
 */
#include "gatemind/windows/frmuser.h"

#include "gatemind/core/accounts.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/rights.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/formsetup.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>

namespace gm {

frmUser::frmUser(QWidget* mainWindow, QWidget* parent)
    : QDialog(parent ? parent : mainWindow,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainWindow_(mainWindow) {
    setObjectName("frmUser");
    setModal(true);
    // Whoever opens the dialog owns it (the menu keeps it on its stack and
    // makes a new one for every opening), so closing never deletes it.

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName("Toolbar1");
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The key is the action's object name, by which SetCaptions finds it, and also the mode that
    // reaches SaveAccount, so all of these must change together.
    for (const char* key : {"add", "edit", "del"}) {
        QAction* a = Toolbar1->addAction(QString());
        a->setObjectName(QString::fromLatin1(key));
        connect(a, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(QString::fromLatin1(key)); });
    }
    lblname = new QLabel(this);
    lblname->setObjectName("lblname");
    Combo1 = new QComboBox(this);
    Combo1->setObjectName("Combo1");
    Combo1->setEditable(true);
    // Without this, Enter in the name field would add the typed text to the list as if it were a
    // stored account.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    lblpass = new QLabel(this);
    lblpass->setObjectName("lblpass");
    txtpws = new QLineEdit(this);
    txtpws->setObjectName("txtpws");
    txtpws->setEchoMode(QLineEdit::Password);
    lbllimit = new QLabel(this);
    lbllimit->setObjectName("lbllimit");
    Combo2 = new QComboBox(this);
    Combo2->setObjectName("Combo2");
    lsvItem = new QTreeWidget(this);
    lsvItem->setObjectName("lsvItem");
    lsvItem->setColumnCount(2);
    lsvItem->setRootIsDecorated(false);
    lsvItem->header()->hide();
    CmdSelectAll = new QPushButton(this);
    CmdSelectAll->setObjectName("CmdSelectAll");
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName("cmdOK");
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName("cmdCancel");
    // Dialog buttons are auto-default unless told otherwise; with that off, Enter in the name or
    // password field does not press one of them.
    for (QPushButton* b : {CmdSelectAll, cmdOK, cmdCancel}) b->setAutoDefault(false);

    auto* fields = new QGridLayout;
    fields->addWidget(lblname, 0, 0);
    fields->addWidget(Combo1, 0, 1);
    fields->addWidget(lblpass, 1, 0);
    fields->addWidget(txtpws, 1, 1);
    fields->addWidget(lbllimit, 2, 0);
    fields->addWidget(Combo2, 2, 1);
    fields->addWidget(CmdSelectAll, 3, 1, Qt::AlignLeft);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(lsvItem, 1);
    body->addLayout(left, 1);
    body->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->setMenuBar(Toolbar1);
    outer->addLayout(body);
    resize(520, 520);

    // activated comes only from the user's own choice, not from setCurrentIndex, so code that
    // selects a name has to call Combo1_Click itself.
    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int) { Combo1_Click(); });
    connect(CmdSelectAll, &QPushButton::clicked, this, &frmUser::CmdSelectAll_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmUser::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmUser::cmdCancel_Click);

    // Form_Load
    SetCaptions();
    Module1::InitForm(this);
    for (const RightsItem& r : RightsTable()) {
        auto* row = new QTreeWidgetItem(lsvItem);
        row->setText(0, QString::number(r.position).rightJustified(2, u'0'));
        // The caption is taken from the main window's menu action, so both read alike; with no
        // main window or no such action, the word list supplies it. The number before it is
        // padded, 3 becoming "03".
        QAction* a = mainWindow_ ? mainWindow_->findChild<QAction*>(QString::fromLatin1(r.menu)) : nullptr;
        row->setText(1, a ? a->text() : Module1::GetWord(r.word));
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
    }
    lsvItem->resizeColumnToContents(0);
    EnableFields(false, false);
    // Must follow EnableFields, which switches OK off along with the name.
    cmdOK->setEnabled(true);
}

void frmUser::SetCaptions() {
    setWindowTitle(Module1::GetWord(159));
    Toolbar1->findChild<QAction*>("add")->setText(Module1::GetWord(122));
    Toolbar1->findChild<QAction*>("edit")->setText(Module1::GetWord(124));
    Toolbar1->findChild<QAction*>("del")->setText(Module1::GetWord(123));
    for (QAction* a : Toolbar1->actions()) a->setToolTip(a->text());
    lblname->setText(Module1::GetWord(206));
    lblpass->setText(Module1::GetWord(207));
    lbllimit->setText("Web " + Module1::GetWord(236));
    Combo2->clear();
    // The order carries meaning: Combo1_Click and cmdOK_Click take index 0 as administrator and
    // index 1 as general user.
    Combo2->addItem(Module1::GetWord(237));
    Combo2->addItem(Module1::GetWord(238));
    Combo2->setCurrentIndex(-1);
    CmdSelectAll->setText(Module1::GetWord(1231));
    cmdOK->setText(Module1::GetWord(112));
    cmdCancel->setText(Module1::GetWord(113));
}

// nameOn also governs OK, while detailOn covers the password, the level and the select-all button.
// Deleting uses (true, false): an account can be picked and confirmed, but its details are greyed.
// The rights list is not switched here.
void frmUser::EnableFields(bool nameOn, bool detailOn) {
    lblname->setEnabled(nameOn);
    Combo1->setEnabled(nameOn);
    cmdOK->setEnabled(nameOn);
    lblpass->setEnabled(detailOn);
    lbllimit->setEnabled(detailOn);
    Combo2->setEnabled(detailOn);
    txtpws->setEnabled(detailOn);
    CmdSelectAll->setVisible(detailOn);
}

QList<bool> frmUser::ticks() const {
    QList<bool> t;
    for (int i = 0; i < lsvItem->topLevelItemCount(); ++i)
        t << (lsvItem->topLevelItem(i)->checkState(0) == Qt::Checked);
    return t;
}

// Rows beyond the end of the list are unticked, so an empty list clears them all and {true, false}
// leaves just the first row ticked.
void frmUser::setTicks(const QList<bool>& ticks) {
    for (int i = 0; i < lsvItem->topLevelItemCount(); ++i)
        lsvItem->topLevelItem(i)->setCheckState(0, i < ticks.size() && ticks[i] ? Qt::Checked : Qt::Unchecked);
}

void frmUser::Toolbar1_ButtonClick(const QString& key) {
    if (key == "add") {
        Combo1->setEditText(QString());
        Combo2->setCurrentIndex(-1);  // a new account is a general user unless chosen
        mode_ = key;
        EnableFields(true, true);
        setTicks({});
        return;
    }
    if (key == "edit")
        EnableFields(true, true);
    else if (key == "del")
        EnableFields(true, false);
    else
        return;
    // Reached only for "edit" and "del"; an unknown key has returned above with the mode
    // unchanged.
    mode_ = key;
    Combo1->clear();
    Combo1->addItems(AccountNames());
    // With no accounts, the ticks and the level stay as they were.
    if (Combo1->count() > 0) {
        Combo1->setCurrentIndex(0);
        Combo1_Click();
    }
}

// Brings the ticks and the level in line with the account named in the field. When StoredRights
// finds nothing to give, both are left alone.
void frmUser::Combo1_Click() {
    QString stored;
    if (!StoredRights(Combo1->currentText(), &stored)) return;
    setTicks(RightsTicks(stored));
    // The level list shows the account's own level, so that OK after a
    // password change leaves it as it is.
    if (const std::optional<bool> admin = StoredAdministrator(Combo1->currentText()))
        Combo2->setCurrentIndex(*admin ? 0 : 1);
}

void frmUser::CmdSelectAll_Click() { setTicks(QList<bool>(kRightsCount, true)); }

void frmUser::cmdOK_Click() {
    AccountForm f;
    f.mode = mode_;
    f.name = Combo1->currentText();
    f.password = txtpws->text();
    // With no level chosen (index -1) the field is not set at all, so SaveAccount can tell "not
    // chosen" from "general user".
    if (Combo2->currentIndex() >= 0) f.administrator = Combo2->currentIndex() == 0;
    f.rights = RightsString(ticks());
    // A No does not leave the method: SaveAccount is still called, with an empty mode, and its
    // result is handled below like any other.
    if (mode_ == "del" &&
        kva::MsgBox(Module1::GetWord(239), kva::vbYesNo | kva::vbQuestion, QString(), this) != kva::vbYes) {
        f.mode.clear();  // answered No: nothing is deleted
    }
    QString why;
    switch (SaveAccount(f, kva::db::connection(), &why)) {
    // The mode and the open fields stay, so another name can be typed and OK pressed again; the
    // ticks and the level are kept, but the password must be entered anew.
    case AccountResult::Duplicate:
        kva::MsgBox(Module1::GetWord(708), kva::vbOKOnly, QString(), this);
        Combo1->setEditText(QString());
        txtpws->clear();
        return;
    // Nothing is cleared, so the same entry can be tried again once the cause shown is dealt with.
    case AccountResult::Failed:
        Module1::ShowErrorBox("frmUser.cmdOK / " + mode_, QString(), why, kva::vbCritical, this);
        return;
    // Closes the fields just as a finished save does, but without the closing message. OK is then
    // off until a toolbar button opens the fields again.
    case AccountResult::Refused:
        clearNames();
        EnableFields(false, false);
        return;
    case AccountResult::Done:
        break;
    }
    clearNames();
    EnableFields(false, false);
    kva::MsgBox(Module1::GetWord(800), kva::vbOKOnly, QString(), this);
}

void frmUser::clearNames() {
    // The list goes; the typed name stays until the next toolbar button.
    const QString typed = Combo1->currentText();
    // Clearing an editable combo box empties its text too, which is why the name is taken
    // beforehand and put back after.
    Combo1->clear();
    Combo1->setEditText(typed);
}

// Accounts are written only through cmdOK_Click, so ticks and text not confirmed there are simply
// dropped.
void frmUser::cmdCancel_Click() { close(); }

} // namespace gm
