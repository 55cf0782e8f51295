/*
 * Keeps a record pointer for each door in table DoorCounter, with a copy in doorStates() and a
 * mirror in the settings. Reads go through get, which loads the row on first use and answers from
 * memory afterwards. A pointer change runs write inside a transaction and, once that is committed,
 * committed brings the memory copy and the mirror up to date; move does the whole sequence by
 * itself. A mirror may be put off, in which case the door waits in g_mirrorDue for flushMirror or
 * flushAllMirrors. The other functions read and write further columns of the same row.
 */
#include "gatemind/records/doorcounter.h"

#include "common/schema.h"

#include "gatemind/records/doorstate.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/settings.h"

#include <QMutex>
#include <QSet>

namespace gm::DoorCounter {

namespace {

constexpr char kApp[] = "DI-Roriz";
constexpr char kRev[] = "Rev";

// The memory states are keyed by number: "7" and " 07 " both give 7, and text that is no number
// gives 0. The table and the settings take the text as passed, so a door needs one spelling
// throughout.
int key(const QString& doorNo) { return doorNo.trimmed().toInt(); }

// Guards g_mirrorDue alone. It is not held while a setting is written, so a slow settings store
// does not hold up other threads here.
QMutex g_mirrorMutex;
QSet<QString> g_mirrorDue;  // doors whose mirror waits for flushMirror

// Never 0: a door whose mirrorAtMs is 0 has had no mirror written.
qint64 monotonicMs() { return kva::appClock().monotonicMs() + 1; }

// An equal setting is not written again, but the time is noted either way, so the wait in
// flushMirror counts from this check.
void writeMirror(const QString& doorNo, qint32 value) {
    const QString v = QString::number(value);
    if (kva::GetSetting(kApp, kRev, mirrorKey(doorNo)) != v) kva::SaveSetting(kApp, kRev, mirrorKey(doorNo), v);
    doorStates().modify(key(doorNo), [](DoorState& s) { s.mirrorAtMs = monotonicMs(); });
}

// Reads the door's row into its memory copy; a door without one gets a row
// with the setting's value (once: from then on the row is what counts), a
// door without either stays without a pointer.
bool load(const QString& doorNo, QString* error) {
    const QSqlDatabase db = kva::db::connection();
    QSqlRecord row;
    bool found = false;
    if (!kva::db::selectFirstCached(db, "SELECT GetCounter, RecordBase, LastRecord FROM DoorCounter WHERE DoorNo = ?",
                                    {doorNo}, &row, &found, error))
        return false;
    qint32 counter = 0;
    // -1 stands for a base the row does not hold (NULL or no row).
    int base = -1;
    QByteArray last;
    bool stored = found;
    if (found) {
        counter = row.value(0).toInt();
        if (!row.value(1).isNull()) base = row.value(1).toInt();
        last = row.value(2).toString().toLatin1();
    } else {
        // The conversion decides whether there is a pointer: "120" gives a new row with 120, while
        // an empty or non-numeric setting leaves stored false and the counter 0.
        const int fromSetting = kva::GetSetting(kApp, kRev, mirrorKey(doorNo)).trimmed().toInt(&stored);
        if (stored) {
            counter = fromSetting;
            if (!kva::db::exec(db, "INSERT INTO DoorCounter (DoorNo, GetCounter) VALUES (?, ?)", {doorNo, counter},
                               error))
                return false;
        }
    }
    // Reached only when the database steps succeeded, so a failed load leaves counterKnown as it
    // was and the next get tries again. A door with neither row nor setting becomes known but not
    // stored, which spares it further queries.
    doorStates().modify(key(doorNo), [&](DoorState& s) {
        s.GetCounter = counter;
        s.RecordBase = qint8(base);
        s.lastRecord = last;
        s.counterKnown = true;
        s.counterStored = stored;
    });
    return true;
}

// An empty record becomes a typed null, so the column holds NULL instead of an empty text.
QVariant lastRecordValue(const QByteArray& record) {
    return record.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(QString::fromLatin1(record));
}

bool known(const QString& doorNo) { return doorStates().value(key(doorNo)).counterKnown; }

} // namespace

// Door "3" gives "GetCounter3".
QString mirrorKey(const QString& doorNo) { return "GetCounter" + doorNo; }

// False means the query failed. True with *marked false means that the door has no row or its
// OriginalAt is NULL.
bool originalAt(const QString& doorNo, OriginalMark* mark, bool* marked, QString* error,
                std::optional<qint32>* pointer) {
    // Read with every older-model record: its values by position.
    QVariantList row;
    bool found = false;
    *mark = {};
    *marked = false;
    if (!kva::db::selectValuesCached(kva::db::connection(),
                                     QStringLiteral("SELECT OriginalAt, OriginalLineLength, OriginalLineHash, "
                                                    "OriginalOwnLines, OriginalOwner, GetCounter FROM DoorCounter "
                                                    "WHERE DoorNo = ?"),
                                     {doorNo}, 6, &row, &found, error))
        return false;
    // Taken from the row itself, not from the memory copy. No row gives an empty optional, which
    // keeps it apart from a stored pointer of 0.
    if (pointer) *pointer = found ? std::optional<qint32>(row[5].toInt()) : std::nullopt;
    if (found && !row[0].isNull()) {
        mark->at = row[0].toLongLong();
        // Length and hash count only as a pair; with either one NULL, both keep the defaults of an
        // empty mark.
        if (!row[1].isNull() && !row[2].isNull()) {
            mark->lineLength = row[1].toLongLong();
            mark->lineHash = row[2].toLongLong();
        }
        mark->own = row[3].isNull() ? 0 : row[3].toInt();
        mark->owner = row[4].toString();
        *marked = true;
    }
    return true;
}

bool writeOriginalAt(const QSqlDatabase& db, const QString& doorNo, const OriginalMark& mark, qint32 pointer,
                     QString* error) {
    // A negative length means no line is known, and both columns become NULL, which originalAt
    // reads back as an empty pair.
    const QVariant length = mark.lineLength >= 0 ? QVariant(mark.lineLength) : QVariant();
    const QVariant hash = mark.lineLength >= 0 ? QVariant(mark.lineHash) : QVariant();
    // The lines counted as a download's own are that download's process's;
    // none counted, none named.
    const QVariant owner =
        mark.own > 0 && !mark.owner.isEmpty() ? QVariant(mark.owner) : QVariant(QMetaType::fromType<QString>());
    int changed = 0;
    if (!kva::db::execCached(db,
                             QStringLiteral("UPDATE DoorCounter SET OriginalAt = ?, OriginalLineLength = ?, "
                                            "OriginalLineHash = ?, OriginalOwnLines = ?, OriginalOwner = ? "
                                            "WHERE DoorNo = ?"),
                             {mark.at, length, hash, mark.own, owner, doorNo}, error, &changed))
        return false;
    // An existing row keeps its GetCounter; the pointer argument is used just for the new row
    // below.
    if (changed > 0) return true;
    return kva::db::exec(db,
                         "INSERT INTO DoorCounter (DoorNo, GetCounter, OriginalAt, OriginalLineLength, "
                         "OriginalLineHash, OriginalOwnLines, OriginalOwner) VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {doorNo, pointer, mark.at, length, hash, mark.own, owner}, error);
}

// *value is set even when loading fails, from whatever the memory copy holds, so check the result
// before using it.
bool get(const QString& doorNo, qint32* value, QString* error) {
    const bool ok = known(doorNo) || load(doorNo, error);
    *value = doorStates().value(key(doorNo)).GetCounter;
    return ok;
}

// Skips the known test, so the row replaces the memory copy even if one is already there. This is
// how a pointer moved by another program gets in.
bool reload(const QString& doorNo, QString* error) { return load(doorNo, error); }

// Tells a stored pointer of 0 from no pointer at all, which value cannot do.
bool hasPointer(const QString& doorNo) {
    qint32 unused = 0;
    get(doorNo, &unused);
    return doorStates().value(key(doorNo)).counterStored;
}

// A failed load is not reported here; callers that must notice it use get.
qint32 value(const QString& doorNo) {
    qint32 v = 0;
    get(doorNo, &v);
    return v;
}

QByteArray lastRecord(const QString& doorNo) {
    qint32 unused = 0;
    get(doorNo, &unused);
    return doorStates().value(key(doorNo)).lastRecord;
}

// Moves the pointer only if the row still holds the expected value. With from 100 and to 101, a
// row that another program has set to 105 matches nothing, and the result is Elsewhere. The memory
// copy is not touched: the caller commits first and then calls committed.
Moved write(const QSqlDatabase& db, const QString& doorNo, std::optional<qint32> from, qint32 to,
            const QByteArray& lastRecord, QString* error) {
    int changed = 0;
    const bool ran =
        from ? kva::db::execCached(db,
                                   QStringLiteral("UPDATE DoorCounter SET GetCounter = ?, LastRecord = ? "
                                                  "WHERE DoorNo = ? AND GetCounter = ?"),
                                   {to, lastRecordValue(lastRecord), doorNo, *from}, error, &changed)
             // A door without a pointer gets its row, unless another program
             // gave it one meanwhile.
             : kva::db::execCached(db,
                                   "INSERT INTO DoorCounter (DoorNo, GetCounter, LastRecord) SELECT ?, ?, ? "
                                   "WHERE NOT EXISTS (SELECT 1 FROM DoorCounter WHERE DoorNo = ?)",
                                   {doorNo, to, lastRecordValue(lastRecord), doorNo}, error, &changed);
    if (!ran) return Moved::Failed;
    return changed > 0 ? Moved::Yes : Moved::Elsewhere;
}

// Call this after the transaction is committed; called earlier, a rollback would leave the memory
// copy ahead of the table.
void committed(const QString& doorNo, qint32 value, const QByteArray& lastRecord, bool mirrorNow) {
    doorStates().modify(key(doorNo), [value, &lastRecord](DoorState& s) {
        s.GetCounter = value;
        s.lastRecord = lastRecord;
        s.counterKnown = true;
        s.counterStored = true;
    });
    if (mirrorNow) {
        writeMirror(doorNo, value);
        QMutexLocker l(&g_mirrorMutex);
        // The mirror now holds the newest value, so an earlier postponed write is no longer due.
        g_mirrorDue.remove(doorNo);
    } else {
        QMutexLocker l(&g_mirrorMutex);
        g_mirrorDue.insert(doorNo);
    }
}

void flushMirror(const QString& doorNo) {
    const qint64 at = doorStates().value(key(doorNo)).mirrorAtMs;
    if (at > 0 && monotonicMs() - at < kMirrorEveryMs) return;  // stays due
    {
        QMutexLocker l(&g_mirrorMutex);
        // The door leaves the set before its value is read. A commit that comes in between puts it
        // back, so its newer value is written by a later flush and not lost.
        if (!g_mirrorDue.remove(doorNo)) return;
    }
    writeMirror(doorNo, doorStates().value(key(doorNo)).GetCounter);
}

// Ignores the kMirrorEveryMs wait. The swap empties the shared set in one step under the lock, and
// the settings are written after it is released.
void flushAllMirrors() {
    QSet<QString> due;
    {
        QMutexLocker l(&g_mirrorMutex);
        due.swap(g_mirrorDue);
    }
    for (const QString& doorNo : std::as_const(due)) writeMirror(doorNo, doorStates().value(key(doorNo)).GetCounter);
}

// The last record survives only a step of one: from 41 to 42 keeps it, from 41 to 50 or without a
// from stores NULL.
Moved move(const QString& doorNo, std::optional<qint32> from, qint32 to, QString* error) {
    const QSqlDatabase db = kva::db::connection();
    kva::db::Transaction tx(db);
    if (!tx.ok(error)) return Moved::Failed;
    // Past a record skipped, the one counted before it is still the last
    // stored in the memory that holds both; anywhere else it is not known.
    const QByteArray last = from && to == *from + 1 ? lastRecord(doorNo) : QByteArray();
    const Moved moved = write(db, doorNo, from, to, last, error);
    // A failed commit counts as Failed too, so neither the memory copy nor the mirror runs ahead
    // of the table.
    if (moved == Moved::Failed || (moved == Moved::Yes && !tx.commit(error))) return Moved::Failed;
    if (moved == Moved::Elsewhere) {
        tx.rollback();
        if (error) *error = QString("the stored pointer of door %1 was moved by another program meanwhile").arg(doorNo);
        // Fetches the other program's pointer after the rollback, so that the next attempt starts
        // from the current value.
        reload(doorNo);
        return moved;
    }
    committed(doorNo, to, last, true);
    return moved;
}

bool set(const QString& doorNo, qint32 value, QString* error) {
    qint32 old = 0;
    if (!get(doorNo, &old, error)) return false;
    // The remembered value serves as the expected one, so a pointer that another program moved
    // since makes set return false instead of being overwritten. Without a pointer, move inserts
    // the row.
    const std::optional<qint32> from = hasPointer(doorNo) ? std::optional<qint32>(old) : std::nullopt;
    return move(doorNo, from, value, error) == Moved::Yes;
}

int recordBase(const QString& doorNo) {
    qint32 unused = 0;
    get(doorNo, &unused);
    return doorStates().value(key(doorNo)).RecordBase;
}

// Doors that owe nothing are left out, so a missing key means none owed. The hash is cleared first
// and stays empty on failure.
bool allOwedAnswers(QHash<QString, OwedAnswers>* owed, QString* error) {
    owed->clear();
    QList<QSqlRecord> rows;
    if (!kva::db::selectRows(kva::db::connection(),
                             "SELECT DoorNo, OwedAnswers, OwedOn, OwedUntil FROM DoorCounter WHERE OwedAnswers > 0", {},
                             &rows, error))
        return false;
    for (const QSqlRecord& r : rows) {
        OwedAnswers o;
        o.answers = r.value(1).toInt();
        o.on = r.value(2).toString();
        o.until = kva::schema::parseDateText(r.value(3));
        owed->insert(r.value(0).toString(), o);
    }
    return true;
}

bool setOwedAnswers(const QString& doorNo, const OwedAnswers& owed, QString* error) {
    // The pointer is needed in case the door has no row yet, since the insert below fills
    // GetCounter with it.
    qint32 pointer = 0;
    if (!get(doorNo, &pointer, error)) return false;
    // With no answers owed, the count is stored as 0 and the other two columns as NULL, so no old
    // date outlives the debt.
    const QVariantList values{owed.answers > 0 ? QVariant(owed.answers) : QVariant(0),
                              owed.answers > 0 ? QVariant(owed.on) : QVariant(QMetaType::fromType<QString>()),
                              owed.answers > 0 && owed.until.isValid() ? QVariant(kva::schema::dateText(owed.until))
                                                                       : QVariant(QMetaType::fromType<QString>())};
    int changed = 0;
    if (!kva::db::execCached(kva::db::connection(),
                             "UPDATE DoorCounter SET OwedAnswers = ?, OwedOn = ?, OwedUntil = ? WHERE DoorNo = ?",
                             values + QVariantList{doorNo}, error, &changed))
        return false;
    if (changed > 0) return true;
    return kva::db::exec(kva::db::connection(),
                         "INSERT INTO DoorCounter (DoorNo, GetCounter, OwedAnswers, OwedOn, OwedUntil) "
                         "VALUES (?, ?, ?, ?, ?)",
                         QVariantList{doorNo, pointer} + values, error);
}

// Changes the count alone, held at 0 or above; OwedOn and OwedUntil stay. A door without a row
// gets none.
bool writeOwedCount(const QSqlDatabase& db, const QString& doorNo, int answers, QString* error) {
    return kva::db::execCached(db, "UPDATE DoorCounter SET OwedAnswers = ? WHERE DoorNo = ?",
                               {qMax(0, answers), doorNo}, error);
}

bool heldRepeats(const QString& doorNo, QList<QByteArray>* records, QString* error) {
    return heldRepeats(kva::db::connection(), doorNo, records, error);
}

bool heldRepeats(const QSqlDatabase& db, const QString& doorNo, QList<QByteArray>* records, QString* error) {
    records->clear();
    QSqlRecord row;
    bool found = false;
    if (!kva::db::selectFirstCached(db, "SELECT HeldRepeats FROM DoorCounter WHERE DoorNo = ?", {doorNo}, &row,
                                    &found, error))
        return false;
    if (!found) return true;
    // Splitting an empty text still yields one empty piece, so the check is what makes a NULL
    // column an empty list.
    for (const QByteArray& r : row.value(0).toString().toLatin1().split('\n'))
        if (!r.isEmpty()) *records << r;
    return true;
}

// Joins the records with line breaks, "A" and "B" becoming "A\nB", for heldRepeats to split again.
// A record must therefore contain no line break itself. Latin-1 maps each byte to one character
// and back, so the other bytes survive the round trip.
bool writeHeldRepeats(const QSqlDatabase& db, const QString& doorNo, const QList<QByteArray>& records,
                      QString* error) {
    QByteArray all;
    for (const QByteArray& r : records) all += (all.isEmpty() ? QByteArray() : QByteArray("\n")) + r;
    return kva::db::execCached(db, "UPDATE DoorCounter SET HeldRepeats = ? WHERE DoorNo = ?",
                               {all.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(QString::fromLatin1(all)),
                                doorNo},
                               error);
}

bool recordLengths(const QSqlDatabase& db, const QString& doorNo, QString* book, bool* found, QString* error) {
    book->clear();
    *found = false;
    QVariantList row;
    bool rowFound = false;
    if (!kva::db::selectValuesCached(db, QStringLiteral("SELECT RecordLengths FROM DoorCounter WHERE DoorNo = ?"),
                                     {doorNo}, 1, &row, &rowFound, error))
        return false;
    // *found separates a stored empty book from none: NULL or a missing row leaves it false.
    if (rowFound && !row[0].isNull()) {
        *found = true;
        *book = row[0].toString();
    }
    return true;
}

bool writeRecordLengths(const QSqlDatabase& db, const QString& doorNo, const QString& book, QString* error) {
    return kva::db::execCached(db, QStringLiteral("UPDATE DoorCounter SET RecordLengths = ? WHERE DoorNo = ?"),
                               {book, doorNo}, error);
}

// Deletes the table row only. The memory copy and the mirror setting stay, and a later load would
// make a new row from that setting.
bool removeRow(const QSqlDatabase& db, const QString& doorNo, QString* error) {
    return kva::db::exec(db, "DELETE FROM DoorCounter WHERE DoorNo = ?", {doorNo}, error);
}

// A missing row or a NULL column reads as 0.
qint64 notesSweptAt(const QString& doorNo) {
    return kva::db::scalar(kva::db::connection(), "SELECT NotesSweptAt FROM DoorCounter WHERE DoorNo = ?", {doorNo})
        .toLongLong();
}

bool setNotesSweptAt(const QString& doorNo, qint64 at, QString* error) {
    qint32 pointer = 0;
    if (!get(doorNo, &pointer, error)) return false;
    int changed = 0;
    if (!kva::db::execCached(kva::db::connection(), "UPDATE DoorCounter SET NotesSweptAt = ? WHERE DoorNo = ?",
                             {at, doorNo}, error, &changed))
        return false;
    // No row was there to update, so one is made with the pointer fetched above.
    if (changed > 0) return true;
    return kva::db::exec(kva::db::connection(),
                         "INSERT INTO DoorCounter (DoorNo, GetCounter, NotesSweptAt) VALUES (?, ?, ?)",
                         {doorNo, pointer, at}, error);
}

bool setRecordBase(const QString& doorNo, int base, QString* error) {
    qint32 unused = 0;
    if (!get(doorNo, &unused, error)) return false;
    if (!kva::db::exec(kva::db::connection(), "UPDATE DoorCounter SET RecordBase = ? WHERE DoorNo = ?",
                       {base, doorNo}, error))
        return false;
    // Memory follows only after the table took the value, so a failed update leaves recordBase
    // answering as before.
    doorStates().modify(key(doorNo), [base](DoorState& s) { s.RecordBase = qint8(base); });
    return true;
}

} // namespace gm::DoorCounter
