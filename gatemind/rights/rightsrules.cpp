/*
 * Holds the checks, text formats and table access behind the rights windows: time zones, access
 * groups, holidays, personal modes and the duty schedule file. The functions keep no state; the
 * caller passes the database and receives failures through an error text. Writes of several
 * statements run inside one Transaction and return before the commit when a step fails. Changes to
 * groups or their members also pass through cardrights::trackChange, with the write handed over as
 * a callback and the commit made after it succeeds.
 */
#include "gatemind/rights/rightsrules.h"

#include "common/clocktext.h"
#include "gatemind/core/conversions.h"
#include "platform/db.h"
#include "platform/sitefile.h"
#include "platform/sitefolder.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace gm::rights {

namespace {

// A reference to the shared function, which gives it a short local name without a wrapper.
bool (&flag)(const QVariant&) = Module1::StoredFlag;

QString (&text)(const QVariant&) = Module1::StoredText;

// Group numbers in numeric order, other texts after them.
bool groupBefore(const QString& a, const QString& b) {
    // "2" comes before "10", and both come before "A". Texts with the same value, such as "007"
    // and "7", fall through to the text comparison, which keeps the order consistent for
    // std::sort.
    bool na = false, nb = false;
    const qlonglong ia = a.trimmed().toLongLong(&na);
    const qlonglong ib = b.trimmed().toLongLong(&nb);
    if (na && nb && ia != ib) return ia < ib;
    if (na != nb) return na;
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// The length must match exactly, so a week text that is too short fails here as well.
bool flagsText(const QString& s, int count) {
    if (s.size() != count) return false;
    for (QChar c : s)
        if (c != u'0' && c != u'1') return false;
    return true;
}

// A row that is not in use passes whatever its times say. The format is tested first because the
// times are then compared as text, which is right only for four zero-padded digits: "0900" <
// "1000". Equal times are refused, and so is a period across midnight such as "2200" to "0600".
Check checkTimes(int row, const QString& start, const QString& end, bool inUse) {
    if (!inUse) return {};
    if (!validHHmm(start) || !validHHmm(end)) return {Check::BadTime, row};
    if (start >= end) return {Check::StartNotBeforeEnd, row};
    return {};
}

bool anyDay(const Weekdays& d) { return std::any_of(d.begin(), d.end(), [](bool b) { return b; }); }

// One character per day, index 0 first, so the text is always seven long; daysOf reads it back in
// the same order.
QString daysText(const Weekdays& d) {
    QString s;
    for (bool b : d) s += b ? u'1' : u'0';
    return s;
}

// Reads at most seven characters, so the mode character of a week text is ignored. Anything other
// than '1' counts as off; both callers check the text with flagsText first.
Weekdays daysOf(const QString& s) {
    Weekdays d{};
    for (int i = 0; i < 7 && i < s.size(); ++i) d[i] = s[i] == u'1';
    return d;
}

} // namespace

bool validHHmm(const QString& t) {
    if (t.size() != 4) return false;
    // isDigit also accepts digits of other scripts, so the code limit keeps stored times to ASCII.
    // "2359" passes and "2400" does not.
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > 127) return false;
    return t.left(2).toInt() <= 23 && t.mid(2).toInt() <= 59;
}

// "08:30" becomes "0830". "8:30" has four characters, so its colon stays and the result is empty,
// which is also the answer to any other text that is no time.
QString hhmmOf(const QString& typed) {
    QString t = kva::asciiDigits(typed).trimmed();
    if (t.size() == 5 && t[2] == u':') t.remove(2, 1);
    return validHHmm(t) ? t : QString();
}

// ---------------------------------------------------------------- time zones

QString slotTimeText(const ZoneSlot& s) { return s.start + s.end; }

// Seven day characters, then the mode if there is one: the first day alone gives "1000000" without
// a mode and "10000001" with mode 1.
QString slotWeekText(const ZoneSlot& s) {
    QString w = daysText(s.days);
    if (s.mode == 0) w += u'0';
    if (s.mode == 1) w += u'1';
    return w;
}

bool decodeSlot(const QString& time, const QString& week, ZoneSlot* slot) {
    *slot = ZoneSlot{};
    // False means that some part could not be read, yet the parts that could be are kept: a bad
    // time with a good week still yields the days.
    bool ok = true;
    if (time.isEmpty()) {
        // An empty slot.
    } else if (time.size() == 8 && validHHmm(time.left(4)) && validHHmm(time.mid(4))) {
        slot->start = time.left(4);
        slot->end = time.mid(4);
    } else {
        ok = false;
    }
    if (week.isEmpty()) return ok;
    // The week is seven flags, or eight characters with the mode last. A text refused here leaves
    // the times read above in place.
    if (!flagsText(week.left(7), 7) || week.size() > 8) return false;
    slot->days = daysOf(week);
    if (week.size() == 8) {
        if (week[7] == u'0') slot->mode = 0;
        else if (week[7] == u'1') slot->mode = 1;
        else return false;
    }
    return ok;
}

// Unused means no day ticked and both times "0000". A day ticked with both times left at "0000"
// makes the period used, and checkTimes then refuses it because the start is not before the end.
bool slotInUse(const ZoneSlot& s) {
    return anyDay(s.days) || s.start != QLatin1String("0000") || s.end != QLatin1String("0000");
}

// Reports the first problem found, with the period counted from 0, or -1 when the code is missing.
Check checkZone(const TimeZoneRow& zone) {
    if (zone.code.trimmed().isEmpty()) return {Check::NoCode, -1};
    for (int i = 0; i < kZoneSlots; ++i) {
        const ZoneSlot& s = zone.periods[i];
        const Check c = checkTimes(i, s.start, s.end, slotInUse(s));
        if (c.problem != Check::None) return c;
    }
    return {};
}

QStringList zoneCodes(const QSqlDatabase& db, QString* error) {
    QSqlQuery q(db);
    QStringList out;
    if (!kva::db::exec(q, QStringLiteral("SELECT TimeZone FROM TimeZone"), {}, error)) return out;
    while (q.next()) out << text(q.value(0));
    // Sorted here because the database's text order would put "10" before "2".
    std::sort(out.begin(), out.end(), groupBefore);
    return out;
}

bool loadZone(const QSqlDatabase& db, const QString& code, TimeZoneRow* zone, QString* error) {
    // Cleared first so that the caller can tell the two kinds of false apart: an error text means
    // the read failed, an empty one means no such zone.
    if (error) error->clear();
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("SELECT * FROM TimeZone WHERE TimeZone = ?"), {code}, error)) return false;
    if (!q.next()) return false;
    const QSqlRecord r = q.record();
    zone->code = text(r.value(QStringLiteral("TimeZone")));
    // Columns count from 1, periods from 0. The result of decodeSlot is not used: a damaged period
    // loads as far as it can be read and does not hold back the others.
    for (int i = 0; i < kZoneSlots; ++i)
        decodeSlot(text(r.value(QStringLiteral("time%1").arg(i + 1))).trimmed(),
                   text(r.value(QStringLiteral("week%1").arg(i + 1))).trimmed(), &zone->periods[i]);
    return true;
}

Store storeZone(const QSqlDatabase& db, const TimeZoneRow& zone, bool adding, QString* error) {
    // The count and the write share one transaction, so whether to insert or update is decided in
    // the same unit of work that carries it out.
    kva::db::Transaction tx(db);
    if (!tx.ok(error)) return Store::Failed;
    const QString code = zone.code.trimmed();
    const QVariant taken = kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM TimeZone WHERE TimeZone = ?"),
                                           {code}, {}, error);
    // COUNT(*) yields a row even for an empty match, so an invalid value means that the query
    // failed.
    if (!taken.isValid()) return Store::Failed;
    // When not adding, a missing row is no error: the insert below creates it. That is how a code
    // shown without a row gets stored.
    if (adding && taken.toInt() > 0) return Store::Exists;
    QStringList names;
    QVariantList values;
    // names and values grow in step, all times before all weeks; their positions tie each value to
    // its placeholder.
    for (int i = 0; i < kZoneSlots; ++i) {
        names << QStringLiteral("time%1").arg(i + 1);
        values << slotTimeText(zone.periods[i]);
    }
    for (int i = 0; i < kZoneSlots; ++i) {
        names << QStringLiteral("week%1").arg(i + 1);
        values << slotWeekText(zone.periods[i]);
    }
    QString sql;
    if (taken.toInt() > 0) {
        QStringList sets;
        for (const QString& n : names) sets << n + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE TimeZone SET ") + sets.join(QStringLiteral(", ")) +
              QStringLiteral(" WHERE TimeZone = ?");
        // The code goes last here because its placeholder stands in the WHERE clause; for the
        // insert below both lists take it at the front.
        values << code;
    } else {
        names.prepend(QStringLiteral("TimeZone"));
        values.prepend(code);
        sql = QStringLiteral("INSERT INTO TimeZone (") + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
              kva::db::placeholders(names.size()) + QStringLiteral(")");
    }
    if (!kva::db::exec(db, sql, values, error)) return Store::Failed;
    if (!tx.commit(error)) return Store::Failed;
    return Store::Stored;
}

bool deleteZone(const QSqlDatabase& db, const QString& code, QString* error) {
    // A code without a row also counts as deleted; false means that the statement failed.
    return kva::db::exec(db, QStringLiteral("DELETE FROM TimeZone WHERE TimeZone = ?"), {code}, error);
}

// -------------------------------------------------------------------- groups

QList<Group> groups(const QSqlDatabase& db, QString* error) {
    QSqlQuery q(db);
    QList<Group> out;
    if (!kva::db::exec(q, QStringLiteral("SELECT TGNo, Description FROM TimeGroup"), {}, error)) return out;
    while (q.next()) out << Group{text(q.value(0)), text(q.value(1))};
    std::sort(out.begin(), out.end(), [](const Group& a, const Group& b) { return groupBefore(a.tgNo, b.tgNo); });
    return out;
}

// Starts from the doors, not from the stored rights, so a door the group has no TGSetting row for
// still gets an entry, with stored left unset.
QList<DoorRight> groupRights(const QSqlDatabase& db, const QString& tgNo, QString* error) {
    QList<DoorRight> out;
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("SELECT DoorNo, Description, IsElevator FROM Door ORDER BY DoorNo"), {},
                       error))
        return out;
    while (q.next()) {
        DoorRight r;
        r.doorNo = text(q.value(0));
        r.description = text(q.value(1));
        r.elevator = flag(q.value(2));
        out << r;
    }
    q.finish();
    // An empty list, not the doors read so far: those would look like a group without any rights.
    if (!kva::db::exec(q, QStringLiteral("SELECT * FROM TGSetting WHERE TGNo = ?"), {tgNo}, error)) return {};
    QHash<QString, QSqlRecord> rows;
    while (q.next()) {
        const QString door = text(q.value(QStringLiteral("DoorNo")));
        // If a door has several rows for the group, the first one read counts.
        if (!rows.contains(door)) rows.insert(door, q.record());
    }
    for (DoorRight& r : out) {
        const auto it = rows.constFind(r.doorNo);
        if (it == rows.constEnd()) continue;
        r.stored = true;
        r.legal = flag(it->value(QStringLiteral("Legal")));
        r.limits = flag(it->value(QStringLiteral("Limits")));
        for (int i = 0; i < kZoneSlots; ++i) r.times[i] = flag(it->value(QStringLiteral("Time%1").arg(i + 1)));
        // Read for every door, though writeGroup writes it for elevator doors alone. Trimmed like
        // the IDs from floorGroups, so that the two can be matched.
        r.floorGroup = text(it->value(QStringLiteral("EID"))).trimmed();
    }
    return out;
}

QList<FloorGroup> floorGroups(const QSqlDatabase& db, QString* error) {
    QSqlQuery q(db);
    QList<FloorGroup> out;
    if (!kva::db::exec(q, QStringLiteral("SELECT ID, Name FROM Elevator ORDER BY ID"), {}, error)) return out;
    while (q.next()) out << FloorGroup{text(q.value(0)).trimmed(), text(q.value(1))};
    return out;
}

namespace {
bool writeGroup(const QSqlDatabase& db, const Group& group, const QList<DoorRight>& rights, QString* error) {
    // Opens no transaction of its own; storeGroup holds one around it, because the description and
    // the doors' rights are separate statements.
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("UPDATE TimeGroup SET Description = ? WHERE TGNo = ?"),
                       {group.description, group.tgNo}, error))
        return false;
    // No row touched means that the group was deleted in the meantime. Stopping here avoids
    // storing rights for a group that no longer exists.
    if (q.numRowsAffected() < 1) {
        if (error) *error = QStringLiteral("group %1 is no longer in table TimeGroup").arg(group.tgNo);
        return false;
    }
    QString times, marks;
    // Builds the period part for both statements: ", Time1 = ?, Time2 = ?" and so on for the
    // update, and just as many ", ?" for the insert.
    for (int i = 1; i <= kZoneSlots; ++i) {
        times += QStringLiteral(", Time%1 = ?").arg(i);
        marks += QStringLiteral(", ?");
    }
    for (const DoorRight& r : rights) {
        // The order is Legal, Limits, the periods and then EID for an elevator door. Both
        // statements list the columns this way; the update adds the group and door after these
        // values, the insert puts them in front.
        QVariantList values{r.legal ? 1 : 0, r.limits ? 1 : 0};
        for (bool t : r.times) values << (t ? 1 : 0);
        // Only an elevator door's row names a floor group; elsewhere EID is left as it is.
        QString floor, floorColumn, floorMark;
        if (r.elevator) {
            floor = QStringLiteral(", EID = ?");
            floorColumn = QStringLiteral(", EID");
            floorMark = QStringLiteral(", ?");
            // A blank choice is stored as NULL, not as an empty text.
            values << (r.floorGroup.trimmed().isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                        : QVariant(r.floorGroup.trimmed()));
        }
        if (!kva::db::exec(q, QStringLiteral("UPDATE TGSetting SET Legal = ?, Limits = ?") + times + floor +
                                  QStringLiteral(" WHERE TGNo = ? AND DoorNo = ?"),
                           values + QVariantList{group.tgNo, r.doorNo}, error))
            return false;
        // The update is tried first and the insert runs only when it met no row, so saving again
        // does not add a second row for the door.
        if (q.numRowsAffected() > 0) continue;
        QString columns;
        for (int i = 1; i <= kZoneSlots; ++i) columns += QStringLiteral(", Time%1").arg(i);
        if (!kva::db::exec(q,
                           QStringLiteral("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits") + columns +
                               floorColumn + QStringLiteral(") VALUES (?, ?, '00', ?, ?") + marks + floorMark +
                               QStringLiteral(")"),
                           QVariantList{group.tgNo, r.doorNo} + values, error))
            return false;
    }
    return true;
}
} // namespace

bool storeGroup(const QSqlDatabase& db, const Group& group, const QList<DoorRight>& rights, QString* error,
                cardrights::Change* change) {
    kva::db::Transaction tx(db);
    if (!tx.ok(error)) return false;
    // The group's cards are read inside the same transaction as the write, so both see one state
    // of the tables.
    const std::optional<QStringList> members = cardrights::groupCards(db, group.tgNo, error);
    if (!members) return false;
    if (!cardrights::trackChange(db, *members, *members, [&] { return writeGroup(db, group, rights, error); }, change,
                                 error))
        return false;
    if (!tx.commit(error)) return false;
    return true;
}


bool deleteGroup(const QSqlDatabase& db, const QString& tgNo, QStringList* members, QString* error,
                 cardrights::Change* change) {
    kva::db::Transaction tx(db);
    if (!tx.ok(error)) return false;
    // The cards must be read before the erase, which removes the Encode rows that name them.
    const std::optional<QStringList> cards = cardrights::groupCards(db, tgNo, error);
    if (!cards) return false;
    auto erase = [&] {
        // The group's members and rights go first and its own row last, so at no step do rows
        // refer to a group that is already gone.
        for (const char* table : {"Encode", "TGSetting", "TimeGroup"})
            if (!kva::db::exec(db, QStringLiteral("DELETE FROM %1 WHERE TGNo = ?").arg(QLatin1String(table)), {tgNo},
                               error))
                return false;
        return true;
    };
    if (!cardrights::trackChange(db, *cards, *cards, erase, change, error)) return false;
    if (!tx.commit(error)) return false;
    // Filled in only after the commit, so the caller gets no cards for a deletion that did not
    // happen.
    if (members) *members = *cards;
    return true;
}

QList<Member> groupMembers(const QSqlDatabase& db, const QString& tgNo, QString* error) {
    // The LEFT JOIN keeps cards that have no Employee row, so they can still be seen and removed.
    // If the second query fails, the members already read are returned along with the error text.
    QSqlQuery q(db);
    QList<Member> out;
    if (!kva::db::exec(q,
                       QStringLiteral("SELECT c.ID, e.Name, e.EmpID, e.Department, e.\"Password\" FROM Encode c"
                                      " LEFT JOIN Employee e ON e.ID = c.ID WHERE c.TGNo = ? ORDER BY c.ID"),
                       {tgNo}, error))
        return out;
    while (q.next())
        out << Member{text(q.value(0)), text(q.value(1)), text(q.value(2)), text(q.value(3)), text(q.value(4))};
    q.finish();
    // Cards another program left in more than one group: their group is
    // read as everywhere else, and named.
    if (!kva::db::exec(q,
                       QStringLiteral("SELECT ID, TGNo FROM Encode WHERE ID IN (SELECT ID FROM Encode WHERE ID IN"
                                      " (SELECT ID FROM Encode WHERE TGNo = ?) GROUP BY ID HAVING COUNT(*) > 1)"),
                       {tgNo}, error))
        return out;
    // Each card with more than one row, mapped to all its group numbers: a card in groups 3 and 5
    // gets both, whichever of the two is shown.
    QHash<QString, QStringList> rows;
    while (q.next()) rows[text(q.value(0))] << text(q.value(1));
    q.finish();
    if (rows.isEmpty()) return out;
    for (Member& m : out) {
        const auto it = rows.constFind(m.id);
        if (it == rows.constEnd()) continue;
        const cardrights::CardGroup g = cardrights::countingGroup(*it);
        // Cards in a single group keep the default groups value.
        if (g.twice()) m.groups = g;
    }
    return out;
}

bool changeMembers(const QSqlDatabase& db, const QString& tgNo, const QStringList& add, const QStringList& remove,
                   QString* error, cardrights::Change* change) {
    kva::db::Transaction tx(db);
    if (!tx.ok(error)) return false;
    // Removing touches only this group's row. Adding first deletes the card's rows in every group,
    // so it ends up in this one alone. Because removals run first, a card in both lists ends as a
    // member.
    auto write = [&] {
        for (const QString& id : remove)
            if (!kva::db::exec(db, QStringLiteral("DELETE FROM Encode WHERE ID = ? AND TGNo = ?"), {id, tgNo}, error))
                return false;
        for (const QString& id : add)
            if (!kva::db::exec(db, QStringLiteral("DELETE FROM Encode WHERE ID = ?"), {id}, error) ||
                !kva::db::exec(db, QStringLiteral("INSERT INTO Encode (ID, TGNo) VALUES (?, ?)"), {id, tgNo}, error))
                return false;
        return true;
    };
    const QStringList cards = remove + add;
    if (!cardrights::trackChange(db, cards, cards, write, change, error)) return false;
    if (!tx.commit(error)) return false;
    return true;
}

// Drops padding and leading zeros, so "007" becomes "7"; a text that is not a number is returned
// unchanged.
QString reportGroupNumber(const QString& tgNo) {
    bool isNumber = false;
    const qlonglong n = tgNo.trimmed().toLongLong(&isNumber);
    return isNumber ? QString::number(n) : tgNo;
}

std::optional<ReportQuery> encodeReportQuery(const QSqlDatabase& db, const QString& tgNo, QString* error) {
    const std::optional<cardrights::CountingRows> encode =
        cardrights::countingRows(db, QStringLiteral("Encode"), error);
    if (!encode) return std::nullopt;
    // encode->sql stands in the FROM list, and the rest of the query refers to it as Encode. The
    // join on Employee leaves out cards without an Employee row. An empty group number reports on
    // all groups.
    ReportQuery r;
    r.sql = QStringLiteral("SELECT TimeGroup.TGNo, TimeGroup.Description,  Employee.Name, Employee.ID,"
                           "Employee.EmpID, Employee.Department From TimeGroup, ") +
            encode->sql +
            QStringLiteral(", Employee Where TimeGroup.TGNo = Encode.TGNo And Encode.id = Employee.id");
    r.values = encode->values;
    if (!tgNo.isEmpty()) {
        r.sql += QStringLiteral(" and Encode.TGno = ?");
        // This placeholder comes after those inside encode->sql, so its value must be appended
        // behind theirs.
        r.values << reportGroupNumber(tgNo);
    }
    r.sql += QStringLiteral(" ORDER BY Encode.ID");
    return r;
}

// ------------------------------------------------------------------ holidays

bool validMMDD(const QString& t) {
    // Four ASCII digits that form a real day: "0229" passes thanks to the leap year, "0230" and
    // "1301" do not.
    if (t.size() != 4) return false;
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > 127) return false;
    return QDate(2000, t.left(2).toInt(), t.mid(2).toInt()).isValid();  // 2000: a leap year
}

// The list changes only when the answer is Added. Entries that are no valid date are not counted
// towards the month's limit.
HolidayAdd addHoliday(QStringList& list, const QString& mmdd) {
    if (!validMMDD(mmdd)) return HolidayAdd::Invalid;
    if (list.contains(mmdd)) return HolidayAdd::Already;
    int inMonth = 0;
    for (const QString& d : list)
        if (validMMDD(d) && d.left(2) == mmdd.left(2)) ++inMonth;
    if (inMonth >= kMaxHolidaysPerMonth) return HolidayAdd::MonthFull;
    list << mmdd;
    // As month comes before day and both are zero-padded, text order is calendar order.
    list.sort();
    return HolidayAdd::Added;
}

int overfullMonth(const QStringList& list) {
    // Indexed by month with 0 unused; validMMDD keeps the index within 1 to 12. A month exactly at
    // the limit is still accepted, and 0 means that no month is over it.
    int count[13] = {};
    for (const QString& d : list)
        if (validMMDD(d)) ++count[d.left(2).toInt()];
    for (int m = 1; m <= 12; ++m)
        if (count[m] > kMaxHolidaysPerMonth) return m;
    return 0;
}

QStringList holidays(const QSqlDatabase& db, QString* error) {
    QSqlQuery q(db);
    QStringList out;
    if (!kva::db::exec(q, QStringLiteral("SELECT Holiday FROM Holiday"), {}, error)) return out;
    while (q.next()) {
        const QString d = text(q.value(0)).trimmed();
        // Blank and repeated entries are dropped, but an entry that is no valid date stays in the
        // list.
        if (!d.isEmpty() && !out.contains(d)) out << d;
    }
    out.sort();
    return out;
}

bool storeHolidays(const QSqlDatabase& db, const QStringList& list, QString* error) {
    // Checked before the table is touched; the month number doubles as the condition because 0
    // means none.
    if (const int m = overfullMonth(list)) {
        if (error) *error = QStringLiteral("month %1 holds more than %2 holidays").arg(m).arg(kMaxHolidaysPerMonth);
        return false;
    }
    kva::db::Transaction tx(db);
    if (!tx.ok(error)) return false;
    // The whole table is replaced, so the list must be complete. The transaction ties the deletion
    // to the inserts.
    if (!kva::db::exec(db, QStringLiteral("DELETE FROM Holiday"), {}, error)) return false;
    for (const QString& d : list)
        if (!kva::db::exec(db, QStringLiteral("INSERT INTO Holiday (Holiday) VALUES (?)"), {d}, error)) return false;
    if (!tx.commit(error)) return false;
    return true;
}

// ------------------------------------------------------------ personal modes

QString personModeCode(int index) {
    // The position is the index: 0 gives "19" and 3 gives "79". personModeIndex searches the same
    // table, so the two stay in step.
    static const char* const codes[] = {"19", "39", "59", "79"};
    return index >= 0 && index < 4 ? QString::fromLatin1(codes[index]) : QString();
}

int personModeIndex(const QString& code) {
    // Blanks around the code are ignored; an unknown code gives -1.
    for (int i = 0; i < 4; ++i)
        if (personModeCode(i) == code.trimmed()) return i;
    return -1;
}

QList<PersonMode> personModes(const QSqlDatabase& db, QString* error) {
    QSqlQuery q(db);
    QList<PersonMode> out;
    if (!kva::db::exec(q, QStringLiteral("SELECT ID, DoorNo, Mode FROM Person ORDER BY ID, DoorNo"), {}, error))
        return out;
    while (q.next()) out << PersonMode{text(q.value(0)), text(q.value(1)), text(q.value(2))};
    return out;
}

// Keeps one entry for each pair of ID and door. A known pair has its mode changed in place, which
// needs no sorting; a new one is added and the list sorted as text, so door "10" comes before "2".
void setPersonMode(QList<PersonMode>& list, const PersonMode& mode) {
    for (PersonMode& m : list)
        if (m.id == mode.id && m.doorNo == mode.doorNo) {
            m.mode = mode.mode;
            return;
        }
    list << mode;
    std::sort(list.begin(), list.end(), [](const PersonMode& a, const PersonMode& b) {
        return a.id != b.id ? a.id < b.id : a.doorNo < b.doorNo;
    });
}

bool storePersonModes(const QSqlDatabase& db, const QList<PersonMode>& list, QString* error) {
    kva::db::Transaction tx(db);
    if (!tx.ok(error)) return false;
    // Everything is deleted and written anew, so a pair missing from the list loses its mode.
    if (!kva::db::exec(db, QStringLiteral("DELETE FROM Person"), {}, error)) return false;
    for (const PersonMode& m : list)
        if (!kva::db::exec(db, QStringLiteral("INSERT INTO Person (ID, DoorNo, Mode) VALUES (?, ?, ?)"),
                           {m.id, m.doorNo, m.mode}, error))
            return false;
    if (!tx.commit(error)) return false;
    return true;
}

// ------------------------------------------------------------ duty schedule

QStringList dutyCodes() {
    // The codes skip from 3 to 5, so a position in this list is not the code: index 3 holds "5".
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
            QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")};
}

// Row 2 from 0800 to 1730 on the first five days with code 1 becomes "12,0800,1730,1111100,1".
// parseDutyLine reads the same form.
QString dutyLine(int k, const DutyRow& row) {
    return QStringLiteral("1%1,%2,%3,%4,%5").arg(k).arg(row.start, row.end, daysText(row.days), row.code);
}

bool parseDutyLine(const QString& line, int* k, DutyRow* row) {
    const QStringList f = line.trimmed().split(u',');
    if (f.size() != 5) return false;
    const QString rowCode = f[0].trimmed();
    // A leading 1 and then the row number, so "11" to "18" are accepted.
    if (rowCode.size() != 2 || rowCode[0] != u'1' || rowCode[1] < u'1' || rowCode[1] > u'8') return false;
    // The times as "HHmm" in digits of any script, stored in ASCII ones.
    const QString start = kva::readHHmm(f[1], false), end = kva::readHHmm(f[2], false);
    const QString days = f[3].trimmed(), code = f[4].trimmed();
    // Refused before anything is written, so k and row keep their values when the line is bad.
    // Whether the start lies before the end is not tested here; checkDuty does that.
    if (start.isEmpty() || end.isEmpty() || !flagsText(days, 7) || code.isEmpty()) return false;
    *k = rowCode[1].digitValue();
    row->start = start;
    row->end = end;
    row->days = daysOf(days);
    row->code = code;
    return true;
}

Check checkDuty(const DutySchedule& rows) {
    for (int i = 0; i < kDutyRows; ++i) {
        const DutyRow& r = rows[i];
        // The same rule as slotInUse: a row with no days and both times "0000" is skipped, so an
        // unfilled schedule passes.
        const bool inUse = anyDay(r.days) || r.start != QLatin1String("0000") || r.end != QLatin1String("0000");
        const Check c = checkTimes(i, r.start, r.end, inUse);
        if (c.problem != Check::None) return c;
    }
    return {};
}

QString autoClassPath() { return kva::findSiteFile(QStringLiteral("AutoClass.txt")); }

DutyFile readAutoClass(const QString& path, QString* error) {
    DutyFile out;
    QFile f(path);
    // A missing file is no error: found stays false and the error text is left alone. A file that
    // exists but cannot be opened sets the text.
    if (!f.exists()) return out;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = path + QStringLiteral(": ") + f.errorString();
        return out;
    }
    // A schedule is eight short lines; anything past that much is not one.
    const QByteArray bytes = f.read(64 * 1024);
    out.found = true;
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the carriage return that writeAutoClass puts before each line
        // feed.
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        int k = 0;
        DutyRow row;
        // Rows count from 1 in the file and from 0 in the array. If a row number appears twice,
        // the later line wins. A line that cannot be read is noted by its number, counted from 1,
        // and the others still load.
        if (parseDutyLine(line, &k, &row)) out.rows[k - 1] = row;
        else out.unreadable << i + 1;
    }
    return out;
}

bool writeAutoClass(const QString& path, const DutySchedule& rows, QString* error) {
    QByteArray bytes;
    // All rows are written, unused ones included, in order from 11 upwards.
    for (int k = 1; k <= kDutyRows; ++k) bytes += dutyLine(k, rows[k - 1]).toUtf8() + "\r\n";
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failure at any
    // step in the chain below leaves the old schedule in place.
    QSaveFile f(path);
    // The new file takes the old one's mode, or one readable by everybody
    // when there was none: the schedule is the owner's only either way.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(kva::kSiteFilePermissions) ||
        f.write(bytes) != bytes.size() || !f.commit()) {
        if (error) *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

} // namespace gm::rights
