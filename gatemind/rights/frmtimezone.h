#pragma once
// frmTimeZone: the time-zone editor (table TimeZone). One zone at a time,
// chosen or typed in Combo1: eight periods, each a start and an end time,
// the seven weekdays and, for the card open-door-mode zones, the open-door
// mode. ShowTZ puts it in its mode before it is shown: 0 access time zones,
// 1 card open-door-mode zones (wider, with the mode column), 2 free-access
// periods. Its Tag names the zone it shows first. Save stores the shown
// zone and stays; OK stores it and closes; after each change of the table
// the caller's zonesChanged runs (the property sheet's LoadTz).
#include "common/ui/dateedit.h"
#include "gatemind/rights/rightsrules.h"

#include <QDialog>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolBar;

namespace gm::rights {

class frmTimeZone : public QDialog {
    Q_OBJECT
public:
    explicit frmTimeZone(QWidget* parent = nullptr);

    // The menu's and the property sheet's way in: the editor in a mode, on
    // a code ("" none), modal. zonesChanged runs after every stored change.
    static void showModal(int mode, const QString& code, QWidget* parent,
                          std::function<void()> zonesChanged = {});

    void ShowTZ(qint16& Mode);
    int mode() const { return mode_; }
    // The zone shown first; set after ShowTZ, before the editor shows.
    QString Tag() const { return tag_; }
    void setTag(const QString& code);
    void setZonesChanged(std::function<void()> f) { zonesChanged_ = std::move(f); }

    QToolBar* Toolbar1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel *lblStart = nullptr, *lblEnd = nullptr, *lblMode = nullptr;
    QLabel* lblDay[7] = {};
    QLabel* lblSlot[kZoneSlots] = {};
    kva::TimeEdit* dtpStart[kZoneSlots] = {};
    kva::TimeEdit* dtpEnd[kZoneSlots] = {};
    QCheckBox* chkWeek[kZoneSlots][7] = {};
    QComboBox* cmbMode[kZoneSlots] = {};
    QPushButton *cmdSave = nullptr, *cmdOK = nullptr, *cmdCancel = nullptr;

    QAction* toolButton(const QString& key) const;  // "add", "del"

    // What the controls hold (none while a time box holds a refused entry;
    // the box has said so), and putting a zone in.
    std::optional<TimeZoneRow> values();
    void setValues(const TimeZoneRow& zone);
    // Shows the stored zone of a code; a code without a row leaves the
    // periods empty (it is made when stored).
    void showZone(const QString& code);
    bool adding() const { return adding_; }
    bool dirty() const { return dirty_; }

    // --- handlers ---
    void Toolbar1_ButtonClick(const QString& key);
    // Stores the shown zone; false when it stopped (a message said why).
    bool cmdSave_Click();
    bool cmdOK_Click();
    void cmdCancel_Click();

private:
    void Form_Load();
    void SetCaptions();
    void fillCodes();
    void markDirty();
    // A choice in Combo1: the zone of that code, after asking to store
    // unsaved changes of the zone shown.
    void codeChosen(const QString& code);

    int mode_ = 0;
    QString tag_;
    QString shown_;  // the code whose zone the controls hold
    bool adding_ = false;
    bool dirty_ = false;
    bool loading_ = false;
    std::function<void()> zonesChanged_;
};

} // namespace gm::rights
