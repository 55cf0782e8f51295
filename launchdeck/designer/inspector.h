#pragma once
// The object list: a read-only table of every object with its kind, link
// and main property, and a browser of the disc folder where folders and
// files can be renamed (all but the disc folder itself). It changes nothing
// in the menu.
#include "launchdeck/model/menu.h"

#include <QDialog>

class QAction;
class QFileSystemModel;
class QLabel;
class QListView;
class QStackedWidget;
class QTabWidget;
class QTreeView;
class QTreeWidget;

namespace kva::launchdeck {

class DiscTreeModel;

class TInspectorForm : public QDialog {
    Q_OBJECT
public:
    TInspectorForm(const MenuModel& model, QWidget* parent = nullptr);
    QTabWidget* PageControl1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QTreeView* ShellTreeView1 = nullptr;
    QListView* ShellListView1 = nullptr;
    QTreeView* ShellDetails = nullptr; // the list's details view
    QStackedWidget* FileViews = nullptr;
    QAction *Icon1, *List1, *Report1, *SmallIcon1;
    bool FirstList = false;
    QFileSystemModel* folders() const { return folders_; }
    QFileSystemModel* files() const { return files_; }
    DiscTreeModel* tree() const { return tree_; }

    void FillObjectList();
    void Icon1Click(QAction* item);

private:
    const MenuModel& model_;
    QFileSystemModel* folders_ = nullptr;
    QFileSystemModel* files_ = nullptr;
    DiscTreeModel* tree_ = nullptr;
};

void ShowObjectList(const MenuModel& model, QWidget* parent = nullptr);

} // namespace kva::launchdeck
