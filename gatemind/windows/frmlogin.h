#pragma once
// The login dialog: user name, password, OK and Cancel. It compacts the
// database when that was requested (on load), runs the login-time schema
// upgrade (on its first activation) and checks the account on OK; the
// fourth refusal or Cancel ends the program. Closing it through its frame
// only closes it.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace gm {

class Link;

class frmLogin : public QDialog {
    Q_OBJECT
public:
    // mainWindow: the window whose menus a login opens (actions found by name);
    // link: the controller link, which lets go of the database while the
    // load compacts it.
    explicit frmLogin(QWidget* mainWindow, QWidget* parent = nullptr, Link* link = nullptr);

    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLabel* lblusername = nullptr;
    QLabel* lblpass = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Refusals so far in this dialog.
    int retry() const { return retry_; }

public Q_SLOTS:
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QWidget* mainWindow_;
    int retry_ = 0;
    bool activated_ = false;
};

} // namespace gm
