#include "gatemind/windows/frmlogin.h"

#include "gatemind/core/login.h"
#include "gatemind/core/words.h"
#include "gatemind/link/databaserelease.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/rightsapply.h"
#include "platform/msgbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace gm {

frmLogin::frmLogin(QWidget* mainWindow, QWidget* parent, Link* link)
    : QDialog(parent ? parent : mainWindow,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mainWindow_(mainWindow) {
    setObjectName("frmLogin");
    setModal(true);
    lblusername = kit::named<QLabel>(this, "lblusername");
    lblpass = kit::named<QLabel>(this, "lblpass");
    txtUserName = kit::named<QLineEdit>(this, "txtUserName");
    txtPassword = kit::named<QLineEdit>(this, "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    const kit::OkCancelRow buttons = kit::okCancelRow(this);
    cmdOK = buttons.ok;
    cmdCancel = buttons.cancel;
    // Enter in the user-name box does nothing; only the password box answers it.
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* grid = new QGridLayout;
    grid->addWidget(lblusername, 0, 0);
    grid->addWidget(txtUserName, 0, 1);
    grid->addWidget(lblpass, 1, 0);
    grid->addWidget(txtPassword, 1, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttons.layout);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    connect(txtPassword, &QLineEdit::returnPressed, this, &frmLogin::cmdOK_Click);

    // Form_Load
    if (link) {
        LinkDatabaseRelease release(*link);
        LoginLoad(&release);
    } else {
        LoginLoad();
    }
    setWindowTitle(Module1::GetWord(153) + "94869");
    lblusername->setText(Module1::GetWord(154));
    lblpass->setText(Module1::GetWord(155));
    cmdOK->setText(Module1::GetWord(112));
    cmdCancel->setText(Module1::GetWord(113));
    Module1::InitForm(this);
    txtPassword->clear();
    txtUserName->clear();
}

void frmLogin::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (activated_) return;
    activated_ = true;
    LoginActivate();
}

void frmLogin::cmdOK_Click() {
    ActionSwitches commands(mainWindow_);
    const LoginOutcome r = CheckLogin(commands, txtUserName->text(), txtPassword->text(), retry_,
                                      kva::db::connection(), [this] { txtPassword->clear(); });
    if (r == LoginOutcome::Accepted) accept();
}

void frmLogin::cmdCancel_Click() { kva::exitProgram(0); }

} // namespace gm
