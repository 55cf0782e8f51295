/*
 * Asks for a user name and password and passes them to CheckLogin, which decides the outcome. Both
 * the OK button and Return in the password box lead to cmdOK_Click. On acceptance the loggedIn
 * callback runs and the dialog closes; otherwise it stays open for another try. Captions are read
 * from the word table at construction and again on activation.
 */
#include "tallyclock/windows/frmlogin.h"

#include "platform/msgbox.h"
#include "platform/sitefolder.h"
#include "tallyclock/shell/login.h"
#include "tallyclock/shell/words.h"

#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tc {

// The shell is held by reference, so it must outlive the dialog.
frmLogin::frmLogin(Shell& shell, std::function<void()> loggedIn, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      shell_(shell), loggedIn_(std::move(loggedIn)) {
    setObjectName(QStringLiteral("frmLogin"));
    lblusername = new QLabel(this);
    lblusername->setObjectName(QStringLiteral("lblusername"));
    txtUserName = new QLineEdit(this);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    lblpass = new QLabel(this);
    lblpass->setObjectName(QStringLiteral("lblpass"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    lblusername->setBuddy(txtUserName);
    lblpass->setBuddy(txtPassword);
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Enter belongs to the boxes: the name box moves on, the password box logs in.
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto* grid = new QGridLayout;
    grid->addWidget(lblusername, 0, 0);
    grid->addWidget(txtUserName, 0, 1);
    grid->addWidget(lblpass, 1, 0);
    grid->addWidget(txtPassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttons);
    // Ties the dialog's size to what the layout needs, so it adapts when setCaptions brings in
    // longer words.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    connect(txtUserName, &QLineEdit::returnPressed, txtPassword, [this] { txtPassword->setFocus(); });
    connect(txtPassword, &QLineEdit::returnPressed, this, &frmLogin::cmdOK_Click);

    // Form_Load: the site folder is the current folder.
    QDir::setCurrent(kva::siteFolder());
    txtUserName->clear();
    txtPassword->clear();
    setCaptions();
}

void frmLogin::setCaptions() {
    setWindowTitle(GetWord(607));
    lblusername->setText(GetWord(601));
    lblpass->setText(GetWord(602));
    cmdOK->setText(GetWord(603));
    cmdCancel->setText(GetWord(604));
}

void frmLogin::showEvent(QShowEvent* e) {
    // Centring follows the base call and uses the frame's rectangle, so the title bar counts;
    // availableGeometry leaves out space taken by the taskbar.
    QDialog::showEvent(e);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void frmLogin::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // Captions follow the words each time the dialog becomes active again
    // (a Lang row changed meanwhile shows).
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) setCaptions();
}

void frmLogin::cmdOK_Click() {
    // These callbacks let CheckLogin empty the boxes without knowing the dialog. After clearing
    // both, the focus returns to the name box, where the next try starts.
    LoginBoxes boxes;
    boxes.clearPassword = [this] { txtPassword->clear(); };
    boxes.clearBoth = [this] {
        txtUserName->clear();
        txtPassword->clear();
        txtUserName->setFocus();
    };
    if (CheckLogin(shell_, txtUserName->text(), txtPassword->text(), failCount_, boxes) != LoginOutcome::Accepted)
        return;
    // Runs before close() so that a window it opens is already up when the dialog goes; by default
    // Qt quits once the last window has closed. An empty function is skipped.
    if (loggedIn_) loggedIn_();
    close();
}

void frmLogin::cmdCancel_Click() { kva::exitProgram(0); }

} // namespace tc
