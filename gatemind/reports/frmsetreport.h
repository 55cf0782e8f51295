#pragma once
// frmSetReport: the report options — the swipe reports' title (and its
// text), print date and page number, and the swipe list's six optional
// columns. OK stores all ten through the settings owner; Cancel changes
// nothing.
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace gm {
class ConsoleSettings;
}

namespace gm::reports {

class frmSetReport : public QDialog {
    Q_OBJECT
public:
    explicit frmSetReport(ConsoleSettings& settings, QWidget* parent = nullptr);
    static void showModal(ConsoleSettings& settings, QWidget* parent);

    QGroupBox* Frame1 = nullptr;
    QCheckBox* chkTitle = nullptr;
    QLineEdit* txtTitle = nullptr;
    QCheckBox* chkPdate = nullptr;
    QCheckBox* chkpage = nullptr;
    QGroupBox* Frame2 = nullptr;
    QCheckBox* chkname = nullptr;
    QCheckBox* chkID = nullptr;
    QCheckBox* chkAccess = nullptr;
    QCheckBox* chkEID = nullptr;
    QCheckBox* chkCtr = nullptr;
    QCheckBox* chkdate = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdOK_Click();

private:
    ConsoleSettings& settings_;
};

} // namespace gm::reports
