#pragma once
// The console's About box: title, the edition code that the companion files
// in the program and site folders decide, the version and the publisher lines.
#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;

namespace gm {

// "RMW-ADV-E-ORB " / "RMW-ADV-T-ORB " / "RMK-ADV-T-ORB " (each with its blank).
QString editionCode(bool attendanceProgramPresent, bool languageIniPresent);
// The edition code, " v", major.minor.revision and "-59".
QString versionLine(const QString& edition, int major, int minor, int revision);
// The suite's version as major, minor, revision (missing parts 0).
void programVersion(int* major, int* minor, int* revision);

class frmAbout : public QDialog {
    Q_OBJECT
public:
    // programFolder: where the attendance program is looked for (default: the
    // folder of the running program).
    explicit frmAbout(QWidget* parent = nullptr, const QString& programFolder = QString());

    QLabel* lblSoftware = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblcompany = nullptr;
    QLabel* lblAddress = nullptr;
    QLabel* lblphone = nullptr;
    QLabel* lblwebsite = nullptr;
    QLabel* lblmail = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblwarning = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

    bool hasFacePicture() const { return !face_.isNull(); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void Form_Load(const QString& programFolder);
    QPixmap face_;
};

} // namespace gm
