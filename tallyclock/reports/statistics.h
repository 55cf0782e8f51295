#pragma once
// The statistics run: the settled days of a period totalled per card into
// table Summary (one row of hours texts per employee) and Summary2 (one row
// per employee and non-zero category), and the two views' rows read back.
// Plain functions over a connection handed in, so the window runs them on a
// worker and tests on their own thread. Every value is bound.
#include "common/resulttable.h"

#include <QDate>
#include <QHash>
#include <QVector>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>

namespace tc::reports {

// One total of the run, in Summary's column order.
struct Category {
    const char* process;  // the Process column summed
    const char* summary;  // the Summary column written
    int word;             // its text (cType and heading): a word, 0 for a leave kind
    const char* kind;     // the leave kind's code ("1" to "E"), else ""
    bool counter;         // a count: written as text, no Summary2 row
};
// The 22 totals: worked, absent, overtime, late, late count, early, early
// count, the fourteen leave kinds and other.
const std::vector<Category>& categories();

// The texts a run writes, looked up on the calling thread before it starts:
// cType of each category (in categories() order; "" for the counters) and
// words 219 and 217.
struct StatisticsWords {
    QStringList cType;
    QString hour, minute;
};
// In the user's language; leave kinds by their code (GetKindName), the last
// category the literal "Other".
StatisticsWords statisticsWords();

// The totals a run wrote into Summary: each card's minutes (as written in
// its ID) by category, in categories() order.
using WrittenTotals = QHash<QString, QVector<qint64>>;

struct StatisticsOutcome {
    bool ran = false;  // false: the start lies after the end and nothing changed
    bool ok = true;
    QString error;
    int employees = 0;  // Summary rows written
    int details = 0;    // Summary2 rows written
    // What the run wrote, so that its totals read back as the hours texts it
    // settled whatever the type of Summary's columns.
    std::shared_ptr<const WrittenTotals> written;
};
// Totals [start, end] (both days included), then rewrites Summary and
// Summary2 in one transaction that holds the write lock for the writes only;
// a failure rolls back and leaves both as they were.
StatisticsOutcome runStatistics(QSqlDatabase db, const QDate& start, const QDate& end, const StatisticsWords& words);

// The two views' queries: Summary with the employee's department and staff
// number (26 columns), Summary2 the same way (6 columns).
QString summaryGridSql();
QString summary2GridSql();
// Summary2 as the per-category report prints it.
QString summary2ReportSql();

// Reads a whole SELECT into a table (on any thread; the table is complete).
bool readTable(QSqlDatabase db, const QString& sql, const QVariantList& values, kva::ResultTable* table,
               QString* error = nullptr);

// The totals view (summaryGridSql) read into a table, each hours total as
// the hours text of the minutes `written` holds for its card wherever the
// column gave it back as a number of that text's value: a column of a
// numeric type reads the "1.0" of 58 minutes back as 1.
bool readSummaryGrid(QSqlDatabase db, const WrittenTotals& written, kva::ResultTable* table,
                     QString* error = nullptr);

} // namespace tc::reports
