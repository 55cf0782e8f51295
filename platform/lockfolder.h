#pragma once
// The system's lock folders, where programs that hold a serial line keep
// their lock files (devicelock.h), and what every console of the machine
// shares besides (serialadapters.h).
#include <QString>
#include <QStringList>

namespace kva {

// The folders lock files are looked for in, in order: $KVA_LOCK_DIR alone
// when it is set (a site whose lock folder is elsewhere), else the system's
// lock folders in the order Qt's serial port keeps (/var/lock first), so
// that earlier consoles look in the same place.
QStringList lockFolders();
// Where the lock file `name` lives: the first of lockFolders() that holds
// it already or may be written; empty when none may.
QString lockFilePath(const QString& name);

} // namespace kva
