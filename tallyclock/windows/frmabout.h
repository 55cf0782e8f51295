#pragma once
// The attendance program's About box: the version, up to six lines of the
// site's about.txt and its about.jpg. Enter and Esc press the
// system-information button; only OK and the close box close the box.
#include <QDialog>
#include <QPixmap>
#include <functional>

class QLabel;
class QPushButton;

namespace tc {

// What starts the system-information tool (default: kva::startSysInfo);
// tests install their own. An empty function restores the default.
using SysInfoLauncher = std::function<void(QWidget* parent)>;
void setSysInfoLauncher(SysInfoLauncher launcher);

// "Version " major.minor.revision of the running suite.
QString aboutVersionLine();

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    QLabel* lblSoftware = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblcompany = nullptr;
    QLabel* lblphone = nullptr;    // read but not shown
    QLabel* lblmail = nullptr;
    QLabel* lblAddress = nullptr;  // read but not shown
    QLabel* lblwebsite = nullptr;
    QLabel* lblwarning = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

    bool hasPicture() const { return !Image1_.isNull(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void Form_Load();
    QPixmap Image1_;
};

} // namespace tc
