#pragma once
// The employee window's two small dialogs:
//   frmPersonInqery  employees by department and by enable and disable date,
//                    printed as the employee list (DataReport5); stays open
//                    for a further report;
//   frmSearch        the employees whose card number, employee number or name
//                    holds a text, handed back to the employee window's list.
#include "common/ui/dateedit.h"
#include "gatemind/reports/inquirysql.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace gm::reports {

class frmPersonInqery : public QDialog {
    Q_OBJECT
public:
    explicit frmPersonInqery(QWidget* parent = nullptr);
    static void showModal(QWidget* parent);

    QCheckBox* chkDep = nullptr;
    QComboBox* cmbDep = nullptr;
    QCheckBox* chdEnableDate = nullptr;
    QComboBox* CmbEdateConut = nullptr;
    kva::DateEdit* DTPicker1 = nullptr;
    QCheckBox* chkDisableDate = nullptr;
    QComboBox* CmbDdateConut = nullptr;
    kva::DateEdit* DTPicker2 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The choices as they stand; none while a day box holds a refused entry
    // (the box has said so).
    std::optional<PersonChoice> choice();
    // Puts the inquiry into QueryEmployee and shows the employee list; false
    // (with a message naming the reason) when the list cannot be read.
    bool cmdOK_Click();
};

class frmSearch : public QDialog {
    Q_OBJECT
public:
    // refresh: fills the employee window's list from an inquiry.
    using Refresh = std::function<void(const QString& sql, const QVariantList& values)>;
    frmSearch(Refresh refresh, QWidget* parent = nullptr);
    static void showModal(Refresh refresh, QWidget* parent);

    QGroupBox* Frame1 = nullptr;
    QRadioButton* optID = nullptr;
    QRadioButton* optEmpID = nullptr;
    QRadioButton* optName = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtCondition = nullptr;
    QLabel* lblConditionCap = nullptr;  // says why the text box takes no more
    QPushButton* cmdSearch = nullptr;

    void cmdSearch_Click();

private:
    Refresh refresh_;
};

} // namespace gm::reports
