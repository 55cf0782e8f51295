#pragma once
// The site folder: what the Windows programs kept in their program folder
// (the database, traces, month folders, record files, language files,
// pictures). $KVA_HOME when set, else $XDG_DATA_HOME/kva (default
// ~/.local/share/kva); created on first use, readable by its owner only (the
// database holds account digests and door PINs). Gatemind and Tallyclock
// share it.
#include <QString>

namespace kva {

QString siteFolder();
// Creates folder and whatever folders above it are missing, each new one
// with mode 0700 (whatever the umask); folders that exist keep their mode.
// True when folder is a folder afterwards.
bool makePrivateFolder(const QString& folder);
// A path below the site folder; "\\" in the relative part becomes "/".
QString sitePath(const QString& relative);
// An operator-supplied file below the site folder, found whatever its letter
// case (each path component is matched case-insensitively). Returns the
// existing path, or sitePath(relative) when nothing matches.
QString findSiteFile(const QString& relative);
// The same lookup below any folder.
QString findFileNoCase(const QString& folder, const QString& relative);
// True when relative stays inside the folder it is joined to (no "..", not absolute).
bool isSafeRelativePath(const QString& relative);

// The folder's permission bits (as 0755) when they let users other than its
// owner list or enter it (a read or search bit of group or others); 0 when
// they do not, or the folder cannot be examined.
int openToOthers(const QString& folder);

// The site database file (KVA.db).
QString databaseFile();

} // namespace kva
