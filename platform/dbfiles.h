#pragma once
// The site database and its side files as paths a user may pick or type.
//
// SQLite's locks are POSIX record locks: when this process closes any
// descriptor of the database file or its -shm, it loses every lock it holds
// on that file, and writing over either corrupts the site. So nothing but the
// database engine may open them: every export, import and file dialog asks
// here first.
#include <QString>
#include <QStringList>

namespace kva {

// The file names the database engine owns beside the database (its own name
// and that name with -wal, -shm and -journal), for the database this process
// opens and for the site folder's KVA.db.
QStringList databaseFileNames();

// True when path (absolute or relative to the working folder, through any
// symbolic link or hard link, in any letter case of its name) is the
// database or one of its side files.
bool isDatabaseFile(const QString& path);

// The error to show for such a path ("" when the path is another file).
QString databaseFileRefusal(const QString& path);

} // namespace kva
