#pragma once
// The employee picker with its fill, colours, click and drag: the employees
// of a department filter five to a cell row, each cell "Name , ID" coloured
// by the employee's state for the selection being edited (the form's tag). A
// click toggles a free or assigned employee; a drag assigns (green legend) or
// frees (red legend) the cells it passes. What a pick writes, and how an
// employee's state is read, are the caller's: the picker recolours a cell
// only after its write succeeded.
#include "common/picker.h"
#include "common/ui/frmtgpropertybase.h"

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;

namespace kva {

struct PickTarget {
    // The state of the employee with this card number for selection `tag`.
    std::function<picker::State(const QString& tag, const QString& card)> stateOf;
    // Assigns (true) or frees the employee; false (and *error) when the write
    // did not reach exactly that employee.
    std::function<bool(const QString& tag, const QString& card, bool assign, QString* error)> write;
    // Shown when a fill or a write fails.
    std::function<void(const QString& error)> failed;
};

class frmEmployeePicker : public frmTGPropertyBase {
    Q_OBJECT
public:
    frmEmployeePicker(PickTarget target, QWidget* parent = nullptr);

    // The sort options (Frame1) at the top left, the legend (Frame2) right of
    // them: each colour with its label, the green and red ones the buttons
    // that choose what a drag does; the grid under both takes the rest of the
    // window and grows with it.
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLabel* lblalready = nullptr;
    QLabel* lblnotyet = nullptr;
    QLabel* lbldont = nullptr;
    QLineEdit* Text3 = nullptr;  // the silver sample: someone the picker cannot take

    // Fills the grid with the employees the filter finds, coloured for
    // `tag`, and shows it from its first cell, so a spot on the screen means
    // the same person whenever the picker opens. No one found (or a failed
    // query) leaves the grid empty.
    void LoadPerson(const QString& tag, const DepartmentFilter& filter) override;
    // The card number a cell holds ("" for an empty cell) and its state.
    QString cardAt(int row, int col) const;
    picker::State stateAt(int row, int col) const;

    // The gesture (press, move, release, click) the handlers drive.
    picker::Gesture gesture;

    // A move over grid cell (row, col) while the button is held, and the
    // click on the current cell; public so tests can drive them by cell.
    void moveTo(int row, int col);
    void clickCurrent();

protected:
    void MSHFlexGrid2_Click() override;
    void MSHFlexGrid2_MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y) override;

private:
    void apply(int row, int col, picker::Action a);
    void setState(int row, int col, picker::State s);
    PickTarget target_;
};

} // namespace kva
