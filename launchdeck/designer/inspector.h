#pragma once
// The object list: a read-only table of every object with its kind, link
// and main property, and a browser of the disc folder where folders and
// files can be renamed (all but the disc folder itself). It changes nothing
// in the menu.
#include "launchdeck/designer/objectrules.h"

#include <QDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

class QAction;
class QLabel;
class QListView;
class QStackedWidget;
class QTabWidget;
class QTreeView;
class QTreeWidget;

namespace kva::launchdeck {

// The folder tree shows the disc folder as its one root node, named by its
// last part; the root's name cannot be edited.
class DiscTreeModel : public QSortFilterProxyModel {
public:
    DiscTreeModel(QFileSystemModel* source, QString disc, QObject* parent)
        : QSortFilterProxyModel(parent), fs_(source), disc_(std::move(disc)) {
        setSourceModel(source);
    }
    QModelIndex rootIndex() const { return mapFromSource(fs_->index(disc_)); }

    QVariant data(const QModelIndex& index, int role) const override {
        if (index.isValid() && index == rootIndex() && (role == Qt::DisplayRole || role == Qt::EditRole) && index.column() == 0)
            return DiscRootName(disc_);
        return QSortFilterProxyModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
        if (index.isValid() && index.sibling(index.row(), 0) == rootIndex()) f &= ~Qt::ItemIsEditable;
        return f;
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const QModelIndex i = fs_->index(row, 0, parent);
        const QString path = fs_->filePath(i);
        // Above the disc folder only the way down to it shows.
        if (!isInside(path)) return disc_.startsWith(path == QStringLiteral("/") ? path : path + QLatin1Char('/'));
        return true;
    }

private:
    bool isInside(const QString& path) const { return path == disc_ || path.startsWith(disc_ + QLatin1Char('/')); }
    QFileSystemModel* fs_;
    QString disc_;
};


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
