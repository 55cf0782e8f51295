/*
 * Builds and runs the file dialog, and remembers per program and kind of file where the user last
 * chose something. chooseFile() splits the proposed start into a folder and a name, replaces an
 * unusable folder through startFolder(), runs a FileDialog and stores the chosen folder, which the
 * next startFolder() call for that kind reads back. The dialog gets its icons from NameOnlyIcons
 * and its listing through HideDatabaseFiles, and its accept() also tests names that were typed
 * rather than picked.
 */
#include "platform/ui/filedialog.h"

#include "platform/sitefile.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QStandardPaths>

namespace kva::ui {
namespace {

// The last folder of each kind of file, per program.
const QString kSection = QStringLiteral("FileDialogs");

QString settingsApplication() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("KVA") : name;
}

QString kindKey(const QString& kind) { return kind.isEmpty() ? QStringLiteral("Files") : kind; }

// Resolves links, so two spellings of one folder compare equal. canonicalFilePath() is empty for a
// path that does not exist; the cleaned absolute path then stands in, so missing paths do not all
// compare equal as "".
QString realPath(const QString& path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : real;
}

bool isSiteFolder(const QString& folder) { return realPath(folder) == realPath(siteFolder()); }

// A remembered folder may have been deleted or unmounted since, hence the isDir() test.
bool usableStart(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() && !isSiteFolder(folder);
}

// Icons and type names from the name and the kind of entry alone. Qt's own
// provider asks the MIME database, which reads a file's first bytes.
class NameOnlyIcons : public QFileIconProvider {
public:
    // Declaring the QFileInfo overload below hides the base class's icon(IconType), so it is
    // overridden here to keep icon(Drive) callable.
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        // Tested before isDir(), because a root is a directory too.
        if (info.isRoot()) return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return QStringLiteral("Drive");
        if (info.isDir()) return QStringLiteral("Folder");
        // suffix() is the part after the last dot: "a.tar.gz" gives "GZ File".
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
    }
};

// Leaves the database's files out of every listing.
class HideDatabaseFiles : public QSortFilterProxyModel {
public:
    explicit HideDatabaseFiles(QObject* parent) : QSortFilterProxyModel(parent), names_(databaseFileNames()) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        // Asks for the file name role, since the display text need not be the full name on disk.
        const QString name = sourceModel()->index(row, 0, parent).data(QFileSystemModel::FileNameRole).toString();
        return !names_.contains(name, Qt::CaseInsensitive);
    }

private:
    QStringList names_;
};

class FileDialog : public QFileDialog {
public:
    FileDialog(QWidget* parent, const FileRequest& r) : QFileDialog(parent, r.title), action_(r.action) {
        setObjectName(QLatin1String(kFileDialogName));
        // The icon provider and the proxy model set below work only in Qt's own dialog.
        setOption(DontUseNativeDialog, true);
        setOption(DontUseCustomDirectoryIcons, true);
        // The dialog does not take ownership of the provider, so it lives as a member.
        setIconProvider(&icons_);
        setProxyModel(new HideDatabaseFiles(this));
        switch (r.action) {
        case FileAction::Open:
            setAcceptMode(AcceptOpen);
            setFileMode(ExistingFile);
            break;
        case FileAction::Save:
            setAcceptMode(AcceptSave);
            setFileMode(AnyFile);
            setOption(DontConfirmOverwrite, !r.confirmOverwrite);
            break;
        case FileAction::Folder:
            setAcceptMode(AcceptOpen);
            setFileMode(Directory);
            setOption(ShowDirsOnly, true);
            break;
        }
        if (!r.filter.isEmpty() && r.action != FileAction::Folder) setNameFilter(r.filter);
    }

    void accept() override {
        const QStringList files = selectedFiles();
        if (action_ != FileAction::Folder && !files.isEmpty()) {
            const QString refusal = databaseFileRefusal(files.first());
            // Returning without the base accept() keeps the dialog open for another choice.
            // Testing first also puts the refusal ahead of the base class's overwrite question.
            if (!refusal.isEmpty()) {
                MsgBox(refusal, vbExclamation, windowTitle(), this);
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    FileAction action_;
    NameOnlyIcons icons_;
};

} // namespace

// Tries the remembered folder, then the documents folder, testing each with usableStart(); the
// home folder is the last resort and is returned untested.
QString startFolder(const QString& kind) {
    const QString last = GetSetting(settingsApplication(), kSection, kindKey(kind));
    if (usableStart(last)) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (usableStart(documents)) return documents;
    return QDir::homePath();
}

QString chooseFile(QWidget* parent, const FileRequest& request, QString* selectedFilter) {
    // Where to start: the caller's folder unless it is the site folder (or
    // missing); a proposed name is kept whatever folder it lands in.
    QString folder, name;
    const QString start = request.start.trimmed();
    if (!start.isEmpty()) {
        const QFileInfo fi(start);
        // Without a slash it is a name, even if a folder is called that: "list.txt" gives only a
        // name, while "/data/out/list.txt" gives folder "/data/out" and name "list.txt", unless
        // that path is itself a folder.
        if (!start.contains(QLatin1Char('/'))) name = start;
        else if (fi.isDir()) folder = start;
        else {
            folder = fi.absolutePath();
            name = fi.fileName();
        }
    }
    if (!usableStart(folder)) folder = startFolder(request.kind);

    FileDialog dlg(parent, request);
    dlg.setDirectory(folder);
    if (!name.isEmpty() && request.action != FileAction::Folder) dlg.selectFile(name);
    // A cancelled dialog leaves selectedFilter and the remembered folder untouched.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    const QString path = dlg.selectedFiles().first();
    if (selectedFilter) *selectedFilter = dlg.selectedNameFilter();
    const QString chosenFolder = request.action == FileAction::Folder ? path : QFileInfo(path).absolutePath();
    // Stored without a test, because startFolder() checks the folder whenever it reads it back.
    SaveSetting(settingsApplication(), kSection, kindKey(request.kind), chosenFolder);
    return path;
}

} // namespace kva::ui
