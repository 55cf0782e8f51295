#pragma once
// frmTimeGroup: the access-group editor. The group list (lsvTgGroup) on the
// left; for the chosen group its description, its right at every door
// (allowed, any time, which of the door's eight time-zone periods and, at an
// elevator door, which of the site's floor groups) and its members
// (lsvEmployee, with tick boxes). Groups themselves are added
// by the main window's "Add Access Group"; here they are edited, printed,
// deleted and uploaded. Save stores the description and the rights in one
// transaction; the member picker and "remove" store the members.
#include "gatemind/core/jobpicks.h"
#include "gatemind/rights/rightsrules.h"
#include "gatemind/windows/windowcontext.h"

#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace gm::rights {

class frmTimeGroup : public QDialog {
    Q_OBJECT
public:
    explicit frmTimeGroup(const WindowContext& ctx, QWidget* parent = nullptr);
    static void showModal(const WindowContext& ctx, QWidget* parent);

    QMenuBar* MenuBar1 = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QTreeWidget* lsvTgGroup = nullptr;   // item data: the group number
    QLabel* lblDescription = nullptr;
    QLineEdit* txtDescription = nullptr;
    QTableWidget* grdRights = nullptr;   // one row per door
    QLabel* lblMembers = nullptr;
    QTreeWidget* lsvEmployee = nullptr;  // text: card; sub-items name, number, department, PIN (masked)
    QPushButton* cmdOK = nullptr;        // stores the shown group and closes
    QPushButton* cmdCancel = nullptr;    // closes; unsaved changes are dropped

    // A menu item by its name ("mnuEncodeAll", "mnuSave", ...).
    QAction* item(const QString& name) const;

    // The chosen group ("" none).
    QString selectedGroup() const { return group_; }
    // Shows a group, after asking to store unsaved changes of the one shown;
    // false when the operator kept the one shown.
    bool selectGroup(const QString& tgNo);
    void fillGroups();
    // The rights of the shown group as the grid holds them.
    QList<DoorRight> rights() const;
    void setRight(const QString& doorNo, int column, bool on);
    static constexpr int kColLegal = 2, kColLimits = 3, kColTime1 = 4, kColFloorGroup = kColTime1 + kZoneSlots;
    // The floor-group choice of an elevator door's row (item data: the
    // Elevator row's ID, "" none); nullptr at any other door.
    QComboBox* floorGroupBox(const QString& doorNo) const;
    bool dirty() const { return dirty_; }

    // --- commands ---
    bool mnuSave_Click();
    void mnuDelete_Click();
    void mnuPickMembers_Click();
    void mnuRemoveMembers_Click();
    void mnuEncodeSelect_Click();  // the ticked members
    void mnuEncode_Click();        // the member at the cursor
    void mnuEncodeAll_Click();     // the whole group ("EncodeTG")
    void mnuUploadElevator_Click();
    void mnuBlockID_Click();
    void mnuReEncode_Click();      // every card again, to the last picked controllers
    void mnuPrint_Click();

private:
    void buildMenus();
    void SetCaptions();
    void showGroup(const QString& tgNo);
    void fillMembers();
    QList<Module1::PickedCard> tickedMembers() const;
    // The uploads that bring the controllers in step after a change.
    UploadOffer groupUpload() const;
    UploadOffer tickedUpload(const QStringList& cards) const;
    bool needGroup();

    WindowContext ctx_;
    QString group_;
    bool dirty_ = false;
    bool loading_ = false;
};

} // namespace gm::rights
