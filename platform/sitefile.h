#pragma once
// Files the programs write into the site folder (record files, traces, error
// logs, the duty schedule) hold every swipe's card and time, frames and
// schedules: they are their owner's only, as the database is, whatever the
// umask and whatever the mode of a site folder that already existed.
//
// The database's own files are never opened here: SQLite's locks are POSIX
// record locks, which a process loses on all of a file as soon as it closes
// any descriptor of that file, and the other program would then take the
// database for its own and remove the write-ahead log it still uses.
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kva {

// The file names the database engine owns beside the database (its own name
// and that name with -wal, -shm and -journal), for the database this process
// opens and for the site folder's KVA.db.
QStringList databaseFileNames();

// True when path names the site database or one of its side files (-wal,
// -shm, -journal): by the file it leads to (symbolic links, hard links),
// or by its name in the database's folder in any letter case (files an
// operator drops in are found whatever their case), also when nothing is
// there yet. Only stat(2): nothing is opened.
bool isDatabaseFile(const QString& path);

// The reason a file to be read (an import's source) is not opened: empty
// unless isDatabaseFile(path). Reading the database as a file would end the
// engine's locks as surely as writing it.
QString databaseFileRefusal(const QString& path);

// Opens file (its fileName()) for writing as a site file: mode holds
// WriteOnly or ReadWrite, with Append, Truncate, Text or Unbuffered as
// QFile takes them. A missing file is created with mode 0600; an existing
// regular file of this user loses every bit for other users (its content
// stays). Folders above it that are missing are made 0700. Refuses the
// database's files. False with the reason (without the path) in *error; the
// file is then not open.
bool openSiteFile(QFile& file, QIODevice::OpenMode mode, QString* error = nullptr);
// The same as a descriptor: flags are open(2)'s (the access mode, O_APPEND,
// O_TRUNC, O_CLOEXEC); *created tells whether this call made the file. -1
// with the reason in *error; the caller closes what it gets.
int openSiteDescriptor(const QString& path, int flags, bool* created, QString* error = nullptr);
// open(2) of path, making it with `mode` (less the umask) when missing;
// *made tells whether this call made it. -1 with the reason in *error when
// it fails. Checks nothing of the database: the callers above make their
// checks first.
//
// The open never waits: a named pipe with no reader, or a device waiting
// for its line, would hold the caller for ever, so the file is opened with
// O_NONBLOCK. A named pipe or a socket is then refused, with a reader or
// without: what went into it cannot be taken back, and a reader that stops
// reading holds every write. A regular file is handed back blocking as
// usual; a device (/dev/null, /dev/full, a terminal) stays non-blocking, so
// a write to it fails rather than waits.
int openOrMake(const QString& path, int flags, int mode, bool* made, QString* error);

// Puts a site file on disk: its bytes and its name in its folder, so that a
// power failure keeps both (a file made, or made again, since the folder was
// last put on disk is otherwise lost whole). Refuses the database's files,
// which their engine syncs. False with the reason (path included) in *error.
bool syncSiteFile(const QString& path, QString* error = nullptr);
// Tests watch the syncs: `watcher` is called with the path after each one
// that succeeded, on the thread that made it. An empty function stops it.
void setSyncWatcher(std::function<void(const QString& path)> watcher);

// For a file written by replacing it (QSaveFile): the mode a new file gets.
inline constexpr QFileDevice::Permissions kSiteFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace kva
