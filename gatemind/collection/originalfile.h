#pragma once
// An older model's record file <door>original.txt in the site folder: the
// write-ahead copy of each record the controller hands out (it forgets the
// record at the next request). A line holds one record; the door's mark
// (DoorCounter::OriginalMark) tells how far the file is stored and which
// line ends there, so a file replaced, cut or edited since is told from the
// file marked.
#include "gatemind/records/doorcounter.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>

#include <sys/stat.h>

namespace gm::OriginalFile {

QString path(const QString& doorNo);
// The file <door>damaged.txt beside it: the records of the door that came
// damaged (bytes lost or gained on the way), one a line as they came, kept
// for the operator (the raw record re-import reads it once they are
// mended).
QString damagedPath(const QString& doorNo);

// Appends one record as a line, written through to the system before
// anything else happens to it: a process killed from here on leaves it there
// for the next download to store. *end: the file's length after it. A file
// whose last line was cut by a crash gets a line break first, so the record
// is a line of its own. On failure nothing of it stays in the file.
bool append(const QString& path, const QByteArray& record, qint64* end, QString* error);

// The same appends to one file through one descriptor, kept while the file's
// name still leads to the file it holds (a file replaced or moved meanwhile
// is opened again by its name): a download writes a line a record.
class Appender {
public:
    explicit Appender(QString path);
    bool append(const QByteArray& record, qint64* end, QString* error);

private:
    QString path_;
    QFile file_;
    struct stat opened_ {};  // what the name led to when the file was opened
};

// Puts the file on disk, its name in its folder included (kva::syncSiteFile).
bool sync(const QString& path, QString* error);

// A line as it is written: the record and its line break.
QByteArray lineOf(const QByteArray& record);
// A line that keeps a record the download did not store, and says why: it
// starts "# not stored" (no record does), and the record follows the first
// "): ". Such a line is passed over as no record.
QByteArray noteOf(const QString& why, const QByteArray& record);
bool isNote(const QByteArray& line);
// The record a note keeps ("" when the line holds none).
QByteArray noteRecord(const QByteArray& line);
// A line as a record: its line break taken off.
QByteArray recordOf(const QByteArray& line);

// The mark of `line` (its bytes as the file holds them, line break
// included) ending at `end`.
DoorCounter::OriginalMark markOf(qint64 end, const QByteArray& line);
// The mark at the file's end: its length and its last line (at most the
// longest line a record has). `file` is open for reading, or not there.
DoorCounter::OriginalMark endMark(QFile& file);
// Whether the file still holds the line the mark was made with where it
// ends; a mark from before its line was kept only asks that the file
// reaches it.
bool holds(QFile& file, const DoorCounter::OriginalMark& mark);
// Whether the file holds exactly `bytes` ending at `end`.
bool holdsAt(QFile& file, qint64 end, const QByteArray& bytes);
// Which of `records` stand as a line of their own anywhere in the file
// before byte `before`: the lines stored from it, however far back. The
// file is read in pieces of a fixed size, whatever its length; a line
// longer than a record can be is no record. False (and *error) when the
// file could not be read to `before`.
bool linesAmong(QFile& file, qint64 before, const QSet<QByteArray>& records, QSet<QByteArray>* found,
                QString* error);

// How many lines the file holds from byte `at` to its end (a last line
// without its line break counts). `file` is open for reading, or not there.
int linesFrom(QFile& file, qint64 at);
// How many of those lines are records (not lines kept apart, "# not stored").
int recordsFrom(QFile& file, qint64 at);

// The records kept apart on lines of their own ("# not stored") from byte
// `at` on, in the order they stand; *end: where the looking stopped (the
// file's end). False (and *error) when the file could not be read.
bool notesFrom(QFile& file, qint64 at, QList<QByteArray>* records, qint64* end, QString* error);

} // namespace gm::OriginalFile
