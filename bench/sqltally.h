#pragma once
// The statements the engine runs on one connection, counted by their text,
// so that a benchmark can show that a path and its reference run the very
// same statements, as often as each other. The count starts when the tally
// is made and ends with it (the engine's own trace of statement starts, on
// the handle Qt's driver holds); a statement of a trigger counts with the
// one that fired it. Meant for a check run, not a timed one.
#include <QMap>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <sqlite3.h>

#include <algorithm>

namespace kvabench {

class StatementTally {
public:
    explicit StatementTally(const QSqlDatabase& db) {
        const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) handle_ = *static_cast<sqlite3* const*>(h.constData());
        if (handle_) sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &StatementTally::onStatement, this);
    }
    ~StatementTally() {
        if (handle_) sqlite3_trace_v2(handle_, 0, nullptr, nullptr);
    }
    StatementTally(const StatementTally&) = delete;
    StatementTally& operator=(const StatementTally&) = delete;

    bool active() const { return handle_ != nullptr; }
    const QMap<QString, qint64>& counts() const { return counts_; }

private:
    static int onStatement(unsigned, void* self, void*, void* text) {
        const char* sql = static_cast<const char*>(text);
        // "-- ..." marks a trigger's program: part of its statement.
        if (sql && !(sql[0] == '-' && sql[1] == '-')) ++static_cast<StatementTally*>(self)->counts_[QString::fromUtf8(sql)];
        return 0;
    }

    sqlite3* handle_ = nullptr;
    QMap<QString, qint64> counts_;
};

// What one tally ran that the other did not, or not as often: one line per
// statement ("<a's count> <b's count>  <text>"); empty when they agree.
inline QString tallyDifferences(const QMap<QString, qint64>& a, const QMap<QString, qint64>& b) {
    QStringList out;
    QMap<QString, qint64> all = a;
    for (auto it = b.begin(); it != b.end(); ++it) all.insert(it.key(), 0);
    for (auto it = all.begin(); it != all.end(); ++it) {
        const qint64 x = a.value(it.key()), y = b.value(it.key());
        if (x != y) out << QString("%1 %2  %3").arg(x).arg(y).arg(it.key().simplified());
    }
    return out.join('\n');
}

// The tally as lines "<count>  <text>", most frequent first.
inline QString tallyText(const QMap<QString, qint64>& t) {
    QList<QPair<qint64, QString>> rows;
    for (auto it = t.begin(); it != t.end(); ++it) rows << qMakePair(it.value(), it.key().simplified());
    std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    QStringList out;
    for (const auto& r : rows) out << QString("%1  %2").arg(r.first, 7).arg(r.second);
    return out.join('\n');
}

} // namespace kvabench
