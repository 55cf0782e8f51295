#pragma once
// File dialogs met the way a user meets them: find the one file dialog when
// it is up, walk it into a folder by typing the folder's path, wait until
// that folder is listed (every entry's icon and type filled in); the locks a
// dialog that opened one of the database's files would have dropped are
// counted in sitelocks.h.
#include "platform/db.h"
#include "platform/ui/filedialog.h"
#include "tests/support/modal.h"
#include "tests/support/sitelocks.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>

namespace kva::test {

// The file dialog when it is the active modal window.
inline QDialog* fileDialogUp() {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return d && d->objectName() == QLatin1String(kva::ui::kFileDialogName) ? d : nullptr;
}

// Types text into the dialog's file name box and presses Enter: a folder's
// path takes the dialog into that folder.
inline void typeIntoFileDialog(QDialog* dlg, const QString& text) {
    auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

inline QFileSystemModel* fileDialogModel(QDialog* dlg) {
    auto* view = dlg->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!view) return nullptr;
    auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model());
    return qobject_cast<QFileSystemModel*>(proxy ? proxy->sourceModel() : view->model());
}

// The names the dialog shows in the folder it is in.
inline QStringList fileDialogShown(QDialog* dlg) {
    auto* view = dlg->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    QStringList names;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r) names << view->model()->index(r, 0, root).data().toString();
    return names;
}

// True once the dialog has looked at each of names in folder: their type is
// known, so the icon provider has been asked about them. The dialog's own
// filters would hide them from the model, so they are dropped first (the
// listing itself does not change: the dialog looks at every entry).
inline bool fileDialogLookedAt(QDialog* dlg, const QString& folder, const QStringList& names) {
    QFileSystemModel* model = fileDialogModel(dlg);
    if (!model->nameFilters().isEmpty()) model->setNameFilters({});
    for (const QString& name : names) {
        const QModelIndex i = model->index(folder + QLatin1Char('/') + name);
        if (!i.isValid() || model->type(i).isEmpty()) return false;
    }
    return true;
}

// What one look into a folder through a file dialog saw.
struct FolderLook {
    bool listed = false;
    QStringList shown;
};

// When the file dialog comes up: walk it into folder, wait until it has
// looked at the database's files there, note what it shows and leave it by
// `way`.
inline void lookIntoFolderWhenUp(const QString& folder, LeaveBy way, FolderLook* look) {
    whenTrue([] { return fileDialogUp() != nullptr; }, [folder, way, look] {
        QPointer<QDialog> d(fileDialogUp());
        // A listing that never completes fails the test instead of hanging it
        // (after the suite's ceiling: a busy machine lists slowly).
        QTimer::singleShot(longEnough(), d, [d] {
            if (d && d->isVisible()) d->reject();
        });
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("KVA.db*")}, QDir::Files | QDir::Hidden | QDir::System);
        typeIntoFileDialog(d, folder);
        whenTrue([d, folder, names] { return !d || (!names.isEmpty() && fileDialogLookedAt(d, folder, names)); },
                 [d, way, look] {
            if (!d) return;
            look->listed = true;
            look->shown = fileDialogShown(d);
            if (way == LeaveBy::Cancel) {
                // Qt's dialog names its buttons by role, not cmdCancel.
                d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
            } else {
                leaveDialog(d, way);
            }
        });
    });
}

} // namespace kva::test
