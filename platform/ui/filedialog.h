#pragma once
// The one file dialog of every program.
//
// A file dialog runs inside our process: whatever files it opens to guess a
// listed file's type or icon, it closes again, and closing any descriptor of
// the site database or its -shm drops every lock the process holds on it. So
// every open, save and folder choice goes through chooseFile(), whose dialog
// - is Qt's own, never the desktop's (which would read files the same way),
// - tells a file's icon and type from its name and kind only,
// - does not list the database or its side files, and refuses them when
//   they are typed,
// - never starts in the site folder: without a folder of its own it starts
//   in the last folder chosen for that kind of file, else in the documents
//   folder.
#include <QString>

class QWidget;

namespace kva::ui {

enum class FileAction { Open, Save, Folder };

struct FileRequest {
    FileAction action = FileAction::Open;
    // What kind of file this is ("export", "picture", ...): the last folder
    // chosen is remembered per kind.
    QString kind;
    QString title;
    // A folder, a path of a proposed file, or a bare proposed name; empty
    // for none.
    QString start;
    // Qt's filter text, "Text (*.txt);;All (*)".
    QString filter;
    // Save only: ask before an existing file is replaced (off where the
    // target is appended to).
    bool confirmOverwrite = true;
};

// The chosen path, or "" when the user cancelled. selectedFilter, when
// given, receives the filter chosen.
QString chooseFile(QWidget* parent, const FileRequest& request, QString* selectedFilter = nullptr);

// The folder a dialog of that kind starts in when it is given none.
QString startFolder(const QString& kind);

// The object name of the dialog, for tests that find it on screen.
inline constexpr const char* kFileDialogName = "kvaFileDialog";

} // namespace kva::ui
