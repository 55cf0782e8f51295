#include "tallyclock/shell/records.h"

#include "common/calendar.h"
#include "common/clocktext.h"
#include "common/schema.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "platform/walltime.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/words.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tc {

namespace {

// A stored day: a date value, ISO text, or the "yyyy / mm / dd" text older
// adds left behind.
QDate dayOf(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QDate) return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().date();
    const QString t = v.toString().trimmed();
    for (const char* form : {"yyyy-MM-dd", "yyyy/MM/dd", "yyyy / MM / dd"}) {
        const QDate d = QDate::fromString(t.left(QString::fromLatin1(form).size()), QString::fromLatin1(form));
        if (d.isValid()) return d;
    }
    return {};
}

QString hhmm(const QString& hour, const QString& minute) { return hour + minute; }

QString marks(qsizetype n) { return kva::db::placeholders(n); }
using kva::db::asValues;

QStringList defaultCalendarNames() { return words().allTexts(168); }

} // namespace

// ---- leave entries ----

LeaveFields defaultLeaveFields(const QDate& today) {
    return {today, today, QStringLiteral("09"), QStringLiteral("00"), QStringLiteral("18"), QStringLiteral("00"),
            QString()};
}

LeaveFields leaveFieldsOf(const kva::Recordset& rows, const QDate& today) {
    if (!rows.hasCurrent()) return defaultLeaveFields(today);
    const QString s = rows.text(QStringLiteral("stime")), e = rows.text(QStringLiteral("etime"));
    return {dayOf(rows.value(QStringLiteral("startdate"))), dayOf(rows.value(QStringLiteral("enddate"))),
            s.left(2), s.right(2), e.left(2), e.right(2), rows.text(QStringLiteral("LeaveName"))};
}

namespace {

SaveOutcome refused(const QString& why, QString* error) {
    if (error) *error = why;
    return SaveOutcome::Refused;
}

// Word 1518 naming the box (its words run together, as the form labels it)
// and what it holds.
QString notATime(std::initializer_list<int> box, const QString& text) {
    QStringList names;
    for (const int word : box) names << GetWord(word).trimmed();
    return GetWord(1518) + QStringLiteral("\r\n") + names.join(u' ') + QStringLiteral(": \"") + text +
           QLatin1Char('"');
}

} // namespace

std::optional<LeaveFields> readLeaveFields(const LeaveFields& f, QString* why) {
    auto refuse = [why](const QString& text) {
        if (why) *why = text;
        return std::nullopt;
    };
    // Two digits each, of any script ("１３" as a full-width input method
    // commits it), stored as their ASCII digits.
    LeaveFields out = f;
    const struct {
        const QString& typed;
        QString& read;
        int max, time, unit;
    } boxes[] = {{f.startHour, out.startHour, 23, 119, 124},
                 {f.startMinute, out.startMinute, 59, 119, 125},
                 {f.endHour, out.endHour, 23, 121, 124},
                 {f.endMinute, out.endMinute, 59, 121, 125}};
    for (const auto& b : boxes) {
        const std::optional<int> v = kva::readClockNumber(b.typed, b.max, 2, 2);
        if (!v) return refuse(notATime({b.time, b.unit}, b.typed));
        b.read = QStringLiteral("%1").arg(*v, 2, 10, QLatin1Char('0'));
    }
    if (!f.start.isValid()) return refuse(notATime({118}, QString()));
    if (!f.end.isValid()) return refuse(notATime({120}, QString()));
    // As the clock on the wall reads them: a time of the hour a clock change
    // skips is a minute like any other.
    const QDateTime from = kva::wallTime(out.start, QTime(out.startHour.toInt(), out.startMinute.toInt()));
    const QDateTime to = kva::wallTime(out.end, QTime(out.endHour.toInt(), out.endMinute.toInt()));
    if (to < from) return refuse(GetWord(3431));
    return out;
}

QString leaveRefusal(const LeaveFields& f) {
    QString why;
    return readLeaveFields(f, &why) ? QString() : why;
}

bool listLeave(kva::Recordset& rs, const QString& card) {
    return rs.Open(QStringLiteral("SELECT CardNumber, LeaveName, StartDate, STime, EndDate, ETime, KeyinEntryNbr"
                                  " FROM Keyin WHERE CardNumber = ? ORDER BY StartDate"),
                   {card});
}

SaveOutcome addLeave(const QString& card, const QString& clerkName, const LeaveFields& typed, QString* error) {
    if (typed.kind.isEmpty()) return SaveOutcome::NothingToSave;
    QString why;
    const std::optional<LeaveFields> read = readLeaveFields(typed, &why);
    if (!read) return refused(why, error);
    const LeaveFields& f = *read;
    const bool ok = kva::db::exec(
        kva::db::connection(),
        QStringLiteral("INSERT INTO Keyin (ClerkName, LeaveName, CardNumber, StartDate, EndDate, STime, ETime)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {clerkName, f.kind, card, kva::schema::dateText(f.start), kva::schema::dateText(f.end),
         hhmm(f.startHour, f.startMinute), hhmm(f.endHour, f.endMinute)},
        error);
    return ok ? SaveOutcome::Saved : SaveOutcome::Failed;
}

SaveOutcome updateLeave(const QVariant& entryNbr, const QString& card, const LeaveFields& typed, QString* error) {
    QString why;
    const std::optional<LeaveFields> read = readLeaveFields(typed, &why);
    if (!read) return refused(why, error);
    const LeaveFields& f = *read;
    QSqlQuery q(kva::db::connection());
    if (!kva::db::exec(
            q,
            QStringLiteral("UPDATE Keyin SET LeaveName = ?, CardNumber = ?, StartDate = ?, EndDate = ?, STime = ?,"
                           " ETime = ? WHERE KeyinEntryNbr = ?"),
            {f.kind, card, kva::schema::dateText(f.start), kva::schema::dateText(f.end),
             hhmm(f.startHour, f.startMinute), hhmm(f.endHour, f.endMinute), entryNbr},
            error))
        return SaveOutcome::Failed;
    // An entry another window (or another program) deleted while it was
    // being edited: nothing was written, so nothing may say "Saved".
    if (q.numRowsAffected() != 1) {
        if (error) *error = QStringLiteral("leave entry ") + entryNbr.toString() + QStringLiteral(" is no longer stored");
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}

namespace {

// Runs a statement that must change one row at least: one that finds none
// (deleted or changed meanwhile by another window or program) fails with
// `gone` as the reason, so nothing says "done" for a row that is not there.
bool changeRows(const QString& sql, const QVariantList& values, const QString& gone, QString* error) {
    QSqlQuery q(kva::db::connection());
    if (!kva::db::exec(q, sql, values, error)) return false;
    if (q.numRowsAffected() > 0) return true;
    if (error) *error = gone;
    return false;
}

} // namespace

bool deleteLeave(const QVariant& entryNbr, QString* error) {
    return changeRows(QStringLiteral("DELETE FROM Keyin WHERE KeyinEntryNbr = ?"), {entryNbr},
                      QStringLiteral("leave entry ") + entryNbr.toString() + QStringLiteral(" is no longer stored"),
                      error);
}

// ---- swipe corrections ----

QStringList correctionStatuses() {
    QStringList all = words().allTexts(163);
    const QString now = GetWord(163);
    if (!all.contains(now)) all.prepend(now);
    // The word is written with its blanks ("Re-submit card "); a status
    // that lost them (a word table that trims its words, a table taken
    // through another program's export and import) still marks a correction.
    for (const QString& text : QStringList(all)) all << text.trimmed();
    all.removeDuplicates();
    return all;
}

bool listCorrections(kva::Recordset& rs, const QString& card) {
    const QStringList st = correctionStatuses();
    return rs.Open(QStringLiteral("SELECT ID, Name, Date, Status FROM Access WHERE ID = ? AND Status IN (") +
                       marks(int(st.size())) + QStringLiteral(") ORDER BY Date"),
                   QVariantList{card} + asValues(st));
}

QString correctionDate(const QDate& day, int hour, int minute) {
    return kva::schema::dateText(kva::wallTime(day, QTime(hour, minute, 0)));
}

namespace {

// Why a correction's change wrote nothing.
QString correctionGone(const QString& card, const QString& date) {
    return date.isEmpty() ? QStringLiteral("the correction of card %1 without a date is no longer stored").arg(card)
                          : QStringLiteral("the correction of card %1 at %2 is no longer stored").arg(card, date);
}

// The correction's stamp as a condition: the date, or for an empty one the
// rows that have none.
QString stampIs(const QString& date) {
    return date.isEmpty() ? QStringLiteral("(Date IS NULL OR Date = '')") : QStringLiteral("Date = ?");
}
QVariantList stampValue(const QString& date) { return date.isEmpty() ? QVariantList() : QVariantList{date}; }

// Why a correction cannot be stored at day hour:minute ("" when it can).
QString correctionRefusal(const QDate& day, int hour, int minute) {
    if (!day.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59) return GetWord(1518);
    return {};
}

// Whether a swipe of card is stamped exactly `when`, the correction at
// `except` (when given) left out.
bool stampTaken(const QString& card, const QString& when, const QString& except, bool* taken, QString* error) {
    QString sql = QStringLiteral("SELECT COUNT(*) FROM Access WHERE ID = ? AND Date = ?");
    QVariantList values{card, when};
    if (!except.isEmpty()) {
        const QStringList st = correctionStatuses();
        sql += QStringLiteral(" AND NOT (Date = ? AND Status IN (") + marks(int(st.size())) + QStringLiteral("))");
        values << except << asValues(st);
    }
    QSqlQuery q(kva::db::connection());
    if (!kva::db::exec(q, sql, values, error) || !q.next()) return false;
    *taken = q.value(0).toLongLong() > 0;
    return true;
}

} // namespace

QString correctionTimeRefusal(const QString& hourText, const QString& minuteText, int* hour, int* minute,
                              int* box) {
    // One or two digits of any script (a typed "7" is 07, a full-width
    // "１３" is 13), within the clock's range.
    auto read = [](const QString& text, int max, int* value) {
        const std::optional<int> v = kva::readClockNumber(text, max);
        if (v) *value = *v;
        return v.has_value();
    };
    auto refused = [box](int word, const QString& text) {
        if (box) *box = word;
        return notATime({word}, text);
    };
    if (!read(hourText, 23, hour)) return refused(124, hourText);
    if (!read(minuteText, 59, minute)) return refused(125, minuteText);
    return {};
}

SaveOutcome addCorrection(const QString& card, const QString& name, const QDate& day, int hour, int minute,
                          QString* error) {
    if (const QString why = correctionRefusal(day, hour, minute); !why.isEmpty()) return refused(why, error);
    const QString when = correctionDate(day, hour, minute);
    bool taken = false;
    if (!stampTaken(card.trimmed(), when, QString(), &taken, error)) return SaveOutcome::Failed;
    if (taken) return SaveOutcome::Duplicate;
    QSqlDatabase db = kva::db::connection();
    QSqlRecord door;
    bool found = false;
    if (!kva::db::selectFirst(db, QStringLiteral("SELECT DoorNo, Description FROM Door ORDER BY DoorNo"), {}, &door,
                              &found, error))
        return SaveOutcome::Failed;
    const QString doorNo = found ? door.value(0).toString() : QStringLiteral("001");
    const QString doorDsc = found ? door.value(1).toString() : QStringLiteral("DoorNo");
    const bool ok = kva::db::exec(db,
                                  QStringLiteral("INSERT INTO Access (Name, ID, Date, DoorNo, DoorDsc, Status, AnT)"
                                                 " VALUES (?, ?, ?, ?, ?, ?, 0)"),
                                  {name.trimmed(), card.trimmed(), when, doorNo, doorDsc, GetWord(163)}, error);
    return ok ? SaveOutcome::Saved : SaveOutcome::Failed;
}

SaveOutcome moveCorrection(const QString& card, const QString& oldDate, const QDate& day, int hour, int minute,
                           QString* error) {
    if (const QString why = correctionRefusal(day, hour, minute); !why.isEmpty()) return refused(why, error);
    const QString when = correctionDate(day, hour, minute);
    bool taken = false;
    if (!stampTaken(card, when, oldDate, &taken, error)) return SaveOutcome::Failed;
    if (taken) return SaveOutcome::Duplicate;
    const QStringList st = correctionStatuses();
    const bool ok = changeRows(QStringLiteral("UPDATE Access SET Date = ?, Status = ? WHERE ID = ? AND ") +
                                   stampIs(oldDate) + QStringLiteral(" AND Status IN (") + marks(int(st.size())) +
                                   QStringLiteral(")"),
                               QVariantList{when, GetWord(163), card} + stampValue(oldDate) + asValues(st),
                               correctionGone(card, oldDate), error);
    return ok ? SaveOutcome::Saved : SaveOutcome::Failed;
}

bool deleteCorrection(const QString& card, const QString& date, QString* error) {
    const QStringList st = correctionStatuses();
    return changeRows(QStringLiteral("DELETE FROM Access WHERE ID = ? AND ") + stampIs(date) +
                          QStringLiteral(" AND Status IN (") + marks(int(st.size())) + QStringLiteral(")"),
                      QVariantList{card} + stampValue(date) + asValues(st), correctionGone(card, date), error);
}

// ---- named calendars ----

bool isDefaultCalendar(const QString& name) {
    for (const QString& d : defaultCalendarNames())
        if (sameStored(d, name)) return true;
    return false;
}

namespace {

CalendarOutcome refusal(CalendarOutcome::Kind kind) {
    switch (kind) {
    case CalendarOutcome::Empty: return {kind, GetWord(1516)};
    case CalendarOutcome::Taken: return {kind, GetWord(913) + QStringLiteral("\r\n") + GetWord(914)};
    case CalendarOutcome::Default: return {kind, GetWord(916)};
    default: return {kind, QString()};
    }
}

CalendarOutcome failed(const QString& error) { return {CalendarOutcome::Failed, error}; }

// The statement's `column IN (...)` over the stored forms, with its values.
QString inForms(const char* column, const QStringList& forms) {
    return QString::fromLatin1(column) + QStringLiteral(" IN (") + marks(forms.size()) + QStringLiteral(")");
}

// The refusals a new name meets; Done when it may be used. A name shown
// alike to a stored calendar's is taken, unless that calendar is the one
// being renamed (and no other is shown alike).
CalendarOutcome checkNewName(const CalendarNames& names, const QString& name, const QString& renaming) {
    if (name.trimmed().isEmpty()) return refusal(CalendarOutcome::Empty);
    for (const QString& d : defaultCalendarNames())
        if (sameName(d, name)) return refusal(CalendarOutcome::Default);
    for (const QString& taken : names.stored().alike(name))
        if (renaming.isNull() || !sameStored(taken, renaming)) return refusal(CalendarOutcome::Taken);
    return {};
}

bool addDefaultMonths(QSqlDatabase& db, const QString& id, QString* error) {
    for (int m = 1; m <= 12; ++m)
        if (!kva::calendar::addDefaultMonth(db, id, m, nullptr, error)) return false;
    return true;
}

// The distinct stored ClassIDs of the employees on stored calendar `id`
// (names.h: those naming it, and those only shown alike to it when no
// other calendar is).
bool classIdsOn(QSqlDatabase& db, const CalendarNames& names, const QString& id, QStringList* classIds,
                QString* error) {
    StoredNames stored;
    if (!stored.read(db, "Employee", "ClassID", error)) return false;
    classIds->clear();
    for (const QString& c : stored.all())
        if (!shownName(c).isEmpty() && sameStored(names.of(c), id)) *classIds << c;
    return true;
}

} // namespace

CalendarOutcome createCalendar(const QString& typed) {
    // Stored as the screens show it.
    const QString name = shownName(typed);
    QSqlDatabase db = kva::db::connection();
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    QString error;
    if (!tx.ok()) return failed(tx.error());
    CalendarNames names;
    if (!names.read(db, &error)) return failed(error);
    CalendarOutcome check = checkNewName(names, name, QString());
    if (!check.ok()) return check;
    if (!addDefaultMonths(db, name, &error)) return failed(error);
    if (!tx.commit()) return failed(tx.error());
    return {};
}

// The calendar stored under `oldName` goes by the new name: its months, and
// every employee on it (names.h), none of a calendar shown alike.
CalendarOutcome renameCalendar(const QString& oldName, const QString& typed) {
    if (isDefaultCalendar(oldName)) return refusal(CalendarOutcome::Default);
    const QString newName = shownName(typed);
    QSqlDatabase db = kva::db::connection();
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    QString error;
    if (!tx.ok()) return failed(tx.error());
    CalendarNames names;
    if (!names.read(db, &error)) return failed(error);
    if (names.isDefault(oldName)) return refusal(CalendarOutcome::Default);
    CalendarOutcome check = checkNewName(names, newName, oldName);
    if (!check.ok()) return check;
    QStringList classIds;
    if (!classIdsOn(db, names, oldName, &classIds, &error)) return failed(error);
    if ((!classIds.isEmpty() &&
         !kva::db::exec(db, QStringLiteral("UPDATE Employee SET ClassID = ? WHERE ") + inForms("ClassID", classIds),
                        QVariantList{newName} + asValues(classIds), &error)) ||
        !kva::db::exec(db, QStringLiteral("UPDATE ClassType SET ID = ? WHERE ID = ?"), {newName, oldName}, &error))
        return failed(error);
    if (!tx.commit()) return failed(tx.error());
    return {};
}

CalendarOutcome deleteCalendar(const QString& name) {
    if (isDefaultCalendar(name)) return refusal(CalendarOutcome::Default);
    QSqlDatabase db = kva::db::connection();
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    QString error;
    if (!tx.ok()) return failed(tx.error());
    CalendarNames names;
    if (!names.read(db, &error)) return failed(error);
    if (names.isDefault(name)) return refusal(CalendarOutcome::Default);
    QStringList classIds;
    if (!classIdsOn(db, names, name, &classIds, &error)) return failed(error);
    if (!kva::db::exec(db, QStringLiteral("DELETE FROM ClassType WHERE ID = ?"), {name}, &error) ||
        (!classIds.isEmpty() &&
         !kva::db::exec(db, QStringLiteral("UPDATE Employee SET ClassID = '' WHERE ") + inForms("ClassID", classIds),
                        asValues(classIds), &error)))
        return failed(error);
    if (!tx.commit()) return failed(tx.error());
    return {};
}

// ---- calendar repair ----

namespace {

bool holdsTwelveMonths(const QStringList& months) {
    if (months.size() != 12) return false;
    QSet<QString> seen;
    for (const QString& m : months) {
        bool ok = false;
        const int n = m.toInt(&ok);
        if (!ok || n < 1 || n > 12 || QString::number(n) != m) return false;
        seen.insert(m);
    }
    return seen.size() == 12;
}

// The default calendar keeps its rows: each faulty month is written afresh
// and rows of no month go.
bool mendMonths(QSqlDatabase& db, const QString& id, const QStringList& months, QString* error) {
    for (const QString& m : months) {
        bool ok = false;
        const int n = m.toInt(&ok);
        if (!ok || n < 1 || n > 12 || QString::number(n) != m)
            if (!kva::db::exec(db, QStringLiteral("DELETE FROM ClassType WHERE ID = ? AND \"Month\" = ?"), {id, m},
                               error))
                return false;
    }
    for (int n = 1; n <= 12; ++n)
        if (months.count(QString::number(n)) > 1 &&
            !kva::db::exec(db, QStringLiteral("DELETE FROM ClassType WHERE ID = ? AND \"Month\" = ?"),
                           {id, QString::number(n)}, error))
            return false;
    return addDefaultMonths(db, id, error);
}

// The months of each stored calendar (names.h: rows whose IDs the database
// takes for one name are one calendar), one per row, as stored (trimmed).
bool storedMonths(QSqlDatabase& db, const CalendarNames& names, QMap<QString, QStringList>* months,
                  QString* error) {
    QList<QSqlRecord> rows;
    if (!kva::db::selectRows(db, QStringLiteral("SELECT ID, \"Month\" FROM ClassType WHERE ID IS NOT NULL"), {},
                             &rows, error))
        return false;
    for (const QSqlRecord& r : rows) {
        const QString id = names.stored().resolve(r.value(0).toString());
        if (!id.isNull() && !shownName(id).isEmpty()) (*months)[id] << r.value(1).toString().trimmed();
    }
    return true;
}

} // namespace

bool repairCalendars(RepairReport* report, QString* error) {
    RepairReport local;
    RepairReport& out = report ? *report : local;
    out = {};
    QSqlDatabase db = kva::db::connection();
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok()) {
        if (error) *error = tx.error();
        return false;
    }
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("SELECT COUNT(*) FROM Employee"), {}, error) || !q.next()) return false;
    const bool anyEmployee = q.value(0).toLongLong() > 0;
    q.finish();
    if (!anyEmployee) return tx.commit();

    // Each stored calendar is its own; an employee is on the calendar her
    // ClassID names (names.h). One whose ClassID is shown alike by several
    // keeps them all: which one she is on cannot be told.
    CalendarNames names;
    QMap<QString, QStringList> calendars;  // months by stored name
    StoredNames classIds;
    if (!names.read(db, error) || !storedMonths(db, names, &calendars, error) ||
        !classIds.read(db, "Employee", "ClassID", error))
        return false;
    QStringList used;     // stored calendars someone is on
    QStringList missing;  // calendars named but not stored, as shown
    for (const QString& c : classIds.all()) {
        if (shownName(c).isEmpty()) continue;
        bool several = false;
        const QString id = names.of(c, &several);
        if (several) used << names.stored().alike(c);
        else if (calendars.contains(id) || names.isDefault(id)) used << id;
        else if (!missing.contains(shownName(c), Qt::CaseInsensitive)) missing << shownName(c);
    }
    auto isUsed = [&](const QString& id) {
        return std::any_of(used.cbegin(), used.cend(), [&](const QString& u) { return sameStored(u, id); });
    };

    // Incomplete calendars go; one someone is on comes back with the
    // default months under its stored name, and the default one keeps its
    // good months and gets the missing ones.
    for (auto it = calendars.begin(); it != calendars.end();) {
        const QString id = it.key();
        if (holdsTwelveMonths(it.value())) {
            ++it;
            continue;
        }
        if (names.isDefault(id)) {
            if (!mendMonths(db, id, it.value(), error)) return false;
            out.mended << id;
            ++it;
            continue;
        }
        if (!kva::db::exec(db, QStringLiteral("DELETE FROM ClassType WHERE ID = ?"), {id}, error)) return false;
        out.removed << id;
        if (isUsed(id)) {
            if (!addDefaultMonths(db, id, error)) return false;
            out.created << id;
            it.value() = QStringList();
            ++it;
            continue;
        }
        it = calendars.erase(it);
    }

    // Every calendar an employee names exists, under the name shown.
    for (const QString& name : missing) {
        if (!addDefaultMonths(db, name, error)) return false;
        out.created << name;
    }

    // Unassigned calendars go when there are several; the default one stays.
    QStringList unassigned;
    for (auto it = calendars.cbegin(); it != calendars.cend(); ++it)
        if (!isUsed(it.key())) unassigned << it.key();
    if (unassigned.size() > 1)
        for (const QString& id : unassigned) {
            if (names.isDefault(id)) continue;
            if (!kva::db::exec(db, QStringLiteral("DELETE FROM ClassType WHERE ID = ?"), {id}, error)) return false;
            out.removed << id;
        }

    // The default calendar exists.
    const QString def = names.defaultId();
    if (!calendars.contains(def) && names.stored().resolve(def).isNull()) {
        if (!addDefaultMonths(db, def, error)) return false;
        out.created << def;
    }
    if (!tx.commit()) {
        if (error) *error = tx.error();
        out = {};
        return false;
    }
    return true;
}

// ---- report titles ----

QString reportTitle(const QString& key, int defaultWord) {
    return kva::GetSetting(QStringLiteral("KVGatemind"), QStringLiteral("Startup"), key, GetWord(defaultWord));
}

void loadReportTitles(Shell& s) {
    s.TitleKeyin = reportTitle(QStringLiteral("rptKeyin"), 303);
    s.TitleKind = reportTitle(QStringLiteral("rptKind"), 301);
    s.TitlePatch = reportTitle(QStringLiteral("rptPatch"), 304);
    s.TitleClass = reportTitle(QStringLiteral("rptClass"), 302);
    s.TitlePersonal = reportTitle(QStringLiteral("rptPersonal"), 305);
    s.TitleSum = reportTitle(QStringLiteral("rptSum"), 307);
    s.TitleQry = reportTitle(QStringLiteral("rptQry"), 306);
}

// ---- layout width ----

int screenWidthFor(int widthPx, int heightPx) {
    switch (heightPx) {
    case 480: return 9600;
    case 600: return 12000;
    case 768: return 15360;
    default: return widthPx * 15;
    }
}

} // namespace tc
