#pragma once
// What this machine knows of its USB serial adapters beyond what is plugged
// in at this moment, shared by every console of every user on it.
//
// Adapters of one batch of clones share their serial number; then only the
// hub port an adapter is plugged into tells it from its twin. An adapter of
// a line's serial number found in another port than the line's record names
// is the line's own adapter moved only where nothing says that a twin of
// that serial number exists: it may be another site's adapter, plugged back
// in under the node the line's adapter had. What says so: a twin plugged in
// beside it now (DeviceId::twinned), two of that serial number seen plugged
// in at once before (whoever looked: deviceAt notes it), or another line
// (another console's, or another COM port's) recorded on one of that
// serial number in another port.
//
// The record is a file of the lock folder, "kva-serial-adapters" (in the
// first of lockFolders() that holds it or may be written; those of the
// other lock folders are read too), open to every user as the lock files
// are, read and changed under flock(2). It holds the serial numbers seen on
// two adapters at once and the adapter each console's line is recorded on,
// at most a few hundred entries (the oldest go first). A boot empties the
// lock folder where it is a tmpfs (/run/lock): a console keeps in its own
// record of its line's adapter that a twin of it exists, and puts that back
// here when it looks. What a console's own records hold counts in its
// judgement whether or not this file can be read or written (any user may
// put a link, a pipe or a folder at its name in that folder): the file adds
// what other consoles know.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace kva {

// The hardware text of an adapter with a serial number (hardwareOf's) less
// the hub port it is in ("usb 0403:6001 serial X interface 1.0 port 0"),
// and that port ("1-2"; empty in a record made before records held it).
// Any other text: itself, and no port.
QString adapterLessPort(const QString& hardware);
QString adapterPort(const QString& hardware);
// Whether the text names an adapter by its serial number.
bool adapterHasSerial(const QString& hardware);

// A console's line as the machine's record names it: its site folder, its
// settings folder (where the line's record is kept) and `line` ("COM1").
QString lineHolder(const QString& line);

// What a console records of its own lines' adapters with its settings, which
// a boot does not empty: each line (lineHolder) with the hardware text its
// record names, and the adapters its records mark as having a twin.
struct AdapterRecords {
    QList<QPair<QString, QString>> lines;
    QStringList twins;
};

// A line whose adapter is judged: its name in the machine's record
// (lineHolder; empty: every line's note counts as another's) and what its
// console records of its lines. Those records count as much as the machine's
// record, whether or not that could be read or written.
struct AdapterLine {
    QString holder;
    AdapterRecords own;
};

// Notes in the machine's record that each line of `records.lines` is
// recorded on the adapter its hardware text names (one without a serial
// number, or none, takes that line's note away: it has no twin), and that two
// adapters of the serial number of each of `records.twins` were plugged in at
// once. Written only where it changes what stands. Never follows a link at
// that name, never waits on a named pipe, never writes or cuts anything but a
// plain file.
// Empty when it is done, or when nothing of a serial number was to be noted;
// else why the record cannot be written or read, naming the file and the
// cure: something other than a plain file at its name, a file this user may
// not write or read, no lock folder this user may write, its lock not let
// go within two seconds.
QString noteAdapters(const AdapterRecords& records);

// What says that another adapter of the serial number of `hardware` exists
// than the one the line is recorded on in the port `hardware` names (in any
// port, where it names none): two of that serial number seen plugged in at
// once, or another line recorded on one in another port, by the machine's
// record or by the line's console's own records.
// Empty when nothing does, or `hardware` names no serial number.
QString twinEvidence(const QString& hardware, const AdapterLine& line);

} // namespace kva
