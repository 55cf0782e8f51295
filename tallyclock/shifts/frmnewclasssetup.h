#pragma once
// frmNewClassSetup: the shift screen. Tab 0 (screen 4) edits the shifts
// through the toolbar; tab 1 (screen 5) shows one named calendar as a colour
// grid of this year, writes a day per click, fills rest days in one step and
// gives the calendar to employees picked from the staff. The calendar names
// are added, renamed and deleted by the toolbar (Frame4, txtClassID).
#include "tallyclock/shell/names.h"
#include "tallyclock/windows/screens.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace kva {
class frmEmployeePicker;
class frmSelectDepartment;
}

namespace tc {

class CalendarGrid;
class ShiftFieldsTab;

class frmNewClassSetup : public QWidget, public Screen {
    Q_OBJECT
public:
    explicit frmNewClassSetup(MDIMain& main, QWidget* parent = nullptr);
    ~frmNewClassSetup() override;

    // ---- Screen ----
    QWidget* widget() override { return this; }
    void selectTab(int code) override;
    ShiftControls* shift() override { return &controls_; }
    void SetToEnabled() override;
    void SetToDisabled() override;
    void LoadData() override;
    bool SaveData() override;

    QTabWidget* sstClass = nullptr;
    ShiftFieldsTab* shifts = nullptr;  // tab 0
    // tab 1
    QGroupBox* Frame2 = nullptr;
    QRadioButton* opt2d = nullptr;
    QRadioButton* opt1d = nullptr;
    QPushButton* cmdHoliday = nullptr;
    QComboBox* cboCs = nullptr;
    QComboBox* cboEmployee = nullptr;
    QPushButton* cmdSet = nullptr;
    QGroupBox* Frame3 = nullptr;
    QTreeWidget* lsvEmployee = nullptr;
    QWidget* Frame4 = nullptr;
    QLineEdit* txtClassID = nullptr;
    CalendarGrid* FgCs = nullptr;
    // The picker and department list of the last assignment (null before).
    kva::frmEmployeePicker* picker() const { return picker_; }
    kva::frmSelectDepartment* departments() const { return departments_; }

    // ---- handlers ----
    void sstClass_Click();
    void cboEmployee_Click();
    void FgCs_Click(int row, int col);
    void opt2d_Click();
    void opt1d_Click();
    void cmdHoliday_Click();
    void cmdSet_Click();
    void LoadPerson();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Form_Load();
    void fillCodes(bool holidayFirst);
    void drawCalendar();
    void restDays(int mode);
    void lockTabs();
    QString calendar() const;
    int year() const;

    MDIMain& main_;
    ShiftControls controls_;
    kva::frmEmployeePicker* picker_ = nullptr;
    kva::frmSelectDepartment* departments_ = nullptr;
    // The calendars' names as the picker reads its states by them.
    std::shared_ptr<CalendarNames> pickerNames_ = std::make_shared<CalendarNames>();
};

// Registers the shift screen with the main window.
void registerShiftScreen();

} // namespace tc
