#pragma once
// frmEmpEdit: one employee's card, number, name, department, PIN, photo,
// dates and rights group, opened by the employee window to add ("" card)
// or to edit an employee. OK checks and stores it in one transaction; a
// save that cannot be made says why and keeps the editor open.
#include "common/ui/dateedit.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/personnel/employeerecord.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace gm::personnel {

class frmEmpEdit : public QDialog {
    Q_OBJECT
public:
    explicit frmEmpEdit(const QString& id, QWidget* parent = nullptr);

    QLineEdit *txtID = nullptr, *txtEmpID = nullptr, *txtName = nullptr, *txtPassword = nullptr,
              *txtPhoto = nullptr;
    QComboBox* cboDepartment = nullptr;
    QComboBox* cboGroup = nullptr;  // item data: the group number ("" none)
    kva::DateEdit *dtpStart = nullptr, *dtpEnable = nullptr, *dtpDisable = nullptr;
    QPushButton* cmdPhoto = nullptr;
    QLabel* imgPhoto = nullptr;
    QLabel* lblGroups = nullptr;  // shown for a card met in more than one group
    QLabel* lblDates = nullptr;   // shown for a stored date that names no day
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;

    // What the fields hold; none while a date box holds a refused entry (the
    // box has said so).
    std::optional<EmployeeValues> values();
    void setValues(const EmployeeValues& v);
    bool adding() const { return originalId_.isEmpty(); }
    // The card the employee had when the editor opened.
    const QString& originalId() const { return originalId_; }
    // What the stored change did to the card's rights at the doors.
    const cardrights::Change& rightsChange() const { return change_; }

    // Stores; false when it stopped (a message said why).
    bool cmdOK_Click();
    void cmdPhoto_Click();

private:
    void showPhoto();
    QString originalId_;
    // Stored dates that name no day, kept by a save that leaves their box empty.
    QString enableUnread_, disableUnread_;
    cardrights::Change change_;
};

} // namespace gm::personnel
