#pragma once
// The schedule of the daily clock adjustment ("Automatic Adjust Time"):
// every N days, on chosen weekdays every N weeks, or monthly on a day of the
// month or on a weekday of a week of the month, at a time of day. Works on
// the console's settings object and the settings store only; talks to no
// controller. The scheduler reads the new values at its next tick.
#include "common/ui/dateedit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace gm {

class ConsoleSettings;
class UpDown;

class frmAdjustTime : public QDialog {
    Q_OBJECT
public:
    // settings: the console's settings object unless a test passes its own.
    explicit frmAdjustTime(QWidget* parent = nullptr, ConsoleSettings* settings = nullptr);

    // The menu command (mnuAutoAdjustTime): shows the dialog modally; true
    // when OK stored a schedule.
    static bool showModal(QWidget* parent = nullptr, ConsoleSettings* settings = nullptr);

    QLabel* lblatSchedual = nullptr;
    QComboBox* cmbSchedual = nullptr;
    QLabel* lblstarttime = nullptr;
    kva::TimeEdit* DTPicker1 = nullptr;
    QGroupBox* frame1 = nullptr;
    QLabel* lblevery = nullptr;
    QLineEdit* txtnum = nullptr;
    UpDown* UpDown1 = nullptr;
    QLabel* lblday = nullptr;
    QCheckBox* chkWeek[7] = {};
    QRadioButton* opmday = nullptr;
    QLineEdit* txtday = nullptr;
    UpDown* UpDown2 = nullptr;
    QLabel* lbldate = nullptr;
    QRadioButton* Opmweek = nullptr;
    QComboBox* cmbmonth = nullptr;
    QComboBox* cmbmonweek = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void LoadCaptions();
    void ShowKindFields(bool showCount, bool showWeekdays);
    // The kind rule: the fields of the chosen schedule kind.
    void cmbSchedual_Click();
    // Checks the fields the chosen kind uses, then sets and stores the
    // schedule and closes. False (with a message, nothing stored) when a
    // field is out of range.
    bool cmdOK_Click();
    void cmdCancel_Click();

private:
    void Form_Load();
    ConsoleSettings& s_;
};

} // namespace gm
