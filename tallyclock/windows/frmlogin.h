#pragma once
// The attendance program's login dialog: user name, password, OK and Cancel.
// Only an administrator gets in; the fourth failure or Cancel ends the
// program, and so does closing it, as no other window is open then.
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tc {

struct Shell;

class frmLogin : public QDialog {
    Q_OBJECT
public:
    // loggedIn runs after a successful login (the defaults seeded), before
    // the dialog closes.
    frmLogin(Shell& shell, std::function<void()> loggedIn, QWidget* parent = nullptr);

    QLabel* lblusername = nullptr;
    QLineEdit* txtUserName = nullptr;
    QLabel* lblpass = nullptr;
    QLineEdit* txtPassword = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Failed tries so far.
    int failCount() const { return failCount_; }

public Q_SLOTS:
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void setCaptions();

    Shell& shell_;
    std::function<void()> loggedIn_;
    int failCount_ = 0;
};

} // namespace tc
