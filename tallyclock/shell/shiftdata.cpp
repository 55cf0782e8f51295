/*
 * Checks, stores and reads shifts (ClassData), and edits the shift calendars (ClassType) and the
 * calendar each employee is on (Employee.ClassID). A typed shift goes through shiftToStore, which
 * checkShift and saveShift both apply, so what was checked is what gets written; saveShift does no
 * checking itself, so checkShift has to come first. Calendar edits resolve the calendar's name and
 * write inside one transaction, through onCalendar or runFill. Functions report failure by their
 * result and put the text in *error or in the outcome.
 */
#include "tallyclock/shell/shiftdata.h"

#include "common/calendar.h"
#include "common/clocktext.h"
#include "common/recordset.h"
#include "platform/db.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/words.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

namespace tc {

namespace {

// The caption words of the twelve text fields, in tab order.
const int kFieldWords[12] = {142, 143, 144, 145, 146, 147, 149, 150, 151, 152, 153, 154};
// The caption words of the time fields, by TimeField.
const int kTimeWords[8] = {143, 144, 149, 150, 151, 152, 153, 154};

// Builds messages of the form field, relation, field from three words, as in joined(w, 144, 1519,
// 143) for an end that is not after its start.
QString joined(WordFn w, int a, int b, int c) { return w(a) + w(b) + w(c); }

// Exactly four ASCII digits with hour 00 to 23 and minute 00 to 59: "2359" passes, "2400" and
// "900" do not. The fixed width is what lets times be compared as plain text further on.
bool isTime(const QString& t) {
    if (t.size() != 4) return false;
    for (QChar ch : t)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    return t.left(2).toInt() <= 23 && t.mid(2).toInt() <= 59;
}

// The order must stay that of kFieldWords, since checkShift uses one index for the field and its
// caption. The index is not checked; it has to be 0 to 11.
const QString* textFields(const ShiftFields& s, int i) {
    const QString* f[12] = {&s.CsName, &s.CsTs, &s.CsTe, &s.CsWh, &s.CsLm, &s.CsEm,
                            &s.CsAs,   &s.CsAe, &s.CsBs, &s.CsBe, &s.CsCs, &s.CsCe};
    return f[i];
}

// Null and blank text both become a null string, so later code needs a single isEmpty test. Other
// text keeps its surrounding blanks.
QString cleaned(const QVariant& v) {
    const QString t = v.toString();
    return v.isNull() || t.trimmed().isEmpty() ? QString() : t;
}

FillOutcome failedFill(const QString& error) {
    FillOutcome o;
    o.error = error;
    return o;
}

// The body does its work on the open transaction and must not commit. A failure returns a fresh
// outcome, so skipped entries collected before it are dropped along with the writes, and ok is set
// only after the commit.
FillOutcome runFill(const std::function<bool(QSqlDatabase&, FillOutcome&, QString*)>& body) {
    QSqlDatabase db = kva::db::connection();
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok()) return failedFill(tx.error());
    FillOutcome o;
    QString error;
    if (!body(db, o, &error)) return failedFill(error);
    if (!tx.commit()) return failedFill(tx.error());
    o.ok = true;
    return o;
}

// Runs body on the ClassType.ID of calendar `name` (names.h) in one write
// transaction, so the calendar found is the one written.
bool onCalendar(const QString& name, const std::function<bool(QSqlDatabase&, const QString&, QString*)>& body,
                QString* error) {
    QSqlDatabase db = kva::db::connection();
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    QString id;
    if (!tx.ok()) {
        if (error) *error = tx.error();
        return false;
    }
    // If the name cannot be resolved the body does not run, and if either part fails the function
    // returns before the commit, so nothing the body wrote is kept.
    if (!calendarId(db, name, &id, error) || !body(db, id, error)) return false;
    if (!tx.commit()) {
        if (error) *error = tx.error();
        return false;
    }
    return true;
}

bool readEmployees(const QString& sql, const QVariantList& values, QList<QStringList>* rows, QString* error) {
    QSqlQuery q(kva::db::connection());
    if (!kva::db::exec(q, sql, values, error)) return false;
    // Cleared only once the query has succeeded, so a failure leaves the caller's old list as it
    // was.
    rows->clear();
    while (q.next())
        rows->append({q.value(0).toString(), cleaned(q.value(1)), cleaned(q.value(2)), cleaned(q.value(3))});
    return true;
}

} // namespace

QString builtInWord(int n) { return words().builtIn(n, kva::currentLanguage()); }

ShiftFields shiftOf(const kva::Recordset& rs) {
    ShiftFields s;
    auto t = [&](const char* name) { return cleaned(rs.value(QString::fromLatin1(name))); };
    // The code is taken without cleaned(), because saveShift finds the row again by comparing
    // CsNum with this text.
    s.CsNum = rs.text(QStringLiteral("CsNum"));
    s.CsName = t("CsName");
    s.CsTs = t("CsTs");
    s.CsTe = t("CsTe");
    s.CsWh = t("CsWh");
    s.CsLm = t("CsLm");
    s.CsEm = t("CsEm");
    s.CsAs = t("CsAs");
    s.CsAe = t("CsAe");
    s.CsBs = t("CsBs");
    s.CsBe = t("CsBe");
    s.CsCs = t("CsCs");
    s.CsCe = t("CsCe");
    const QVariant d = rs.value(QStringLiteral("Cs2d"));
    // The flag is accepted as "1", as "true" in any letter case or as any non-zero number, so the
    // way a database returns it does not matter. Null counts as a one-day shift.
    s.Cs2d = !d.isNull() && (d.toString() == QLatin1String("1") || d.toString().compare("true", Qt::CaseInsensitive) == 0 ||
                             d.toInt() != 0);
    return s;
}

// The array follows the TimeField order, the same as kTimeWords; loops from kTs to kCe depend on
// it. field has to be 0 to 7.
QString& timeText(ShiftFields& s, int field) {
    QString* f[8] = {&s.CsTs, &s.CsTe, &s.CsAs, &s.CsAe, &s.CsBs, &s.CsBe, &s.CsCs, &s.CsCe};
    return *f[field];
}

// The cast only lets the lookup above be shared; the text is handed back as const and nothing is
// written through it.
const QString& timeText(const ShiftFields& s, int field) { return timeText(const_cast<ShiftFields&>(s), field); }

// Digits of another script are turned into ASCII, but only where the result is a valid time.
// Anything else, such as word 171 or a typing error, stays as typed so that the check can judge it
// and the operator sees his own text.
ShiftFields shiftToStore(const ShiftFields& typed) {
    ShiftFields s = typed;
    for (int f = kTs; f <= kCe; ++f) {
        QString& t = timeText(s, f);
        if (const QString ascii = kva::asciiDigits(t); isTime(ascii)) t = ascii;
    }
    return s;
}

QString checkTimeField(const ShiftFields& typed, int field, WordFn w) {
    const ShiftFields s = shiftToStore(typed);
    // Word 171 is known with or without the blanks its texts may carry.
    const QString absent = w(171).trimmed();
    const QString& t = timeText(s, field);
    if (!isTime(t) && t.trimmed() != absent) return w(1518);
    // A two-day shift has one rule here, whichever field is asked about: it must end at an earlier
    // clock time than it starts. 2200 to 0600 passes, 0900 to 1800 does not. Its periods are left
    // to shapeOf in checkShift.
    if (s.Cs2d) return s.CsTe < s.CsTs ? QString() : joined(w, 144, 1520, 143);
    if (t.trimmed() == absent) return QString();
    const QString &Ts = s.CsTs, &Te = s.CsTe;
    // Times are compared as text, which is correct for four-digit times: "0900" sorts before
    // "1000". Each field is checked only against the shift's limits and the field before it, so a
    // complete check has to go through all the fields, as checkShift does.
    switch (field) {
    case kTe:
        if (Te <= Ts) return joined(w, 144, 1519, 143);
        break;
    case kAs:
        if (s.CsAs < Ts) return joined(w, 149, 1521, 143);
        if (s.CsAs > Te) return joined(w, 149, 1522, 144);
        break;
    case kAe:
        // A period must end after it starts, while the next may begin the minute the last one
        // ends: with CsAe 1200, a CsBs of 1200 is accepted and 1159 refused.
        if (s.CsAe <= s.CsAs) return joined(w, 150, 1519, 149);
        if (s.CsAe > Te) return joined(w, 150, 1522, 144);
        break;
    case kBs:
        // When the period before is absent its end holds word 171 and not a time, so there is
        // nothing to compare with.
        if (s.CsBs < s.CsAe && s.CsAe.trimmed() != absent) return joined(w, 151, 1521, 150);
        if (s.CsBs > Te) return joined(w, 151, 1522, 144);
        break;
    case kBe:
        if (s.CsBe <= s.CsBs) return joined(w, 152, 1519, 151);
        if (s.CsBe > Te) return joined(w, 152, 1522, 144);
        break;
    case kCs:
        if (s.CsCs < s.CsBe && s.CsBe.trimmed() != absent) return joined(w, 153, 1521, 152);
        if (s.CsCs > Te) return joined(w, 153, 1522, 144);
        break;
    case kCe:
        if (s.CsCe <= s.CsCs) return joined(w, 154, 1519, 153);
        if (s.CsCe > Te) return joined(w, 154, 1522, 144);
        break;
    default: break;
    }
    return QString();
}

// Returns the first complaint, or an empty string for a shift that may be saved. The order
// matters: the conversion to minutes below relies on the time fields having passed first.
QString checkShift(const ShiftFields& typed, WordFn w) {
    const ShiftFields s = shiftToStore(typed);
    for (int f = kTs; f <= kCe; ++f) {
        const QString m = checkTimeField(s, f, w);
        if (!m.isEmpty()) return m;
    }
    // Each time field is now "HHMM" or the absent-period word.
    const QString absent = w(171).trimmed();
    // "0930" gives 9 * 60 + 30 = 570; an absent time gives no value, which keeps it apart from
    // midnight, whose value is 0.
    auto minutes = [&](const QString& t) {
        return t.trimmed() == absent ? std::nullopt : std::optional<int>(t.left(2).toInt() * 60 + t.mid(2).toInt());
    };
    const ShiftShape shape = shapeOf({minutes(s.CsAs), minutes(s.CsAe), minutes(s.CsBs), minutes(s.CsBe),
                                      minutes(s.CsCs), minutes(s.CsCe)},
                                     minutes(s.CsTs).value_or(0), s.Cs2d);
    // Times that each pass alone can still form no usable set of periods, so the shape of the
    // whole is judged after the single fields.
    if (!shape.hasMeaning()) return shapeMessage(shape, w);
    // The time fields have passed their own check by now, so what this mainly finds is an empty
    // name, CsWh, CsLm or CsEm.
    for (int i = 0; i < 12; ++i)
        if (textFields(s, i)->isEmpty()) return w(kFieldWords[i]) + QStringLiteral(": ") + w(912);
    bool ok = false;
    const double hours = s.CsWh.trimmed().toDouble(&ok);
    // Hours may have a fraction and may be zero: "7.5" and "0" pass, "-1" and "eight" do not.
    if (!ok || hours < 0) return w(145) + w(1521) + QStringLiteral("0");
    for (const auto& [text, word] : {std::pair{&s.CsLm, 146}, std::pair{&s.CsEm, 147}}) {
        // These two must be whole numbers of at least zero, so "5" passes and "5.5" is refused.
        const int n = text->trimmed().toInt(&ok);
        if (!ok || n < 0) return w(word) + w(1521) + QStringLiteral("0");
    }
    return QString();
}

// Tabs count from 1 in the order of kFieldWords: 1 is the name, 2 to 6 the shift's start, end and
// three numbers, and 7 to 12 the period times, which start as absent. Any other tab gives a null
// string.
QString enterDefault(int tab, WordFn w) {
    switch (tab) {
    case 1: return w(170);
    case 2: return QStringLiteral("0900");
    case 3: return QStringLiteral("1800");
    case 4: return QStringLiteral("8");
    case 5:
    case 6: return QStringLiteral("0");
    default: return tab >= 7 && tab <= 12 ? w(171) : QString();
    }
}

bool saveShift(const ShiftFields& typed, QString* error) {
    const ShiftFields s = shiftToStore(typed);
    QSqlQuery q(kva::db::connection());
    if (!kva::db::exec(q,
                       QStringLiteral("UPDATE ClassData SET CsName = ?, CsTs = ?, CsTe = ?, CsWh = ?, CsLm = ?, "
                                      "CsEm = ?, Cs2d = ?, CsAs = ?, CsAe = ?, CsBs = ?, CsBe = ?, CsCs = ?, "
                                      "CsCe = ? WHERE CsNum = ?"),
                       {s.CsName, s.CsTs, s.CsTe, s.CsWh, s.CsLm, s.CsEm, s.Cs2d ? 1 : 0, s.CsAs, s.CsAe, s.CsBs,
                        s.CsBe, s.CsCs, s.CsCe, s.CsNum},
                       error))
        return false;
    // An UPDATE that matches no row is no database error, so the row count is what shows that the
    // code does not exist.
    if (q.numRowsAffected() != 1) {
        if (error) *error = QStringLiteral("no shift has the code ") + s.CsNum;
        return false;
    }
    return true;
}

QString codeOfChoice(const QString& text) {
    // The two words are tried before anything else; otherwise their first letter could be taken
    // for a shift code.
    if (words().matches(text, 169)) return QStringLiteral("H");
    if (words().matches(text, 940)) return QStringLiteral("G");
    // A shift is known by its code as shown (names.h).
    return shownName(text).left(1);
}

std::optional<unsigned> colourOfCode(const QString& code) {
    static const QList<std::pair<QString, unsigned>> table = {
        {"A", 0xFFFFFF}, {"B", 0x00FFFF}, {"C", 0xC0FFC0}, {"D", 0xFFE0C0}, {"E", 0xC0C000}, {"F", 0xC0C0FF},
        {"G", 0xC0C0C0}, {"H", 0xFFC0C0}, {"J", 0x00C0C0}, {"K", 0xFFFF80}, {"L", 0xFF8000},
    };
    // The code must match exactly, letter case included. One that is not in the table has no
    // colour, and the caller has to decide what to show.
    for (const auto& [c, rgb] : table)
        if (c == code) return rgb;
    return std::nullopt;
}

bool readCalendar(const QString& name, QVector<QStringList>* months, QString* error) {
    QSqlQuery q(kva::db::connection());
    const QStringList& cells = kva::calendar::dayCells();
    QString id;
    if (!calendarId(kva::db::connection(), name, &id, error)) return false;
    if (!kva::db::exec(q, QStringLiteral("SELECT \"Month\", ") + cells.join(QStringLiteral(", ")) +
                              QStringLiteral(" FROM ClassType WHERE ID = ?"),
                       {id}, error))
        return false;
    // Twelve empty rows to start with, so a month the calendar lacks stays an empty list;
    // copyCalendar recognises missing months by that.
    months->fill(QStringList(), 12);
    while (q.next()) {
        // The month is stored as text, hence the trimming and conversion. Text that is no number
        // converts to 0 and is skipped with everything else outside 1 to 12.
        const int m = q.value(0).toString().trimmed().toInt();
        if (m < 1 || m > 12) continue;
        QStringList row;
        for (int i = 0; i < cells.size(); ++i) row << q.value(i + 1).toString();
        (*months)[m - 1] = row;
    }
    return true;
}

bool writeCell(const QString& name, int month, int column, const QString& code, QString* error) {
    // The column name goes into the statement text, so it is taken from the calendar's own cell
    // names and not from the caller; an empty name means there is no such column.
    const QString cell = kva::calendar::cellName(column);
    if (cell.isEmpty() || month < 1 || month > 12) {
        if (error) *error = QStringLiteral("no such calendar cell");
        return false;
    }
    return onCalendar(name, [&](QSqlDatabase& db, const QString& id, QString* error) {
        QSqlQuery q(db);
        if (!kva::db::exec(q,
                           QStringLiteral("UPDATE ClassType SET ") + kva::db::quoteIdent(cell) +
                               QStringLiteral(" = ? WHERE ID = ? AND \"Month\" = ?"),
                           {code, id, QString::number(month)}, error))
            return false;
        // A calendar may lack the month, and the UPDATE then succeeds without changing anything;
        // the count turns that into an error, and the transaction is not committed.
        if (q.numRowsAffected() != 1) {
            if (error) *error = QStringLiteral("calendar %1 has no month %2").arg(id).arg(month);
            return false;
        }
        return true;
    }, error);
}

bool writeAllCells(const QString& name, const QString& code, QString* error) {
    QStringList sets;
    QVariantList values;
    // Names and values are collected in the same order, and the calendar's ID is appended last for
    // the WHERE clause. With no month in that clause, one statement sets all months.
    for (const QString& cell : kva::calendar::dayCells()) {
        sets << kva::db::quoteIdent(cell) + QStringLiteral(" = ?");
        values << code;
    }
    return onCalendar(name, [&](QSqlDatabase& db, const QString& id, QString* error) {
        return kva::db::exec(db,
                             QStringLiteral("UPDATE ClassType SET ") + sets.join(QStringLiteral(", ")) +
                                 QStringLiteral(" WHERE ID = ?"),
                             values + QVariantList{id}, error);
    }, error);
}

FillOutcome fillWeekends(const QString& name) {
    return runFill([&](QSqlDatabase& db, FillOutcome&, QString* error) {
        QString id;
        if (!calendarId(db, name, &id, error)) return false;
        // Sets the w6 and w7 cells of all five weeks to H in every month the calendar has; cells
        // of other weekdays keep their codes.
        return kva::db::exec(db,
                             QStringLiteral("UPDATE ClassType SET w1w6 = 'H', w1w7 = 'H', w2w6 = 'H', w2w7 = 'H', "
                                            "w3w6 = 'H', w3w7 = 'H', w4w6 = 'H', w4w7 = 'H', w5w6 = 'H', "
                                            "w5w7 = 'H' WHERE ID = ?"),
                             {id}, error);
    });
}

FillOutcome fillAlternateSaturdays(const QString& name, const QString& code) {
    return runFill([&](QSqlDatabase& db, FillOutcome&, QString* error) {
        QString id;
        if (!calendarId(db, name, &id, error)) return false;
        // Weeks 1, 3 and 5 get the given code and weeks 2 and 4 get H, which is why code is bound
        // three times. The w7 cells are not touched.
        return kva::db::exec(db,
                             QStringLiteral("UPDATE ClassType SET w1w6 = ?, w2w6 = 'H', w3w6 = ?, w4w6 = 'H', "
                                            "w5w6 = ? WHERE ID = ?"),
                             {code, code, code, id}, error);
    });
}

// Marks each date of table Holiday as H in the cell it falls on in the given year. A calendar cell
// stands for a week and weekday, so the same MMDD lands on different cells in different years.
// Entries that are no date are listed in skipped and the fill goes on; a missing month or a
// database error undoes the whole fill.
FillOutcome fillHolidays(const QString& name, int year) {
    return runFill([&](QSqlDatabase& db, FillOutcome& out, QString* error) {
        QString id;
        if (!calendarId(db, name, &id, error)) return false;
        QList<QSqlRecord> rows;
        if (!kva::db::selectRows(db, QStringLiteral("SELECT Holiday FROM Holiday"), {}, &rows, error)) return false;
        for (const QSqlRecord& r : rows) {
            const QString mmdd = r.value(0).toString();
            const QString t = mmdd.trimmed();
            bool okM = false, okD = false;
            const QDate day(year, t.left(2).toInt(&okM), t.mid(2).toInt(&okD));
            // "0229" is a valid day for 2024 but is skipped for 2023, as are "1301" and "101". The
            // text is reported as stored, blanks included.
            if (t.size() != 4 || !okM || !okD || !day.isValid()) {
                out.skipped << mmdd;
                continue;
            }
            QSqlQuery q(db);
            if (!kva::db::exec(q,
                               QStringLiteral("UPDATE ClassType SET ") +
                                   kva::db::quoteIdent(kva::calendar::dayCell(day)) +
                                   QStringLiteral(" = 'H' WHERE ID = ? AND \"Month\" = ?"),
                               {id, QString::number(day.month())}, error))
                return false;
            // No row changed means the calendar has no such month. Going on would leave a holiday
            // unmarked without anyone being told.
            if (q.numRowsAffected() == 0) {
                if (error) *error = QStringLiteral("calendar %1 has no month %2").arg(id).arg(day.month());
                return false;
            }
        }
        return true;
    });
}

bool calendarMembers(const QString& id, QList<QStringList>* rows, QString* error) {
    // An employee is on the calendar her ClassID names (names.h), as the
    // settlement settles her; none of a calendar only shown alike.
    QSqlDatabase db = kva::db::connection();
    CalendarNames names;
    if (!names.read(db, error)) return false;
    bool several = false;
    const QString calendar = names.of(id, &several);
    rows->clear();
    // The name stands for more than one stored calendar, so nobody can be said to belong to it; an
    // empty list with success is the answer.
    if (several) return true;
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("SELECT ID, EmpID, Name, Department, ClassID FROM Employee ORDER BY ID"), {},
                       error))
        return false;
    // Every employee is read and compared here because names.of has to resolve each ClassID first,
    // which a WHERE clause on the stored text could not do.
    while (q.next())
        if (sameStored(names.of(q.value(4).toString()), calendar))
            rows->append({q.value(0).toString(), cleaned(q.value(1)), cleaned(q.value(2)), cleaned(q.value(3))});
    return true;
}

bool allEmployees(QList<QStringList>* rows, QString* error) {
    return readEmployees(QStringLiteral("SELECT ID, EmpID, Name, Department FROM Employee ORDER BY ID"), {}, rows,
                         error);
}

bool setEmployeeCalendar(const QString& card, const QString& calendar, QString* error) {
    // Freeing writes the empty text, never Null. A calendar is written as
    // it is stored, so that a name shown alike to another stays its own;
    // a name not stored as given, as the one stored name it stands for, or
    // as shown when none is (names.h). The default calendar is written by
    // the name it is given.
    QString value = calendar.isNull() ? QString(QLatin1String("")) : calendar;
    // The empty text and the default calendar need no lookup and are written as they are; any
    // other name is first matched against the IDs stored in ClassType.
    if (!value.isEmpty() && !isDefaultCalendar(value)) {
        StoredNames names;
        if (!names.read(kva::db::connection(), "ClassType", "ID", error)) return false;
        bool several = false;
        const QString stored = names.resolve(value, &several);
        // One match writes the stored spelling. With several, the name stays as given, since
        // choosing one would be a guess; with none, its shown form is written.
        value = !stored.isNull() ? stored : several ? value : shownName(value);
    }
    QSqlQuery q(kva::db::connection());
    if (!kva::db::exec(q, QStringLiteral("UPDATE Employee SET ClassID = ? WHERE ID = ?"), {value, card}, error))
        return false;
    if (q.numRowsAffected() != 1) {
        if (error) *error = QStringLiteral("no employee has the card number ") + card;
        return false;
    }
    return true;
}

kva::picker::State calendarState(const CalendarNames& names, const QString& calendar, const QString& card) {
    QSqlRecord row;
    bool found = false;
    // A failed query and an unknown card both give Missing, so the caller cannot tell them apart.
    if (!kva::db::selectFirst(kva::db::connection(), QStringLiteral("SELECT ClassID FROM Employee WHERE ID = ?"),
                              {card}, &row, &found) ||
        !found)
        return kva::picker::State::Missing;
    const QVariant id = row.value(0);
    if (id.isNull() || id.toString().trimmed().isEmpty()) return kva::picker::State::Free;
    // The letter case of the name as shown counts here.
    const QString classId = id.toString();
    // Both tests must hold: the names look the same and they resolve to the same stored calendar.
    // Two stored names that are shown alike pass the first and fail the second, which gives Other.
    return shownName(classId) == shownName(calendar) && sameStored(names.of(classId), names.of(calendar))
               ? kva::picker::State::Assigned
               : kva::picker::State::Other;
}

// Reads the calendar names afresh for a single card. For a list of cards, read CalendarNames once
// and call the other overload, which saves a query per card.
kva::picker::State calendarState(const QString& calendar, const QString& card) {
    CalendarNames names;
    if (!names.read(kva::db::connection(), nullptr)) return kva::picker::State::Missing;
    return calendarState(names, calendar, card);
}

bool copyCalendar(const QString& from, const QString& toName, QString* error) {
    QSqlDatabase db = kva::db::connection();
    // The write lock is taken before the source is read, so the source cannot change between
    // reading and writing, and the target gets all the months or none.
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok()) {
        if (error) *error = tx.error();
        return false;
    }
    QVector<QStringList> months;
    QString to;
    if (!readCalendar(from, &months, error) || !calendarId(db, toName, &to, error)) return false;
    const QStringList& cells = kva::calendar::dayCells();
    QStringList sets;
    for (const QString& c : cells) sets << kva::db::quoteIdent(c) + QStringLiteral(" = ?");
    const QString update = QStringLiteral("UPDATE ClassType SET ") + sets.join(QStringLiteral(", ")) +
                           QStringLiteral(" WHERE ID = ? AND \"Month\" = ?");
    const QString insert = QStringLiteral("INSERT INTO ClassType (ID, \"Month\", ") + cells.join(QStringLiteral(", ")) +
                           QStringLiteral(") VALUES (?, ?") + QStringLiteral(", ?").repeated(cells.size()) +
                           QStringLiteral(")");
    for (int m = 1; m <= 12; ++m) {
        const QStringList& row = months[m - 1];
        // The target's own row for such a month, if it has one, is left as it is.
        if (row.isEmpty()) continue;  // the source lacks it too
        QVariantList values;
        for (const QString& v : row) values << v;
        QSqlQuery q(db);
        // The update is tried first, and the insert runs only when it matched no row, so the
        // target may have all, some or none of its months. The ID and month come last for the
        // update but first for the insert, as their placeholders stand.
        if (!kva::db::exec(q, update, values + QVariantList{to, QString::number(m)}, error)) return false;
        if (q.numRowsAffected() > 0) continue;
        if (!kva::db::exec(db, insert, QVariantList{to, QString::number(m)} + values, error)) return false;
    }
    if (!tx.commit()) {
        if (error) *error = tx.error();
        return false;
    }
    return true;
}

} // namespace tc
