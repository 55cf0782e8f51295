#pragma once
// The attendance query: settled days of a period, narrowed to a range of
// cards, departments (as settled) or staff numbers and to days with chosen
// marks, in one of five orders. The text is built from fixed clauses with
// every typed value bound; the order comes only from the five-entry table.
// The rows read back carry the date with its weekday (Monday = 1) and the
// swipes as "HH:mm", computed here rather than by the database.
#include "common/resulttable.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace tc::reports {

struct QueryChoice {
    QDate start, end;
    enum Range { NoRange, Card, Department, StaffNo };
    Range range = NoRange;
    QString from, to;  // the range's two ends, as typed or picked
    // 0 all, 1 late, 2 left early, 3 absent, 4 missing swipe, 5 overtime.
    bool conditions[6] = {true, false, false, false, false, false};
    int sort = 0;  // 0 card, 1 staff number, 2 name, 3 department, 4 date; -1 none (typed text)
};

struct QueryText {
    QString sql;
    QVariantList values;
};

// The orders, by sort entry (an index outside gives none).
QString orderClause(int sort);
// missingSwipe: the texts condition 4 looks for (word 518 in every language).
QueryText buildQuery(const QueryChoice& choice, const QStringList& missingSwipe);
// Word 518 in every language.
QStringList missingSwipeWords();

// The result columns, in order.
QStringList queryColumns();
// Runs the text and reads every row into table (columns queryColumns()).
bool runQueryText(QSqlDatabase db, const QueryText& text, kva::ResultTable* table, QString* error = nullptr);

} // namespace tc::reports
