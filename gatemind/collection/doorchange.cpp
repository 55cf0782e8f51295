/*
 * Empties a door's counter row of undecided records when the door changes: letGoOf copies them to
 * a file and then deletes the row or restarts its book of lengths, and nameLetGo logs them from
 * the LetGo it filled. The two are separate because the first runs inside the caller's transaction
 * and the second belongs after the commit, when the change can no longer be rolled back.
 */
#include "gatemind/collection/doorchange.h"

#include "gatemind/collection/originalfile.h"
#include "gatemind/collection/recordlengths.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/records/doorcounter.h"
#include "gatemind/records/recordfiles.h"
#include "platform/db.h"

namespace gm::older {

namespace {

// Why the records could not be decided, as the log goes on after "is ".
QString because(DoorChange change) {
    switch (change) {
    case DoorChange::Layout:
        return QStringLiteral("not judged by the door's new reader type or card length");
    case DoorChange::Address:
        return QStringLiteral("not judged by the records of the controller at the door's new address");
    case DoorChange::Deleted: return QStringLiteral("decided by no record now that the door was deleted");
    case DoorChange::Added:
        return QStringLiteral("decided by no record of the controller added anew under the door's number");
    }
    return {};
}

} // namespace

bool letGoOf(const QSqlDatabase& db, const QString& doorNo, DoorChange change, int readerType, int cardDigits,
             LetGo* out, QString* error) {
    *out = {};
    if (!kva::db::tableExists(db, QStringLiteral("DoorCounter"))) return true;  // nothing was ever held
    // Decides the repeats' fate as well: they are read, filed and later named only when the row
    // goes. With 2 held records and 1 repeat, Deleted files 3 records and Address files 2.
    const bool rowGoes = change == DoorChange::Deleted || change == DoorChange::Added;
    QString text;
    bool found = false;
    if (!DoorCounter::recordLengths(db, doorNo, &text, &found, error)) return false;
    // A book with lines of no book still names every record it holds.
    const LengthBook book = LengthBook::parse(text);
    out->held = book.held();
    if (rowGoes && !DoorCounter::heldRepeats(db, doorNo, &out->repeats, error)) return false;
    out->file = OriginalFile::damagedPath(doorNo);
    for (const QByteArray& r : out->held + out->repeats) {
        qint64 end = 0;
        if (!OriginalFile::append(out->file, r, &end, error)) return false;
    }
    // One sync covers all the appends and must succeed before the row is touched: a rollback can
    // restore the row, but not a record taken off it that never reached the disk.
    if (!out->isEmpty() && !OriginalFile::sync(out->file, error)) return false;
    if (rowGoes) return DoorCounter::removeRow(db, doorNo, error);
    // Without a row there is no book to restart, so none is written.
    if (!found) return true;
    // Writing this book over the old text is what takes the held records off the row, along with
    // the lengths learned so far.
    LengthBook fresh;
    fresh.setLayout(readerType, cardDigits);
    return DoorCounter::writeRecordLengths(db, doorNo, fresh.text(), error);
}

void nameLetGo(const QString& doorNo, DoorChange change, const LetGo& letGo) {
    for (const QByteArray& r : letGo.held)
        Module1::ReportError(QString(),
                    QString("door %1: a record held for its length (its controller's next record of its kind was "
                            "to tell whether its controller writes that length) is %2; it is not stored, kept in "
                            "%3: %4")
                        .arg(doorNo, because(change), letGo.file, QString::fromLatin1(Module1::CapLine(r))),
                    "Door " + doorNo);
    // Has entries only after Deleted or Added, since letGoOf leaves this list empty for the other
    // changes.
    for (const QByteArray& r : letGo.repeats)
        Module1::ReportError(QString(),
                    QString("door %1: a record that repeats a swipe stored before, kept until its controller's next "
                            "answer told whether it is a swipe of its own, is %2; it is not stored, kept in %3: %4")
                        .arg(doorNo, because(change), letGo.file, QString::fromLatin1(Module1::CapLine(r))),
                    "Door " + doorNo);
}

} // namespace gm::older
