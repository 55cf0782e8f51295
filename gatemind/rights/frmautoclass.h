#pragma once
// frmAutoClass: the automatic duty schedule, the eight lines of
// AutoClass.txt in the site folder: each a start and an end time, the seven
// weekdays and the duty code. OK writes the eight lines (whole or not at
// all); a line of the file that cannot be read is shown empty and said so.
#include "common/ui/dateedit.h"
#include "gatemind/rights/rightsrules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace gm::rights {

class frmAutoClass : public QDialog {
    Q_OBJECT
public:
    explicit frmAutoClass(QWidget* parent = nullptr);
    static void showModal(QWidget* parent);

    QLabel* lblNote = nullptr;  // unreadable lines of the file
    QLabel *lblStart = nullptr, *lblEnd = nullptr, *lblDuty = nullptr;
    QLabel* lblDay[7] = {};
    QLabel* lblRow[kDutyRows] = {};
    kva::TimeEdit* dtpStart[kDutyRows] = {};
    kva::TimeEdit* dtpEnd[kDutyRows] = {};
    QCheckBox* chkWeek[kDutyRows][7] = {};
    QComboBox* cmbDuty[kDutyRows] = {};
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;

    // What the controls hold; none while a time box holds a refused entry
    // (the box has said so).
    std::optional<DutySchedule> values();
    void setValues(const DutySchedule& rows);
    // Writes the file; false (a message said why) when it stopped.
    bool cmdOK_Click();

private:
    QString path_;
};

} // namespace gm::rights
