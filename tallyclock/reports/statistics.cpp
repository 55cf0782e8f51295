/*
 * Adds up the settled days of a period per card and category, stores the totals in Summary and
 * Summary2, and reads these tables back for the grids and reports. The list in categories() drives
 * it all: the sums, the insert columns, the words and the grid columns follow its order.
 * runStatistics replaces the contents of both tables in one transaction and also returns the whole
 * minutes it wrote. readSummaryGrid takes those minutes to show the hours as hoursOf wrote them.
 */
#include "tallyclock/reports/statistics.h"

#include "platform/db.h"
#include "tallyclock/reports/hours.h"
#include "tallyclock/shell/words.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <functional>

namespace tc::reports {

// Each entry gives the Process column to sum, the Summary column to fill, the word or leave code
// that names it, and whether it is a count instead of minutes. Other lists refer to entries by
// index, so their order must stay in step: StatisticsWords::cType, the vectors in WrittenTotals
// and the total columns of the summary grid.
const std::vector<Category>& categories() {
    static const std::vector<Category> all{
        {"wHour", "wHour", 221, "", false},          {"TotEmptyTime", "Empty", 220, "", false},
        {"OverTime", "Over", 218, "", false},        {"LateMinute", "Late", 239, "", false},
        {"LateCounter", "LateCounter", 222, "", true}, {"EarlyMinute", "Early", 240, "", false},
        {"EarlyCounter", "EarlyCounter", 223, "", true}, {"Sick", "Sick", 0, "1", false},
        {"Personal", "Personal", 0, "2", false},     {"Special", "Special", 0, "3", false},
        {"Marry", "Marry", 0, "4", false},           {"Maternity", "Maternity", 0, "5", false},
        {"Firm", "Firm", 0, "6", false},             {"Injured", "Injured", 0, "7", false},
        {"Funeral", "Funeral", 0, "8", false},       {"Firm2", "Firm2", 0, "9", false},
        {"Train", "Train", 0, "A", false},           {"Maternity2", "Maternity2", 0, "B", false},
        {"Deferred1", "Deferred1", 0, "C", false},   {"OverWork", "OverWork", 0, "D", false},
        {"ForgetCard", "ForgetCard", 0, "E", false}, {"Other", "Other", 238, "", false},
    };
    return all;
}

// Looks up every text runStatistics needs, so that the run itself takes none from the word tables.
// cType gets one entry per category to keep the indexes aligned; a counter's is empty because
// counters get no Summary2 row.
StatisticsWords statisticsWords() {
    StatisticsWords w;
    for (const Category& c : categories()) {
        if (c.counter) w.cType << QString();
        else if (*c.kind) w.cType << GetKindName(QString::fromLatin1(c.kind));
        else if (QLatin1String(c.summary) == QLatin1String("Other")) w.cType << QStringLiteral("Other");
        else w.cType << GetWord(c.word);
    }
    w.hour = GetWord(219);
    w.minute = GetWord(217);
    return w;
}

namespace {

// A total as whole minutes: Null counts as 0; fractions round to the
// nearest minute, halves to even.
qint64 minutesOf(const QVariant& v) {
    if (v.isNull()) return 0;
    // So 2.5 gives 2 and 3.5 gives 4, under the default rounding mode.
    return qint64(std::nearbyint(v.toDouble()));
}

// The total columns in category order, each quoted and preceded by prefix: nothing for the INSERT,
// "s." for the joined SELECT.
QString summaryColumns(const QString& prefix) {
    QStringList cols;
    for (const Category& c : categories()) cols << prefix + kva::db::quoteIdent(QString::fromLatin1(c.summary));
    return cols.join(QStringLiteral(", "));
}

} // namespace

StatisticsOutcome runStatistics(QSqlDatabase db, const QDate& start, const QDate& end, const StatisticsWords& words) {
    StatisticsOutcome out;
    // Checked before anything is deleted: a reversed period changes nothing.
    if (!start.isValid() || !end.isValid() || start > end) return out;
    // Tells a run that was tried, even if it then failed, from a period refused above.
    out.ran = true;
    // Clears the counts, since rows inserted before the failure were never committed. out.written
    // is still unset here, as it is assigned only after a successful commit.
    auto fail = [&out](const QString& e) {
        out.ok = false;
        out.error = e;
        out.employees = out.details = 0;
        return out;
    };

    QString error;
    // Totals by card; the name is the employee's. Read before the write lock
    // is taken: a long period sums many days of Process, and the collection
    // must not wait for that.
    QStringList sums;
    for (const Category& c : categories())
        sums << QStringLiteral("SUM(%1)").arg(QString::fromLatin1(c.process));
    QSqlQuery q(db);
    if (!kva::db::exec(q,
                       QStringLiteral("SELECT ID, ") + sums.join(QStringLiteral(", ")) +
                           QStringLiteral(" FROM Process WHERE ProcDate >= ? AND ProcDate < ? GROUP BY ID"),
                       {start.toString(Qt::ISODate), end.addDays(1).toString(Qt::ISODate)}, &error))
        return fail(error);
    const int n = int(categories().size());
    auto written = std::make_shared<WrittenTotals>();
    QHash<QString, QVector<QVariant>> totals;  // by card, letter case ignored as the database compares
    while (q.next()) {
        QVector<QVariant> v(n);
        // Column 0 is the card, so category i is in column i + 1.
        for (int i = 0; i < n; ++i) v[i] = q.value(i + 1);
        totals.insert(q.value(0).toString().toUpper(), v);
    }
    // Ends the read before the write transaction starts.
    q.finish();

    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok()) return fail(tx.error());
    if (!kva::db::exec(db, QStringLiteral("DELETE FROM Summary2"), {}, &error) ||
        !kva::db::exec(db, QStringLiteral("DELETE FROM Summary"), {}, &error))
        return fail(error);
    // A period without settled days still empties both tables, so totals of an earlier run do not
    // remain; written is then an empty map, not a null pointer.
    if (totals.isEmpty()) {
        if (!tx.commit()) return fail(tx.error());
        out.written = std::move(written);
        return out;
    }

    QSqlQuery emp(db);
    if (!kva::db::exec(emp, QStringLiteral("SELECT ID, Name FROM Employee ORDER BY ID"), {}, &error)) return fail(error);
    // One mark for each category and two more for ID and Name.
    QStringList marks(n + 2, QStringLiteral("?"));
    const QString insertSummary = QStringLiteral("INSERT INTO Summary (ID, Name, ") + summaryColumns(QString()) +
                                  QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    const QString insertDetail =
        QStringLiteral("INSERT INTO Summary2 (ID, Name, cType, TotalTime) VALUES (?, ?, ?, ?)");
    while (emp.next()) {
        const QString card = emp.value(0).toString();
        const auto it = totals.constFind(card.toUpper());
        // Only employees with settled days in the period get rows; totals of a card that is not in
        // Employee are left out.
        if (it == totals.constEnd()) continue;
        // A copy, because the remove below invalidates the iterator.
        const QVector<QVariant> sum = *it;
        totals.remove(card.toUpper());  // a card listed twice is counted once
        const QString name = emp.value(1).toString();
        QVariantList row{card, name.trimmed().isEmpty() ? QVariant() : QVariant(name)};
        // Keyed by the card as Employee spells it, which is also the ID inserted into Summary, so
        // readSummaryGrid finds it by exact text.
        QVector<qint64>& minutes = (*written)[card];
        minutes.resize(n);
        for (int i = 0; i < n; ++i) {
            const Category& c = categories()[size_t(i)];
            const qint64 m = minutesOf(sum[i]);
            minutes[i] = m;
            if (c.counter) {
                // Counters go in as plain numbers. Other totals go in as decimal hours, and again
                // as a Summary2 row unless they are zero: 450 minutes give "7.5" here and "7
                // <hour>30 <min>" there.
                row << QString::number(m);
                continue;
            }
            const HoursTexts t = hoursOf(m, words.hour, words.minute);
            row << t.hours;
            if (m == 0) continue;
            if (!kva::db::execCached(db, insertDetail, {card, name, words.cType.value(i), t.hoursMinutes}, &error))
                return fail(error);
            ++out.details;
        }
        if (!kva::db::execCached(db, insertSummary, row, &error)) return fail(error);
        ++out.employees;
    }
    emp.finish();
    if (!tx.commit()) return fail(tx.error());
    out.written = std::move(written);
    return out;
}

// The LEFT JOIN keeps totals whose card has since left Employee, with Department and EmpID Null.
// readSummaryGrid relies on the card being column 2 and the totals starting at column 4.
QString summaryGridSql() {
    return QStringLiteral("SELECT e.Department, s.Name, s.ID, e.EmpID, ") + summaryColumns(QStringLiteral("s.")) +
           QStringLiteral(" FROM Summary s LEFT JOIN Employee e ON s.ID = e.ID ORDER BY s.ID");
}

QString summary2GridSql() {
    return QStringLiteral("SELECT e.Department, s.Name, s.ID, e.EmpID, s.cType, s.TotalTime"
                          " FROM Summary2 s LEFT JOIN Employee e ON s.ID = e.ID ORDER BY s.ID, s.cType");
}

QString summary2ReportSql() {
    return QStringLiteral("SELECT ID, Name, cType, TotalTime FROM Summary2 ORDER BY ID, cType");
}

namespace {

// Reads sql into table; each row through `adjust` when given.
bool readRows(QSqlDatabase db, const QString& sql, const QVariantList& values, kva::ResultTable* table,
              QString* error, const std::function<void(QVector<QVariant>&)>& adjust) {
    QSqlQuery q(db);
    // Has to be set before the query runs; rows are read once, in order, so the driver need not
    // cache them.
    q.setForwardOnly(true);
    if (!kva::db::exec(q, sql, values, error)) return false;
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
    table->setFieldNames(names);
    kva::ResultPageBuilder page(int(names.size()));
    QVector<QVariant> row(names.size());
    while (q.next()) {
        if (adjust) {
            for (int i = 0; i < row.size(); ++i) row[i] = q.value(i);
            adjust(row);
            page.addRow(row);
        } else {
            page.addRow(q);
        }
        // Rows are handed over in pages of 4000, so the table can already hold some of them when a
        // later read fails.
        if (page.rowCount() >= 4000) table->append(page.take());
    }
    // next() also returns false on an error, so only this check tells a broken read from the end
    // of the rows.
    if (q.lastError().isValid()) {
        if (error) *error = q.lastError().text();
        return false;
    }
    if (page.rowCount() > 0) table->append(page.take());
    // Reached only when all rows were read; after a failure the table is not marked complete.
    table->setComplete(true);
    return true;
}

} // namespace

bool readTable(QSqlDatabase db, const QString& sql, const QVariantList& values, kva::ResultTable* table,
               QString* error) {
    return readRows(db, sql, values, table, error, {});
}

bool readSummaryGrid(QSqlDatabase db, const WrittenTotals& written, kva::ResultTable* table, QString* error) {
    // The grid's columns: department, name, card, staff number, then the totals.
    constexpr int kCard = 2, kFirstTotal = 4;
    return readRows(db, summaryGridSql(), {}, table, error, [&written](QVector<QVariant>& row) {
        const auto it = written.constFind(row[kCard].toString());
        // A card that is not in written keeps its values as the database gave them.
        if (it == written.constEnd()) return;
        for (int i = 0; i < int(categories().size()) && i < it->size(); ++i) {
            QVariant& v = row[kFirstTotal + i];
            const int type = v.metaType().id();
            // Only numeric hours are replaced. Counters, Nulls and columns the driver already
            // returns as text stay as they are.
            if (categories()[size_t(i)].counter || v.isNull() ||
                (type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int))
                continue;
            const QString text = hoursOf((*it)[i], QString(), QString()).hours;
            // The text replaces the number only if both are the same value: 450 minutes give
            // "7.5", which takes the place of a stored 7.5. If the table holds something else,
            // such as the totals of another run, the stored value stands.
            if (text.toDouble() == v.toDouble()) v = text;
        }
    });
}

} // namespace tc::reports
