#pragma once
// frmElevatorSet: the floor-group editor. A floor group is a named choice of
// floors 1..96 and time boxes 1..8; the list shows every group, the boxes
// the group picked last. Add and Edit open the boxes and the name; Save
// stores the group (a new one under the lowest free number) and Cancel
// shows the stored group again. While a group is edited the list does not
// answer, so Save writes what the operator edited to the group edited. A
// write that fails is shown and the editor stays in editing. The window
// never talks to a controller itself: a deleted group that elevator
// controllers still hold for persons is a change of their rights, offered
// as such.
#include "gatemind/windows/windowcontext.h"

#include <QDialog>
#include <QList>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace gm::site {

class frmElevatorSet : public QDialog {
    Q_OBJECT
public:
    explicit frmElevatorSet(const WindowContext& ctx, QWidget* parent = nullptr);
    static void showModal(const WindowContext& ctx, QWidget* parent);

    QLineEdit *txtID = nullptr, *txtName = nullptr;
    QTableWidget* MSHFlexGrid1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QList<QPushButton*> chkFloor;  // boxes 1..104 at 0..103
    QPushButton *cmdAdd = nullptr, *cmdEdit = nullptr, *cmdDelete = nullptr, *cmdSave = nullptr,
                *cmdCancel = nullptr;

    // Shows a group in the boxes (a group not stored leaves them) and reads the list again.
    void LoadData(const QString& id);
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdSave_Click();
    void cmdDelete_Click();
    void cmdCancel_Click();
    void MSHFlexGrid1_Click(int row);

    QString mode() const { return mode_; }
    bool editing() const;

private:
    // Reads the list again and highlights the group in the ID box.
    void refreshList();
    // Shows list row `row` (none when there is no such row) in the boxes.
    void showRow(int row);
    void browse();
    void setEditing(bool on);

    WindowContext ctx_;
    QString mode_;    // "Add" or "Edit", "" before either
    QString editId_;  // the ID box's text when Edit was pressed
};

} // namespace gm::site
