#pragma once
// The swipe-record inquiry dialogs. Each turns the operator's choices into
// an inquiry (inquirysql.h) and hands it to the inquiry runner, which shows
// the result window; none writes the database.
//   frmInquiry      door, date range, status and one person criterion, in
//                   any combination; stays open for a further inquiry;
//   frmInquiryDep   the swipes of one department; closes with its result;
//   frmInquiryDate  a date range (the date and the period inquiry, by the
//                   stored kind of inquiry), or with Tag "login" the logins
//                   from a day on; stays open;
//   frmInquiryID    one card or employee number; closes with its result.
#include "common/ui/dateedit.h"
#include "gatemind/reports/inquirysql.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace gm::reports {

// The kind of inquiry a non-period dialog has its result window lay out and
// print by: the stored kind, unless that is "Period".
QString standardMode();

class frmInquiry : public QDialog {
    Q_OBJECT
public:
    explicit frmInquiry(QWidget* parent = nullptr);
    static void showModal(QWidget* parent);

    QCheckBox* chkCtr = nullptr;
    QComboBox* cmbCtr = nullptr;
    QCheckBox* chkdate = nullptr;
    QLabel* Label1 = nullptr;
    kva::DateTimeEdit* DTPicker1 = nullptr;
    QLabel* Label2 = nullptr;
    kva::DateTimeEdit* DTPicker2 = nullptr;
    QCheckBox* chkStatus = nullptr;
    QComboBox* cmbStatus = nullptr;
    QCheckBox* chkPerson = nullptr;
    QRadioButton* OP[4] = {};  // name, card number, employee number, department ("OP0".."OP3")
    QComboBox* cmbperson = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The filters' choices as they stand; none while a date box holds a
    // refused entry (the box has said so).
    std::optional<CombinedChoice> choice();
    // Runs the inquiry; false when a message refused it.
    bool cmdOK_Click();
    // Fills the person list by the column of option i.
    void OP_Click(int i);

private:
    void enableFilters();
    void fillDoors();
};

class frmInquiryDep : public QDialog {
    Q_OBJECT
public:
    explicit frmInquiryDep(QWidget* parent = nullptr);
    static void showModal(QWidget* parent);

    QGroupBox* Frame2 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    bool cmdOK_Click();
};

class frmInquiryDate : public QDialog {
    Q_OBJECT
public:
    explicit frmInquiryDate(QWidget* parent = nullptr);
    // tag "login": the login list from a day on.
    static void showModal(QWidget* parent, const QString& tag = QString());

    QLabel* lblstart = nullptr;
    kva::DateTimeEdit* DTPicker1 = nullptr;
    QLabel* lblend = nullptr;
    kva::DateTimeEdit* DTPicker2 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    const QString& Tag() const { return tag_; }
    void setTag(const QString& tag);
    // The kind of inquiry copied from the setting when the dialog loaded.
    const QString& inquiryMode() const { return mode_; }

    void cmdOK_Click();

private:
    QString tag_;
    QString mode_;
};

class frmInquiryID : public QDialog {
    Q_OBJECT
public:
    explicit frmInquiryID(QWidget* parent = nullptr);
    static void showModal(QWidget* parent);

    QGroupBox* Frame1 = nullptr;
    QRadioButton* opID = nullptr;
    QRadioButton* opEmpID = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblname = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Fills the list by card number or by employee number.
    void fillList(bool byCard);
    // An entry was clicked: its person's name.
    void Combo1_Click();
    bool cmdOK_Click();
};

} // namespace gm::reports
