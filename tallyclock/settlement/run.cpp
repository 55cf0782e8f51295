#include "tallyclock/settlement/run.h"

#include "common/calendar.h"
#include "common/clocktext.h"
#include "common/schema.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/walltime.h"
#include "tallyclock/settlement/judge.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/settlemark.h"
#include "tallyclock/shell/words.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tc::settle {

namespace {

std::atomic_bool g_running{false};

// Holds the process's one run.
class RunSlot {
public:
    RunSlot() : held_(!g_running.exchange(true)) {}
    ~RunSlot() {
        if (held_) g_running = false;
    }
    bool held() const { return held_; }
    RunSlot(const RunSlot&) = delete;
    RunSlot& operator=(const RunSlot&) = delete;

private:
    bool held_;
};

// Keys compare as the database compares its text columns. Below 'A' no
// character has a case: a card of digits is its own key.
QString key(const QString& s) {
    const bool caseless =
        std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < u'A'; });
    return caseless ? s : s.toCaseFolded();
}

// A stored "YYYY-MM-DD HH:MM:SS" as seconds on one scale; -1 when it is not.
qint64 secondsOf(const QString& s) {
    const QChar* c = s.constData();
    auto digits = [&](int at, int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            const char16_t d = c[at + i].unicode();
            if (d < u'0' || d > u'9') return -1;
            v = v * 10 + (d - u'0');
        }
        return v;
    };
    auto slow = [&] {
        const QDateTime t = kva::schema::parseDateText(s);
        return t.isValid() ? t.date().toJulianDay() * 86400 + t.time().msecsSinceStartOfDay() / 1000 : qint64(-1);
    };
    if (s.size() < 10 || c[4] != u'-' || c[7] != u'-') return slow();
    const int y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2);
    int h = 0, mi = 0, sec = 0;
    if (s.size() >= 16) {
        h = digits(11, 2);
        mi = digits(14, 2);
        sec = s.size() >= 19 ? digits(17, 2) : 0;
    } else if (s.size() != 10) {
        return slow();
    }
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || sec < 0) return slow();
    const QDate day(y, mo, d);
    if (!day.isValid()) return -1;
    return day.toJulianDay() * 86400 + h * 3600 + mi * 60 + sec;
}

// The day of a stored date text, read in place (a parse through the time
// zone costs more than the rest of a day's reading); "" and other forms go
// the long way.
QDate dateOf(const QVariant& stored) {
    const qint64 secs = secondsOf(stored.toString());
    return secs < 0 ? QDate() : QDate::fromJulianDay(secs / 86400);
}

qint64 secondsOf(const QDate& day, int minute) { return day.toJulianDay() * 86400 + qint64(minute) * 60; }

// "HH:MM:00" of a minute of the day; a minute outside the day wraps into it.
QString clock(int minute) {
    minute = ((minute % 1440) + 1440) % 1440;
    const char text[] = {char('0' + minute / 600), char('0' + minute / 60 % 10), ':', char('0' + minute % 60 / 10),
                         char('0' + minute % 10), ':', '0', '0'};
    return QString::fromLatin1(text, 8);
}

// A failure of the database: the driver's text, and whether another
// connection held the database past the busy time-out.
struct DbFailure {
    QString text;
    bool busy = false;
};

// The failure of q's last statement (or of the step that ended its rows).
void failure(const QSqlQuery& q, DbFailure* f) {
    const QSqlError e = q.lastError();
    f->text = e.text();
    f->busy = kva::db::isBusy(e);
}

// Runs sql with values on q; false with *f when it fails.
bool run(QSqlQuery& q, const QString& sql, const QVariantList& values, DbFailure* f) {
    if (kva::db::exec(q, sql, values)) return true;
    failure(q, f);
    return false;
}

// Every row of sql; false with *f when the read fails, midway too.
bool readAll(const QSqlDatabase& db, const QString& sql, QList<QSqlRecord>* rows, DbFailure* f) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q, sql, {}, f)) return false;
    while (q.next()) rows->append(q.record());
    if (q.lastError().isValid()) {
        failure(q, f);
        return false;
    }
    q.finish();
    return true;
}

struct Employee {
    QString id, name, department, classId;
    int calendar = 0;  // the calendar the employee's days come from (RunInput::calendars)
    int card = 0;      // the employee's card among the run's cards (RunInput::cards)
};

struct ShiftEntry {
    Shift shift;
    QString error;  // why its texts cannot be used
    QVariant ws, we;  // the Process columns ClassWS and ClassWE of its days
};

// One calendar month: its cells in column order, Null kept as invalid.
using Month = std::vector<QVariant>;

struct RunInput {
    QList<Employee> employees;
    QHash<QString, int> cards;          // every employee's key(id), numbered from 0
    QStringList calendars;              // the employees' calendars, each stored name once
    QStringList alike;                  // by calendar: the stored names shown alike when several are, else ""
    QHash<QString, ShiftEntry> shifts;  // by stored code (names.h); the first row of a code wins
    StoredNames codes;                  // the stored shift codes
    QHash<QString, Month> months;       // by stored calendar + '\n' + month
    LeaveKinds kinds;
    QString defaultCalendar;
    Words words;
    // The reasons of employee-days that cannot be settled, in the user's words.
    QString noMonth, emptyCell, unknownCode, unreadableShift, notWritten, severalCalendars, dayLeft;
};

bool loadInput(const QSqlDatabase& db, RunInput* in, DbFailure* error) {
    in->words = Words(tc::GetWord);
    in->noMonth = tc::GetWord(2344);
    in->emptyCell = tc::GetWord(2345);
    in->unknownCode = tc::GetWord(2346);
    in->unreadableShift = tc::GetWord(2347);
    in->notWritten = tc::GetWord(2348);
    in->severalCalendars = tc::GetWord(3513);
    in->dayLeft = tc::GetWord(3514);
    // Every name is resolved here, once a run: an employee's ClassID to the
    // stored calendar it names, a cell's code to its stored shift (names.h).
    CalendarNames names;
    if (!names.read(db, &error->text)) {
        // Its look-up gives the driver's text only.
        error->busy = kva::db::isBusyText(error->text);
        return false;
    }
    in->defaultCalendar = names.defaultId();

    QList<QSqlRecord> rows;
    if (!readAll(db, "SELECT ID, Name, Department, ClassID FROM Employee ORDER BY ID", &rows, error)) return false;
    QHash<QString, int> calendars;  // index in in->calendars by the stored name or "\n" + the ClassID
    for (const QSqlRecord& r : rows) {
        Employee e{r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString(), 0, 0};
        bool several = false;
        const QString calendar = names.of(e.classId, &several);
        // A ClassID shown alike by several calendars is settled by none.
        const QString k = several ? u'\n' + e.classId : calendar;
        auto c = calendars.constFind(k);
        if (c == calendars.constEnd()) {
            c = calendars.insert(k, int(in->calendars.size()));
            in->calendars << (several ? e.classId : calendar);
            in->alike << (several ? names.stored().alike(e.classId).join(QStringLiteral(", ")) : QString());
        }
        e.calendar = *c;
        const QString card = key(e.id);
        auto at = in->cards.constFind(card);
        if (at == in->cards.constEnd()) at = in->cards.insert(card, int(in->cards.size()));
        e.card = *at;
        in->employees.push_back(e);
    }

    rows.clear();  // selectRows appends
    if (!readAll(db,
                 "SELECT CsNum, CsTs, CsTe, CsWh, CsLm, CsEm, Cs2d, CsAs, CsAe, CsBs, CsBe, CsCs, CsCe"
                 " FROM ClassData",
                 &rows, error))
        return false;
    QStringList absent = tc::words().allTexts(171);
    absent << tc::GetWord(171);
    for (const QSqlRecord& r : rows) {
        auto t = [&r](int i) { return r.value(i).toString(); };
        const StoredShift st{t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9), t(10), t(11), t(12)};
        if (r.value(0).isNull() || !in->codes.add(st.CsNum)) continue;
        ShiftEntry e;
        if (readShift(st, absent, &e.shift, &e.error) && (e.shift.classWS != 0 || e.shift.classWE != 0)) {
            e.ws = clock(e.shift.classWS - e.shift.allowLate);
            e.we = clock(e.shift.classWE + e.shift.allowEarly);
        }
        in->shifts.insert(st.CsNum, e);
    }

    QStringList cols{"ID", kva::db::quoteIdent("Month")};
    for (const QString& c : kva::calendar::dayCells()) cols << kva::db::quoteIdent(c);
    rows.clear();  // selectRows appends
    if (!readAll(db, "SELECT " + cols.join(", ") + " FROM ClassType", &rows, error)) return false;
    // Each stored calendar is read from its own rows.
    for (const QSqlRecord& r : rows) {
        const QString id = names.stored().resolve(r.value(0).toString());
        if (id.isNull()) continue;
        const QString k = id + u'\n' + r.value(1).toString().trimmed();
        if (in->months.contains(k)) continue;
        Month m;
        for (int i = 2; i < r.count(); ++i) m.push_back(r.value(i));
        in->months.insert(k, m);
    }

    rows.clear();  // selectRows appends
    if (!readAll(db, "SELECT KindNbr, KindName FROM Akind", &rows, error)) return false;
    for (const QSqlRecord& r : rows)
        if (!r.value(1).isNull()) in->kinds.add(r.value(1).toString(), r.value(0).toString());
    return true;
}

// What the employees of one calendar have on a day, before any swipe is
// looked at.
struct Plan {
    enum Kind { Error, DayOff, Flexible, NotSettled, ShiftDay } kind = Error;
    const Shift* shift = nullptr;
    QString reason;  // as the error log has it
    const ShiftEntry* entry = nullptr;
    QString text{};  // the reason in the user's words
};

// Where a day is found in a calendar.
struct DayKeys {
    QDate day;
    QString month;
    QString cell;
    size_t cellIndex = 0;

    explicit DayKeys(const QDate& d)
        : day(d), month(kva::calendar::monthKey(d)), cell(kva::calendar::dayCell(d)),
          cellIndex(size_t(kva::calendar::dayCells().indexOf(cell))) {}
};

Plan planOf(const RunInput& in, qsizetype index, const DayKeys& k) {
    Plan p;
    const QString& calendar = in.calendars[index];
    if (!in.alike[index].isEmpty()) {
        p.reason = QStringLiteral("calendar \"%1\" is shown alike by %2").arg(calendar, in.alike[index]);
        p.text = in.severalCalendars.arg(calendar, in.alike[index]);
        return p;
    }
    const auto m = in.months.constFind(calendar + u'\n' + k.month);
    if (m == in.months.constEnd()) {
        p.reason = QStringLiteral("calendar \"%1\" has no month %2").arg(calendar, k.month);
        p.text = in.noMonth.arg(calendar, k.month);
        return p;
    }
    const QVariant& value = (*m)[k.cellIndex];
    if (value.isNull()) {
        p.reason = QStringLiteral("calendar \"%1\", month %2: cell %3 is empty").arg(calendar, k.month, k.cell);
        p.text = in.emptyCell.arg(calendar, k.month, k.cell);
        return p;
    }
    const QString code = shownName(value.toString());
    if (code == u"H") return {Plan::DayOff, nullptr, {}};
    if (code == u"G") return {Plan::NotSettled, nullptr, {}};
    const QString stored = in.codes.resolve(value.toString());
    const auto sh = stored.isNull() ? in.shifts.constEnd() : in.shifts.constFind(stored);
    if (sh == in.shifts.constEnd()) {
        p.reason = QStringLiteral("shift code \"%1\" is not defined").arg(code);
        p.text = in.unknownCode.arg(code);
        return p;
    }
    if (!sh->error.isEmpty()) {
        p.reason = sh->error;
        p.text = in.unreadableShift.arg(sh->error);
        return p;
    }
    return {code == u"L" ? Plan::Flexible : Plan::ShiftDay, &sh->shift, {}, &*sh};
}

// The swipe window of a shift on `day`: from its start on the day to its end
// on the day, or on the next day for a shift that crosses midnight, the end
// minute's second 00 included.
std::pair<qint64, qint64> windowOf(const Shift& s, const QDate& day) {
    return {secondsOf(day, s.windowStart()), secondsOf(s.crosses ? day.addDays(1) : day, s.windowEnd())};
}

// A day's swipes and leave entries by the employees' cards (RunInput::cards).
// One is kept for the whole run and emptied each day, so that its lists keep
// their room.
struct DayInput {
    const QHash<QString, int>* cards = nullptr;
    std::vector<std::vector<qint64>> swipes;  // by card
    std::vector<qint64> otherSwipes;          // of cards no employee holds
    std::vector<QList<LeaveEntry>> leave;     // by card

    explicit DayInput(const QHash<QString, int>& c)
        : cards(&c), swipes(size_t(c.size())), leave(size_t(c.size())) {}

    void clear() {
        for (auto& times : swipes) times.clear();
        otherSwipes.clear();
        for (auto& entries : leave) entries.clear();
    }
    // The card among the employees' cards, -1 when no employee holds it.
    int cardOf(const QString& card) const { return cards->value(key(card), -1); }
};

bool loadDay(const QSqlDatabase& db, const QDate& day, qint64 from, qint64 to, DayInput* in, DbFailure* error) {
    in->clear();
    if (from <= to) {
        auto textOf = [](qint64 secs) {
            const QDate d = QDate::fromJulianDay(secs / 86400);
            return kva::schema::dateText(kva::wallTime(d, QTime(0, 0).addSecs(int(secs % 86400))));
        };
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!run(q, "SELECT ID, \"Date\" FROM Access WHERE AnT = 0 AND \"Date\" >= ? AND \"Date\" <= ?",
                 {textOf(from), textOf(to)}, error))
            return false;
        while (q.next()) {
            const qint64 at = secondsOf(q.value(1).toString());
            if (at < 0) continue;
            const int card = in->cardOf(q.value(0).toString());
            (card >= 0 ? in->swipes[size_t(card)] : in->otherSwipes).push_back(at);
        }
        if (q.lastError().isValid()) {
            failure(q, error);
            return false;
        }
        q.finish();
    }

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!run(q,
             "SELECT KeyinEntryNbr, CardNumber, LeaveName, StartDate, EndDate, STime, ETime FROM Keyin"
             " WHERE StartDate < ? AND EndDate >= ?",
             {day.addDays(2).toString(Qt::ISODate), day.toString(Qt::ISODate)}, error))
        return false;
    while (q.next()) {
        LeaveEntry e;
        e.number = q.value(0).toLongLong();
        e.name = q.value(2).toString();
        e.startDate = dateOf(q.value(3));
        e.endDate = dateOf(q.value(4));
        // An hour stored in another script's digits (a full-width "１３00")
        // is that hour.
        e.sTime = kva::asciiDigits(q.value(5).toString()).trimmed();
        e.eTime = kva::asciiDigits(q.value(6).toString()).trimmed();
        const int card = in->cardOf(q.value(1).toString());
        if (card >= 0) in->leave[size_t(card)].push_back(e);
    }
    if (q.lastError().isValid()) {
        failure(q, error);
        return false;
    }
    q.finish();
    return true;
}

// The first and last swipe of `card` in the window; false when it has none.
bool lookUp(const DayInput& in, int card, const Shift& s, const QDate& day, Swipes* out) {
    const std::vector<qint64>& times = in.swipes[size_t(card)];
    if (times.empty()) return false;
    const auto [from, to] = windowOf(s, day);
    qint64 first = -1, last = -1;
    for (qint64 t : times) {
        if (t < from || t > to) continue;
        if (first < 0 || t < first) first = t;
        if (last < 0 || t > last) last = t;
    }
    if (first < 0) return false;
    out->firstDate = QDate::fromJulianDay(first / 86400);
    out->lastDate = QDate::fromJulianDay(last / 86400);
    out->rs = int(first % 86400) / 60;
    out->re = int(last % 86400) / 60;
    out->firstAt = first / 60;
    out->lastAt = last / 60;
    if (s.crosses) {
        // A last swipe at midnight is a swipe, not the mark of none.
        if (out->re == 0) out->re = 1;
        if (out->rs == 0) out->rs = out->re;
    }
    return true;
}

// Whether any card swiped in the window.
bool anyIn(const DayInput& in, qint64 from, qint64 to) {
    auto inWindow = [&](qint64 t) { return t >= from && t <= to; };
    for (const auto& times : in.swipes)
        if (std::any_of(times.cbegin(), times.cend(), inWindow)) return true;
    return std::any_of(in.otherSwipes.cbegin(), in.otherSwipes.cend(), inWindow);
}

// "YYYY-MM-DD HH:MM:00" of a day and a minute of it.
QString stamp(const QDate& day, int minute) {
    int y = 0, m = 0, d = 0;
    day.getDate(&y, &m, &d);
    const char text[] = {char('0' + y / 1000 % 10), char('0' + y / 100 % 10), char('0' + y / 10 % 10),
                         char('0' + y % 10),        '-',
                         char('0' + m / 10),        char('0' + m % 10),
                         '-',                       char('0' + d / 10),
                         char('0' + d % 10),        ' ',
                         char('0' + minute / 600),  char('0' + minute / 60 % 10),
                         ':',                       char('0' + minute % 60 / 10),
                         char('0' + minute % 10),   ':',
                         '0',                       '0'};
    return QString::fromLatin1(text, 19);
}

const QStringList& processColumns() {
    static const QStringList c = [] {
        QStringList c{"ID",        "Name",    "Dep",      "Status",     "ProcDate",     "ClassWS",
                      "ClassWE",   "StartTime", "EndTime", "KeyinName", "wHour",        "OverTime",
                      "LateMinute", "TotEmptyTime", "EarlyMinute"};
        c << QStringList{"Sick", "Personal", "Special",    "Marry",    "Maternity",  "Firm",     "Firm2",
                         "Injured", "Funeral", "Train", "Maternity2", "OverWork", "ForgetCard", "Deferred1"};
        c << "Other" << "LateCounter" << "EarlyCounter";
        return c;
    }();
    return c;
}

// Where the leave columns sit among the Process columns.
constexpr int kFirstLeaveColumn = 15;
constexpr int kLeaveColumns = 14;

// For each Process leave column, its place in DayResult::leave.
const std::array<size_t, kLeaveColumns>& leaveSlots() {
    static const std::array<size_t, kLeaveColumns> places = [] {
        std::array<size_t, kLeaveColumns> s{};
        for (int i = 0; i < kLeaveColumns; ++i)
            s[size_t(i)] = size_t(leaveColumns().indexOf(processColumns()[kFirstLeaveColumn + i]));
        return s;
    }();
    return places;
}

// The stamps of a day and the next, each made once: most employees arrive
// and leave within the same few minutes.
class Stamps {
public:
    void startDay(const QDate& day) {
        day_ = day;
        std::fill(texts_.begin(), texts_.end(), QString());
    }
    const QString& of(const QDate& date, int minute) {
        const qint64 d = day_.daysTo(date);
        if (d < 0 || d > 1 || minute < 0 || minute >= 1440) {
            other_ = stamp(date, minute);
            return other_;
        }
        QString& text = texts_[size_t(d * 1440 + minute)];
        if (text.isNull()) text = stamp(date, minute);
        return text;
    }

private:
    QDate day_;
    std::vector<QString> texts_ = std::vector<QString>(2 * 1440);
    QString other_;
};

// Writes a day's Process rows. A column left out of an insert stays Null,
// so a row binds only the values it has (most of its 32 columns are Null),
// and rows with the same columns go in together, many to a statement. The
// statements are prepared once per run and kept.
class RowWriter {
public:
    struct Failure {
        QString card;
        QString error;
    };

    explicit RowWriter(const QSqlDatabase& db) : db_(db) {}

    // A row is its values set column by column in processColumns() order,
    // then ended; the columns not set stay Null.
    template <class Value>
    void set(int column, Value&& v) {
        Q_ASSERT(present_ >> column == 0);
        values_.emplace_back(std::forward<Value>(v));
        present_ |= 1u << column;
    }
    // A text column: an empty text is left out.
    void text(int column, const QString& s) {
        if (!s.isEmpty()) set(column, s);
    }
    // A minutes column: 0 and below are left out.
    void minutes(int column, double v) {
        if (v > 0) set(column, v);
    }
    void endRow() {
        rows_.push_back({present_, values_.size() - rowStart_, rowStart_});
        rowStart_ = values_.size();
        present_ = 0;
    }

    // Writes the rows ended since the last clear, but those of the cards in
    // `skip` (by key), each column set's rows in the order they came; the
    // rows that could not be written are listed. The rows stay, so that a
    // day taken back can be written again.
    qint64 flush(QList<Failure>* failures, const QSet<QString>& skip = {}) {
        ended_ = false;
        std::vector<size_t> order;
        order.reserve(rows_.size());
        for (size_t i = 0; i < rows_.size(); ++i)
            if (skip.isEmpty() || !skip.contains(key(cardOf(i)))) order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [this](size_t a, size_t b) { return rows_[a].present < rows_[b].present; });
        qint64 written = 0;
        for (size_t first = 0; first < order.size() && !ended_;) {
            size_t end = first;
            while (end < order.size() && rows_[order[end]].present == rows_[order[first]].present) ++end;
            size_t at = first;
            for (; at + kBatch <= end && !ended_; at += kBatch) {
                QString error;
                if (insert(&order[at], kBatch, &error)) written += kBatch;
                else if (!endedUnder(error)) written += oneByOne(&order[at], kBatch, failures);
            }
            if (!ended_) written += oneByOne(&order[at], end - at, failures);
            first = end;
        }
        return written;
    }

    // Whether the last flush stopped because the transaction it wrote in
    // ended under it (a rule of the database that rolls back the whole
    // transaction): nothing of the day stayed written, nor was anything
    // written after it.
    bool ended() const { return ended_; }
    // The refusal that ended it.
    const QString& endError() const { return endError_; }

    // Forgets the rows ended so far.
    void clear() {
        values_.clear();
        rows_.clear();
        rowStart_ = 0;
    }

private:
    static constexpr size_t kBatch = 20;

    struct Row {
        quint32 present;
        size_t width;  // values
        size_t at;     // its first value in values_
    };

    // The card (ID) is every row's first value.
    QString cardOf(size_t row) const { return values_[rows_[row].at].toString(); }

    qint64 oneByOne(const size_t* rows, size_t n, QList<Failure>* failures) {
        qint64 written = 0;
        for (size_t i = 0; i < n; ++i) {
            QString error;
            if (insert(rows + i, 1, &error)) ++written;
            else if (endedUnder(error)) return written;
            else failures->push_back({cardOf(rows[i]), error});
        }
        return written;
    }

    // Asked after a refused statement, before any other: a statement run
    // once the transaction has ended would be written for good on its own.
    // BEGIN fails only inside a transaction; when it starts one, the day's
    // has ended, and the new one (empty) is let go at once.
    bool endedUnder(const QString& error) {
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("BEGIN"))) return false;
        q.exec(QStringLiteral("ROLLBACK"));
        ended_ = true;
        endError_ = error;
        return true;
    }

    // The n rows of rows_ listed at `rows`, all of one column set, in one
    // statement.
    bool insert(const size_t* rows, size_t n, QString* error) {
        const quint32 present = rows_[rows[0]].present;
        auto it = statements_.find({present, n});
        if (it == statements_.end()) {
            // A run meets a handful of column sets; a bound keeps it so.
            if (statements_.size() >= 64) statements_.clear();
            QStringList cols, marks;
            for (int k = 0; k < processColumns().size(); ++k)
                if (present & (1u << k)) {
                    cols << kva::db::quoteIdent(processColumns()[k]);
                    marks << QStringLiteral("?");
                }
            const QString one = "(" + marks.join(", ") + ")";
            QStringList tuples;
            for (size_t i = 0; i < n; ++i) tuples << one;
            auto q = std::make_unique<QSqlQuery>(db_);
            if (!q->prepare("INSERT INTO Process (" + cols.join(", ") + ") VALUES " + tuples.join(", "))) {
                *error = q->lastError().text();
                return false;
            }
            it = statements_.emplace(std::make_pair(present, n), Statement{std::move(q), {}}).first;
        }
        QSqlQuery& q = *it->second.query;
        std::vector<QVariant>& bound = it->second.bound;
        size_t place = 0;
        // Many of a batch's values (the day, a shift's times, a status,
        // whole minutes) are those its statement ran with last time: only
        // the others are bound again.
        for (size_t r = 0; r < n; ++r) {
            const Row& row = rows_[rows[r]];
            for (size_t v = row.at; v < row.at + row.width; ++v, ++place) {
                if (place >= bound.size()) bound.resize(place + 1);
                if (kva::db::bindsSame(bound[place], values_[v])) continue;
                q.bindValue(int(place), values_[v]);
                bound[place] = values_[v];
            }
        }
        if (q.exec()) return true;
        *error = q.lastError().text();
        return false;
    }

    // A statement prepared for a column set and a number of rows, with the
    // values it is bound to (what it ran with last).
    struct Statement {
        std::unique_ptr<QSqlQuery> query;
        std::vector<QVariant> bound;
    };

    QSqlDatabase db_;
    std::map<std::pair<quint32, size_t>, Statement> statements_;
    // The day's rows: their values one row after another, kept for the run
    // (emptied by clear) so that their room serves every day.
    std::vector<QVariant> values_;
    std::vector<Row> rows_;
    size_t rowStart_ = 0;
    quint32 present_ = 0;
    bool ended_ = false;
    QString endError_;
};

// Deletes the day's Process rows but those of the cards in `keep` (by key):
// a day that cannot be settled for a card leaves the card's row as it was
// rather than none.
bool deleteDay(const QSqlDatabase& db, const QDate& day, const QSet<QString>& keep, DbFailure* error) {
    const QVariantList range{day.toString(Qt::ISODate), day.addDays(1).toString(Qt::ISODate)};
    const QString where = QStringLiteral("ProcDate >= ? AND ProcDate < ?");
    QSqlQuery q(db);
    if (keep.isEmpty()) {
        if (!run(q, "DELETE FROM Process WHERE " + where, range, error)) return false;
        q.finish();
        return true;
    }
    q.setForwardOnly(true);
    if (!run(q, "SELECT DISTINCT ID FROM Process WHERE " + where, range, error)) return false;
    QStringList gone;
    bool nullCard = false;
    while (q.next()) {
        if (q.value(0).isNull()) nullCard = true;
        else if (!keep.contains(key(q.value(0).toString()))) gone << q.value(0).toString();
    }
    if (q.lastError().isValid()) {
        failure(q, error);
        return false;
    }
    q.finish();
    if (nullCard && !run(q, "DELETE FROM Process WHERE ID IS NULL AND " + where, range, error)) return false;
    // In statements of a bounded number of values.
    constexpr qsizetype kChunk = 500;
    for (qsizetype at = 0; at < gone.size(); at += kChunk) {
        const QStringList part = gone.mid(at, kChunk);
        if (!run(q, "DELETE FROM Process WHERE " + where + " AND ID IN (" + kva::db::placeholders(part.size()) + ")",
                 range + kva::db::asValues(part), error))
            return false;
    }
    q.finish();
    return true;
}

void writeRow(const Employee& e, const QString& dayText, const ShiftEntry* s, const Swipes& sw, const DayResult& r,
              Stamps* stamps, RowWriter* w) {
    w->set(0, e.id);
    w->text(1, e.name);
    w->text(2, e.department);
    w->text(3, r.status);
    w->set(4, dayText);
    if (s && !s->ws.isNull()) w->set(5, s->ws);
    if (s && !s->we.isNull()) w->set(6, s->we);
    // The swipes as made: a night's swipe at 00:00 is written at 00:00,
    // though the steps read it a minute later.
    auto asMade = [](qint64 at, const QDate& date, int read) {
        return at >= 0 && date.isValid() ? int(at - minuteStamp(date, 0)) : read;
    };
    const int start = r.startTime >= 0 ? r.startTime : asMade(sw.firstAt, sw.firstDate, sw.rs);
    const QDate startDate = r.startTime >= 0 && r.startDate.isValid() ? r.startDate : sw.firstDate;
    if (sw.rs != 0) w->set(7, stamps->of(startDate, start));
    if (sw.re != 0) w->set(8, stamps->of(sw.lastDate, asMade(sw.lastAt, sw.lastDate, sw.re)));
    w->text(9, r.keyinName);
    w->minutes(10, r.wHour);
    w->minutes(11, r.overTime);
    w->minutes(12, r.lateMinute);
    w->minutes(13, r.totEmptyTime);
    w->minutes(14, r.earlyMinute);
    for (int i = 0; i < kLeaveColumns; ++i) w->minutes(kFirstLeaveColumn + i, r.leave[leaveSlots()[size_t(i)]]);
    w->minutes(29, r.other);
    if (r.lateMinute > 0) w->set(30, 1);
    if (r.earlyMinute > 0) w->set(31, 1);
    w->endRow();
}

} // namespace

RunReport settleRange(const QSqlDatabase& db, const QDate& first, const QDate& last, const std::atomic_bool& stop,
                      RunObserver* observer) {
    RunReport report;
    if (!first.isValid() || !last.isValid() || first > last) return report;
    RunSlot slot;
    if (!slot.held()) {
        report.failure = QStringLiteral("a settlement run is already going on");
        return report;
    }
    report.ran = true;
    auto fail = [&](const DbFailure& why) {
        report.failure = why.text;
        report.busy = why.busy;
        kva::logError("Settlement", why.text);
        return report;
    };

    RunInput in;
    DbFailure error;
    if (!loadInput(db, &in, &error)) return fail(error);

    RowWriter writer(db);
    DayInput dayIn(in.cards);
    // The range is noted with its first day and the note goes with its last,
    // each in that day's transaction: a run cut between them leaves it named.
    SettleNote note(db, first, last);
    Stamps stamps;

    const qint64 days = first.daysTo(last) + 1;
    const qint64 total = days * in.employees.size();
    qint64 done = 0;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        // A stop after a day's last employee ends the run before the next day.
        if (stop.load(std::memory_order_relaxed) && day > first) {
            report.stopped = true;
            return report;
        }
        if (observer) observer->dayStarted(day);
        const QString dayText = kva::schema::dateText(day);
        stamps.startDay(day);
        const QString dayIso = day.toString(Qt::ISODate);
        // The day's lines for the error log, written together (the file is
        // opened once for them).
        QStringList dayLog;

        const DayKeys keys(day);
        std::vector<Plan> plans;  // by calendar
        plans.reserve(size_t(in.calendars.size()));
        qint64 from = 0, to = -1;
        for (qsizetype c = 0; c < in.calendars.size(); ++c) {
            plans.push_back(planOf(in, c, keys));
            if (const Shift* s = plans.back().shift) {
                const auto [a, b] = windowOf(*s, day);
                if (to < from) from = a, to = b;
                else from = std::min(from, a), to = std::max(to, b);
            }
        }
        if (!loadDay(db, day, from, to, &dayIn, &error)) return fail(error);
        // Whether anyone swiped in the flexible shift's window, asked once a day.
        std::optional<bool> anyFlexible;
        // The cards whose day cannot be settled: the rows they have keep.
        QSet<QString> unsettled;

        // The day is worked out from what was read above and written at its
        // end in one short transaction (its old rows out, its new ones in), so
        // the write lock is held for the writes only, not while a day of many
        // employees is evaluated.
        for (qsizetype i = 0; i < in.employees.size(); ++i) {
            if (stop.load(std::memory_order_relaxed)) {
                kva::logErrors("Settlement", dayLog);
                report.stopped = true;
                return report;
            }
            const Employee& e = in.employees[i];
            const Plan& plan = plans[size_t(e.calendar)];
            const QList<LeaveEntry>& leave = dayIn.leave[size_t(e.card)];
            Swipes sw;
            DayResult r;
            bool write = true;
            switch (plan.kind) {
            case Plan::Error:
                report.errors.push_back({e.id, day, plan.reason, plan.text});
                dayLog << QStringLiteral("card %1, %2: %3").arg(e.id, dayIso, plan.reason);
                unsettled.insert(key(e.id));
                write = false;
                break;
            case Plan::NotSettled:
                write = false;
                break;
            case Plan::DayOff:
                r.status = in.words(209);
                break;
            case Plan::Flexible: {
                const bool found = lookUp(dayIn, e.card, *plan.shift, day, &sw);
                if (!anyFlexible) {
                    const auto [a, b] = windowOf(*plan.shift, day);
                    anyFlexible = anyIn(dayIn, a, b);
                }
                r = evaluateFlexible(day, *plan.shift, sw, found, *anyFlexible, leave, in.kinds, in.words);
                break;
            }
            case Plan::ShiftDay:
                lookUp(dayIn, e.card, *plan.shift, day, &sw);
                r = evaluateDay(day, *plan.shift, sw, leave, in.kinds, in.words);
                break;
            }
            for (const QString& line : r.log) {
                dayLog << QStringLiteral("card %1, %2: %3").arg(e.id, dayIso, line);
                report.leaveNotApplied.push_back({e.id, day, line, {}});
            }
            if (write) writeRow(e, dayText, plan.entry, sw, r, &stamps, &writer);
            ++done;
            if (observer) observer->employeeDone(e.id, done, total);
        }
        // The day's lines are logged whether or not its rows can be written.
        auto failDay = [&](const DbFailure& why) {
            kva::logErrors("Settlement", dayLog);
            return fail(why);
        };
        // Another program's write lock is waited for as long as the busy
        // time-out allows, in short tries that look at the stop between
        // them: a stop ends the wait at once, and the day keeps its old rows.
        const kva::db::LockWait wait{kva::db::busyTimeoutMs(), 100,
                                     [&stop] { return stop.load(std::memory_order_relaxed); }};
        // A row the database refuses leaves its card's old row: the day is
        // taken back and written again without the cards refused. Nothing
        // is spent on this while no row is refused.
        QSet<QString> refused;  // by key
        QList<RowWriter::Failure> failures;
        qint64 rows = 0;
        std::optional<kva::db::Transaction> tx;
        for (;;) {
            tx.emplace(db, wait);
            if (!tx->ok()) {
                if (tx->busy() && stop.load(std::memory_order_relaxed)) {
                    kva::logErrors("Settlement", dayLog);
                    report.stopped = true;
                    return report;
                }
                return failDay({tx->error(), tx->busy()});
            }
            if (!deleteDay(db, day, refused.isEmpty() ? unsettled : unsettled + refused, &error))
                return failDay(error);
            QList<RowWriter::Failure> now;
            rows = writer.flush(&now, refused);
            if (writer.ended()) {
                // The database ended the day's transaction: the day keeps
                // every old row and none of its new ones; the run stops here.
                writer.clear();
                tx.reset();
                dayLog << QStringLiteral("%1: the database ended the day's transaction (%2); its old rows are kept")
                              .arg(dayIso, writer.endError());
                return failDay({in.dayLeft.arg(dayIso, writer.endError()), false});
            }
            if (now.isEmpty()) break;
            for (const RowWriter::Failure& f : now) refused.insert(key(f.card));
            failures += now;
            tx->rollback();
        }
        writer.clear();
        for (const RowWriter::Failure& f : failures) {
            report.errors.push_back({f.card, day, f.error, in.notWritten.arg(f.error)});
            dayLog << QStringLiteral("card %1, %2: %3").arg(f.card, dayIso, f.error);
        }
        kva::logErrors("Settlement", dayLog);
        QString noteError;
        if (!note.dayWritten(day, &noteError)) return fail({noteError, kva::db::isBusyText(noteError)});
        if (!tx->commit()) return fail({tx->error(), tx->busy()});
        report.rowsWritten += rows;
        ++report.daysSettled;
    }
    return report;
}

// ---- on a worker thread ----

SettlementRun::SettlementRun(QObject* parent) : QObject(parent) {}

SettlementRun::~SettlementRun() {
    stop();
    wait();
}

void SettlementRun::wait() {
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
}

bool SettlementRun::start(const QDate& first, const QDate& last) {
    if (running_.exchange(true)) return false;
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
    stop_ = false;
    thread_ = QThread::create([this, first, last] {
        class Observer : public RunObserver {
        public:
            explicit Observer(SettlementRun* run) : run_(run) {}
            void dayStarted(const QDate& day) override { emit run_->dayStarted(day); }
            // Progress at most every half per cent, so the queue stays short.
            void employeeDone(const QString& card, qint64 done, qint64 total) override {
                if (done == total || done - shown_ >= std::max<qint64>(1, total / 200)) {
                    shown_ = done;
                    emit run_->progress(card, done, total);
                }
            }

        private:
            SettlementRun* run_;
            qint64 shown_ = 0;
        } observer(this);
        const RunReport report = settleRange(kva::db::connection(), first, last, stop_, &observer);
        kva::db::closeThreadConnection();
        running_ = false;
        emit finished(report);
    });
    thread_->start();
    return true;
}

} // namespace tc::settle
