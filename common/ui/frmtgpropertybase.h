#pragma once
// The employee picker that both programs share: a grid of employees
// (MSHFlexGrid2) in which each program colours what is assigned and what is
// not, two legend buttons that choose what a drag does, the sort options and
// the department filter. The handlers here are common to both; each program
// adds its own fill (LoadPerson), colours, click and drag.
//
// Positions follow the forms runtime's units where the handlers are defined
// by them: a pointer's band is its y in 255-twip bands (17 pixels), a column
// is 3000 twips (200 pixels) wide.
#include "common/departmentfilter.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace kva {

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kBandPixels = 255 / kTwipsPerPixel;
inline constexpr int kPickerColumnPixels = 3000 / kTwipsPerPixel;

class frmTGPropertyBase : public QDialog {
    Q_OBJECT
public:
    explicit frmTGPropertyBase(QWidget* parent = nullptr);

    QTableWidget* MSHFlexGrid2 = nullptr;
    QPushButton* cmdAlready = nullptr;   // green legend: a drag assigns
    QPushButton* cmdNotyet = nullptr;    // red legend: a drag frees
    QRadioButton* OpbyID = nullptr;      // sort by card number
    QRadioButton* Opbyname = nullptr;    // sort by name
    QComboBox* CmbDep = nullptr;         // invisible; carries the department filter
    QPushButton* cmdDepartment = nullptr;  // opens the department check-list

    // The form's tag: the key of the selection being edited.
    QString tag() const { return tag_; }
    void setTag(const QString& tag) { tag_ = tag; }
    // CmbDep's tag: the filter the department check-list answered last.
    const DepartmentFilter& departmentFilter() const { return depTag_; }
    void setDepartmentFilter(const DepartmentFilter& f) { depTag_ = f; }

    // The program's fill: the employees of the filter, ordered as the sort
    // options say (orderColumn), coloured for the selection `tag`.
    virtual void LoadPerson(const QString& tag, const DepartmentFilter& filter) = 0;
    // "ID" while OpbyID is chosen, else "Name".
    QString orderColumn() const;

    // --- the shared handlers ---
    void cmdAlready_Click();
    void cmdNotyet_Click();
    void Form_Activate();
    void MSHFlexGrid2_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MSHFlexGrid2_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MSHFlexGrid2_Scroll();
    void OpbyID_MouseDown();
    void Opbyname_MouseDown();

    // The drag state.
    bool DragActive = false;
    int DragStartRow = 0;
    int DragStartBand = 0;
    bool SelectMode = true;
    bool Dragged = false;

    // The legend colours.
    static QColor assignedColour();
    static QColor freeColour();

protected:
    // The program's click and drag (a move while a button is held).
    virtual void MSHFlexGrid2_Click() {}
    virtual void MSHFlexGrid2_MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y) {}
    // The department button.
    virtual void openDepartments() {}

    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;

private:
    QString tag_;
    DepartmentFilter depTag_;
};

} // namespace kva
