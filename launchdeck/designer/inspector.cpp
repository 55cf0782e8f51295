/*
 * Builds and runs a modal window with two tabs: a table of the menu's objects and a browser of the
 * disc folder. The constructor wires everything; FillObjectList then fills the table and status
 * bar from the model, which is only read. The browser has a folder tree over one file system model
 * and two alternative file views over another, so a click in the tree has to be carried across by
 * path. Icon1Click picks the view and its layout from the popup. Renames made here go straight to
 * the disc.
 */
#include "launchdeck/designer/inspector.h"

#include "launchdeck/designer/objectrules.h"

#include <QActionGroup>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kva::launchdeck {

namespace {

// Renaming is the only change the browser makes: no item is dragged or dropped.
void keepStill(QListView* v) {
    // Static movement comes first because setMovement itself switches dragging on or off. Both
    // views share one folder model with renaming enabled, so a stray drag could otherwise move
    // files on the disc.
    v->setMovement(QListView::Static);
    v->setDragEnabled(false);
    v->setDragDropMode(QAbstractItemView::NoDragDrop);
}

} // namespace


// The model is kept by reference and must outlive the window. The table stays empty until
// FillObjectList is called.
TInspectorForm::TInspectorForm(const MenuModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("TInspectorForm"));
    setWindowTitle(QStringLiteral("物件清單"));
    resize(643, 441);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);

    ListView1 = new QTreeWidget;
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setHeaderLabels({QStringLiteral("物件"), QStringLiteral("連結與啟動"), QStringLiteral("屬性")});
    ListView1->header()->setSectionsClickable(false);
    ListView1->setColumnWidth(0, 100);
    ListView1->setColumnWidth(1, 250);
    ListView1->setColumnWidth(2, 250);
    PageControl1->addTab(ListView1, QStringLiteral("物件"));

    // The disc folder's browser.
    QString disc = model.DiscFolder;
    // The file system models report paths with forward slashes, and DiscTreeModel compares them as
    // plain text. A folder such as C:\Work\Disc must therefore become C:/Work/Disc, or nothing
    // would count as inside it.
    disc.replace(QLatin1Char('\\'), QLatin1Char('/'));
    folders_ = new QFileSystemModel(this);
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    folders_->setReadOnly(false);
    folders_->setRootPath(disc);
    tree_ = new DiscTreeModel(folders_, disc, this);
    // A second model is needed because the filter belongs to the model: the tree lists folders
    // alone, while these views list files as well. Clearing read-only is what lets a name be
    // edited.
    files_ = new QFileSystemModel(this);
    files_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    files_->setReadOnly(false);
    files_->setRootPath(disc);

    auto* splitter = new QSplitter;
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setHandleWidth(3);
    ShellTreeView1 = new QTreeView(splitter);
    ShellTreeView1->setObjectName(QStringLiteral("ShellTreeView1"));
    ShellTreeView1->setModel(tree_);
    ShellTreeView1->setHeaderHidden(true);
    // Columns 1 to 3 of a file system model hold size, type and date; only the name stays in the
    // tree.
    for (int c = 1; c < 4; ++c) ShellTreeView1->hideColumn(c);
    // The view never draws its root index, so the disc folder's parent is made the root. The disc
    // folder then appears as a node of its own, and the proxy's filter hides its neighbours.
    const QModelIndex rootParent = tree_->rootIndex().parent();
    ShellTreeView1->setRootIndex(rootParent);
    ShellTreeView1->expand(tree_->rootIndex());
    ShellTreeView1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    FileViews = new QStackedWidget(splitter);
    ShellListView1 = new QListView;
    ShellListView1->setObjectName(QStringLiteral("ShellListView1"));
    ShellListView1->setModel(files_);
    ShellListView1->setRootIndex(files_->index(disc));
    ShellListView1->setViewMode(QListView::IconMode);
    keepStill(ShellListView1);
    ShellListView1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    ShellDetails = new QTreeView;
    ShellDetails->setObjectName(QStringLiteral("ShellDetails"));
    ShellDetails->setModel(files_);
    ShellDetails->setRootIndex(files_->index(disc));
    ShellDetails->setRootIsDecorated(false);
    ShellDetails->setItemsExpandable(false);
    ShellDetails->setDragDropMode(QAbstractItemView::NoDragDrop);
    ShellTreeView1->setDragDropMode(QAbstractItemView::NoDragDrop);
    FileViews->addWidget(ShellListView1);
    FileViews->addWidget(ShellDetails);
    splitter->setSizes({145, 480});
    PageControl1->addTab(splitter, QStringLiteral("光碟資料夾"));
    // An index is valid only in the model that made it. The click is mapped from the proxy to
    // folders_, turned into a path, and looked up again in files_. Both file views are moved, so
    // changing the view later keeps the folder.
    connect(ShellTreeView1, &QTreeView::clicked, this, [this](const QModelIndex& i) {
        const QString path = folders_->filePath(tree_->mapToSource(i));
        ShellListView1->setRootIndex(files_->index(path));
        ShellDetails->setRootIndex(files_->index(path));
    });

    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    auto* group = new QActionGroup(popup);
    const auto item = [&](const char* name, const char* caption) {
        QAction* a = popup->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { Icon1Click(a); });
        return a;
    };
    Icon1 = item("Icon1", "圖示");
    List1 = item("List1", "清單");
    Report1 = item("Report1", "報告");
    SmallIcon1 = item("SmallIcon1", "小圖示");
    // Checking an action does not emit triggered, so Icon1Click is not run here; the list was
    // already put into icon mode above.
    Icon1->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(ShellListView1), static_cast<QWidget*>(ShellDetails)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(static_cast<QAbstractItemView*>(w), &QWidget::customContextMenuRequested, this,
                [popup, w](const QPoint& p) { popup->popup(w->mapToGlobal(p)); });
    }

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel;
    StatusPanel0->setFixedWidth(100);
    StatusPanel1 = new QLabel;
    status->addWidget(StatusPanel0);
    status->addWidget(StatusPanel1, 1);
    layout->addWidget(status);

    PageControl1->setCurrentIndex(0);
    FirstList = false;
}

// The table is rebuilt from nothing in the order of the model's list, so it can be called again
// after a change. Each row keeps its object's Tag as user data.
void TInspectorForm::FillObjectList() {
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
    for (const auto& o : model_.MenuData.Objects) {
        const auto cols = DescribeObjectItem(*o);
        auto* row = new QTreeWidgetItem(ListView1, {cols[0], cols[1], cols[2]});
        row->setData(0, Qt::UserRole, o->Tag);
    }
    ListView1->setUpdatesEnabled(true);
    StatusPanel0->setText(ObjectCountText(ListView1->topLevelItemCount()));
    StatusPanel1->setText(QStringLiteral(" CD-ROM Base Folder - ") + model_.DiscFolder);
}

// The mark is set here too, so a direct call leaves the popup in step with the view. The details
// view is a separate widget; the other three choices share the list and differ in mode and icon
// size.
void TInspectorForm::Icon1Click(QAction* a) {
    a->setChecked(true);
    if (a == Report1) {
        FileViews->setCurrentWidget(ShellDetails);
        return;
    }
    FileViews->setCurrentWidget(ShellListView1);
    if (a == Icon1) {
        ShellListView1->setViewMode(QListView::IconMode);
        ShellListView1->setIconSize(QSize(32, 32));
    } else if (a == SmallIcon1) {
        ShellListView1->setViewMode(QListView::IconMode);
        ShellListView1->setIconSize(QSize(16, 16));
    } else {
        // The first list view of a window lays its items out afresh.
        if (!FirstList) {
            // FirstList makes this extra round trip through both modes happen once per window.
            ShellListView1->setViewMode(QListView::ListMode);
            ShellListView1->setViewMode(QListView::IconMode);
            FirstList = true;
        }
        ShellListView1->setViewMode(QListView::ListMode);
        ShellListView1->setIconSize(QSize(16, 16));
    }
    // Changing the view mode can turn drag and drop on or off again, so the locks are put back
    // after each change.
    keepStill(ShellListView1);
}

void ShowObjectList(const MenuModel& model, QWidget* parent) {
    TInspectorForm form(model, parent);
    form.FillObjectList();
    form.exec();
}

} // namespace kva::launchdeck
