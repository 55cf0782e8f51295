#pragma once
// frmClassSetup: the older per-employee shift form. Tab 0 edits the shifts as
// the shift screen does; tab 1 keeps one calendar per card number (and the
// default calendar), sets days or, from the grid's corner, the whole
// calendar, fills rest days and copies the shown calendar to the ticked
// employees. It reads only the built-in words. It shares screens 4 and 5
// with the shift screen (the two never open together), so the toolbar
// drives whichever is open.
#include "tallyclock/windows/screens.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace tc {

class CalendarGrid;
class ShiftFieldsTab;

class frmClassSetup : public QWidget, public Screen {
    Q_OBJECT
public:
    explicit frmClassSetup(MDIMain& main, QWidget* parent = nullptr);

    // ---- Screen ----
    QWidget* widget() override { return this; }
    void selectTab(int code) override;
    ShiftControls* shift() override { return &controls_; }
    void SetToEnabled() override;
    void SetToDisabled() override;
    void LoadData() override;
    bool SaveData() override;

    QTabWidget* sstClass = nullptr;
    ShiftFieldsTab* shifts = nullptr;
    QRadioButton* opt2d = nullptr;
    QRadioButton* opt1d = nullptr;
    QPushButton* cmdHoliday = nullptr;
    QComboBox* cboCs = nullptr;
    QComboBox* cboEmployee = nullptr;
    QPushButton* cmdSelAll = nullptr;
    QPushButton* cmdCancel2 = nullptr;
    QPushButton* cmdSet = nullptr;
    QTreeWidget* lsvEmployee = nullptr;
    QProgressBar* PgbarClass = nullptr;
    CalendarGrid* FgCs = nullptr;

    void sstClass_Click();
    void cboEmployee_Click();
    void FgCs_Click(int row, int col);
    void cornerClick();
    void cmdSelAll_Click();
    void cmdCancel2_Click();
    void cmdSet_Click();

private:
    void tick(bool on);
    void fillCodes(bool holidayFirst);
    void drawCalendar();
    void restDays(int mode);
    QString calendar() const;
    int year() const;

    MDIMain& main_;
    ShiftControls controls_;
};

// Registers the per-employee shift form with the main window.
void registerClassForm();

} // namespace tc
