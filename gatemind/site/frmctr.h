#pragma once
// frmCtr: the controller tree. Every Door row is a top-level node (one per
// row, keyed by its DoorNo, whatever its description), the readers of the
// multi-reader model its children. Clicking a node selects that controller
// or reader; the controller menu enables what the selected model supports.
// The menu bar's one menu is also the pop-up of a controller node; the
// reader menu is only a pop-up. A node carries its DoorNo (and a reader its
// RdsNo) as item data: the selection never goes through the node's text.
#include "gatemind/site/sitecontext.h"

#include <QDialog>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace gm::site {

class frmCtr : public QDialog {
    Q_OBJECT
public:
    // Item data of a node.
    enum Role { KindRole = 0x0100, DoorRole, ReaderRole, PictureRole, ModelRole };

    explicit frmCtr(const SiteContext& ctx, QWidget* parent = nullptr);
    // The main window's command: the tree, modal; returns when it closes.
    static void showModal(const SiteContext& ctx, QWidget* parent);

    QMenuBar* MenuBar1 = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QMenu* mnuSetCtr = nullptr;
    QMenu* mnuClear = nullptr;
    QMenu* mnuReader = nullptr;

    // A menu item (or sub-menu) by its name; nullptr when unknown.
    QAction* item(const QString& name) const;
    // A toolbar button by its key ("refresh", "setup", ...).
    QAction* toolButton(const QString& key) const;
    // The node of a controller; nullptr when the tree has none.
    QTreeWidgetItem* doorNode(const QString& doorNo) const;

    // The selected controller (TreeView1.Tag): the DoorNo of the controller
    // node clicked last; empty until one is clicked in this window.
    QString selectedDoor() const { return treeTag_; }
    // The last node clicked (in this window or an earlier one) was a reader.
    static bool readerNodeLast();

    // Adds one controller's node and, for the multi-reader model, its readers.
    void LoadCtr(const QString& doorNo, const QString& description, int model);
    // Rebuilds the tree from the Door table in door-number order; the node
    // picked stays highlighted while it is listed.
    void fillTree();
    void EnableMenus(bool enabled, int model);
    void TreeView1_NodeClick(QTreeWidgetItem* node);
    // The pop-up of the node clicked last, at a screen position.
    void popupMenu(const QPoint& globalPos);
    // How a pop-up is shown (tests choose an item instead of a mouse).
    void setMenuExec(std::function<QAction*(QMenu*, const QPoint&)> exec) { menuExec_ = std::move(exec); }

    // --- commands ---
    void mnuAdd_Click();
    void mnuDelete_Click();
    void mnuProperty_Click();
    void Toolbar1_ButtonClick(const QString& key);

private:
    void buildMenus();
    void buildToolbar();
    void SetCaptions();
    void Form_Load();
    // A command that hands a word to the command window for the selected
    // controller, after its question when it has one.
    void controllerJob(const QString& word, const QString& question);
    void resetJob(const QString& word, bool realTime);
    void readerJob(const QString& word);
    void mnuReceive_Click();
    void mnuSetBlockCardNo_Click();
    void openJob(const QString& word, const QString& doorNo);
    // A modal window opened from here has closed: the tree is read afresh.
    void afterModal();
    QStringList doorNumbers() const;

    SiteContext ctx_;
    QString treeTag_;
    std::function<QAction*(QMenu*, const QPoint&)> menuExec_;
};

} // namespace gm::site

namespace gm {

// Registers the main window's commands that open the controller tree
// (menu mnuCtr, toolbar "ctr").
void registerSiteCommands();

} // namespace gm
