/*
 * Puts default rows into ClassType, ClassData and Akind, each table in a write transaction of its
 * own. A seeding function takes the lock, looks at what is there, writes what is missing and
 * commits last; a return before the commit leaves the table as it was. SeedDefaults runs the three
 * through a step table and uses the reported row count to decide which open record sets must be
 * read again.
 */
#include "tallyclock/shell/seeding.h"

#include "common/calendar.h"
#include "common/wordtable.h"
#include "platform/db.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/words.h"

#include <QSqlQuery>
#include <vector>

namespace tc {

namespace {

// Reads happen inside the transaction that writes, holding the write lock
// from the start, so what was counted is still so when the rows go in.
bool begin(kva::db::Transaction& tx, QString* error) {
    if (tx.ok()) return true;
    if (error) *error = tx.error();
    return false;
}

bool commit(kva::db::Transaction& tx, QString* error) {
    if (tx.commit()) return true;
    if (error) *error = tx.error();
    return false;
}

// The number of rows of a table, or -1 (with *error).
qint64 rowCount(const QSqlDatabase& db, const char* table, QString* error) {
    QSqlQuery q(db);
    // A table name cannot be bound as a value, so it becomes part of the statement text; pass
    // fixed names only.
    if (!kva::db::exec(q, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)), {}, error) ||
        !q.next())
        return -1;
    return q.value(0).toLongLong();
}

} // namespace

QString defaultCalendarName(const QSqlDatabase& db, QString* error) {
    // The order of this list decides the result: the current language's word comes first, so it
    // wins when ClassType holds calendars under several of the texts.
    QStringList names{GetWord(168)};
    for (const QString& t : words().allTexts(168))
        if (!names.contains(t)) names << t;
    for (const QString& name : names) {
        QSqlQuery q(db);
        QString err;
        if (!kva::db::exec(q, "SELECT COUNT(*) FROM ClassType WHERE ID = ?", {name}, &err) || !q.next()) {
            if (error) *error = err;
            return QString();
        }
        // A calendar has a row per month, so a complete one counts 12; a single row is enough to
        // take the name as in use.
        if (q.value(0).toLongLong() > 0) return name;
    }
    return names.first();
}

bool seedCalendar(const QSqlDatabase& db, int* added, QString* error) {
    if (added) *added = 0;
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!begin(tx, error)) return false;
    QString err;
    // Looked up after the write lock is held, so two logins at once cannot each choose a name and
    // create a calendar. An empty name is the sign of a failed read.
    const QString name = defaultCalendarName(db, &err);
    if (name.isEmpty()) {
        if (error) *error = err;
        return false;
    }
    const int written = kva::calendar::addDefaultCalendar(db, name, error);
    if (written < 0) return false;
    if (!commit(tx, error)) return false;
    if (added) *added = written;
    return true;
}

bool seedShifts(const QSqlDatabase& db, int* added, QString* error) {
    if (added) *added = 0;
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!begin(tx, error)) return false;
    const qint64 have = rowCount(db, "ClassData", error);
    if (have < 0) return false;
    // One row is enough to leave the table alone. Nothing was written, so there is nothing to
    // commit, and *added stays 0, which spares the caller a requery.
    if (have > 0) return true;
    const QString name = GetWord(170);
    const QString off = GetWord(171);
    int n = 0;
    // G and H are left out because codeOfChoice in shiftdata.cpp gives those two codes to words
    // 940 and 169, not to shifts. The ten letters differ only in CsNum; all other values are the
    // same.
    for (const QChar letter : QStringLiteral("ABCDEFIJKL")) {
        QString err;
        if (!kva::db::exec(db,
                           "INSERT INTO ClassData (CsNum, CsName, CsTs, CsTe, CsWh, CsLm, CsEm, Cs2d, CsAs, CsAe,"
                           " CsBs, CsBe, CsCs, CsCe) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           {QString(letter), name, "0100", "2359", "9", "0", "0", "0", "0900", "1200", "1300", "1800",
                            off, off},
                           &err)) {
            if (error) *error = QStringLiteral("shift %1: %2").arg(letter).arg(err);
            return false;
        }
        ++n;
    }
    if (!commit(tx, error)) return false;
    if (added) *added = n;
    return true;
}

bool seedLeaveKinds(const QSqlDatabase& db, int* added, QString* error) {
    if (added) *added = 0;
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!begin(tx, error)) return false;
    const qint64 have = rowCount(db, "Akind", error);
    if (have < 0) return false;
    if (have > 0) return true;
    const QString codes = QStringLiteral("123456789ABCDE");
    // The position in the code string picks the name: "1" at 0 takes word 224, "A" at 9 word 233
    // and "E" at 13 word 237. Inserting a code in the middle would shift the names of those after
    // it.
    for (int p = 0; p < codes.size(); ++p) {
        QString err;
        if (!kva::db::exec(db, "INSERT INTO Akind (KindNbr, KindName) VALUES (?, ?)",
                           {QString(codes[p]), GetWord(224 + p)}, &err)) {
            if (error) *error = QStringLiteral("leave kind %1: %2").arg(codes[p]).arg(err);
            return false;
        }
    }
    if (!commit(tx, error)) return false;
    if (added) *added = int(codes.size());
    return true;
}

bool SeedDefaults(Shell& s, const QString& procedure) {
    const QSqlDatabase db = kva::db::connection();
    struct Step {
        const char* table;
        bool (*seed)(const QSqlDatabase&, int*, QString*);
        std::vector<kva::Recordset*> sets;
    };
    // The sets listed with a table are the shell's record sets to be read again when that table
    // gets rows; ClassType has none here.
    const Step steps[] = {
        {"ClassType", &seedCalendar, {}},
        {"ClassData", &seedShifts, {&s.ClassDataRs, &s.ClassGridRs}},
        {"Akind", &seedLeaveKinds, {&s.AkindRs}},
    };
    for (const Step& step : steps) {
        int added = 0;
        QString error;
        // Each step has committed by the time the next begins, so a failure at Akind keeps the
        // calendar and shifts already seeded.
        if (!step.seed(db, &added, &error)) {
            ErrorBox(procedure, QString::fromLatin1(step.table), error);
            return false;
        }
        if (added == 0) continue;
        // Only open sets hold rows that are now out of date; a closed one is left closed.
        for (kva::Recordset* rs : step.sets)
            if (rs->isOpen()) rs->Requery();
    }
    return true;
}

} // namespace tc
