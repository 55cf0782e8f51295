#include "tallyclock/shell/settlemark.h"

#include "common/schema.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/words.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QSet>
#include <QUuid>

namespace tc {

namespace {

const QString kTable = QStringLiteral("SettleMark");

QString dayKey(const QDate& d) { return d.toString(Qt::ISODate); }

QDate keyDay(const QVariant& v) { return QDate::fromString(v.toString().left(10), Qt::ISODate); }

QString shownDay(const QDate& d) { return d.toString(QStringLiteral("yyyy/MM/dd")); }

// The run's lock, held while it writes.
QString lockId(const QString& job) { return QStringLiteral("settle-") + job; }

const QString kColumns = QStringLiteral("\"Job\", \"FirstDay\", \"LastDay\", \"SettledTo\", \"Started\", \"Owner\"");

// The notes `tail` (a WHERE or ORDER BY clause) selects, in kColumns order;
// none where the table is not there yet.
bool selectMarks(const QSqlDatabase& db, const QString& tail, const QVariantList& values, QList<QSqlRecord>* rows,
                 QString* error) {
    rows->clear();
    if (!kva::db::tableExists(db, kTable)) return true;
    return kva::db::selectRows(db, QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM \"SettleMark\" ") + tail,
                               values, rows, error);
}

// A note of kColumns' values.
bool insertMark(const QSqlDatabase& db, const QVariantList& values, QString* error) {
    return kva::db::exec(db,
                         QStringLiteral("INSERT INTO \"SettleMark\" (") + kColumns +
                             QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?)"),
                         values, error);
}

bool atWork(const QString& owner, const QString& job) {
    return kva::db::jobOwnerState(owner, lockId(job)) == kva::db::JobOwnerState::Running;
}

} // namespace

bool ensureSettleMarks(QSqlDatabase db, QString* error) {
    if (kva::db::tableExists(db, kTable)) return true;
    const QString text = kva::schema::varchar(40);
    return kva::db::exec(db,
                         QStringLiteral("CREATE TABLE IF NOT EXISTS \"SettleMark\" (\"Job\" %1 NOT NULL, "
                                        "\"FirstDay\" %2 NOT NULL, \"LastDay\" %2 NOT NULL, \"SettledTo\" %2, "
                                        "\"Started\" %3, \"Owner\" %4, PRIMARY KEY (\"Job\", \"FirstDay\"))")
                             .arg(text, kva::schema::varchar(10), kva::schema::varchar(19),
                                  kva::schema::varchar(300)),
                         {}, error);
}

void removeUnnotedLocks(QSqlDatabase db) {
    QList<QSqlRecord> rows;
    QString error;
    if (!selectMarks(db, QString(), {}, &rows, &error)) {
        kva::logError(QStringLiteral("SettleMark"), error);
        return;
    }
    QSet<QString> noted;
    for (const QSqlRecord& r : rows) noted.insert(lockId(r.value(0).toString()));
    for (const QString& id : kva::db::jobLockIds(db, lockId(QString()))) {
        if (noted.contains(id)) continue;
        // A run at work holds its own (one that has not noted its range
        // yet); any other is let go, and so deleted, at once.
        kva::db::JobLock left;
        bool busy = false;
        left.take(db, id, &busy, nullptr);
    }
}

bool readSettleMarks(QSqlDatabase db, QList<SettleMark>* marks, QString* error) {
    marks->clear();
    QList<QSqlRecord> rows;
    if (!selectMarks(db, QStringLiteral("ORDER BY \"FirstDay\", \"LastDay\", \"Started\""), {}, &rows, error))
        return false;
    for (const QSqlRecord& r : rows) {
        SettleMark m;
        m.job = r.value(0).toString();
        m.first = keyDay(r.value(1));
        m.last = keyDay(r.value(2));
        m.settledTo = keyDay(r.value(3));
        m.started = r.value(4).toString();
        m.owner = r.value(5).toString();
        m.atWork = atWork(m.owner, m.job);
        marks->append(m);
    }
    return true;
}

QStringList settleMarkLines(const QList<SettleMark>& marks) {
    QStringList lines;
    for (const SettleMark& m : marks) {
        const QString machine = m.owner.section(QLatin1Char('|'), 3);
        // Word 3497: the range, the run's start and its machine; 3498 adds
        // the last day it settled anew, when that lies in the range.
        QString line = GetWord(3497).arg(shownDay(m.first), shownDay(m.last), QString(m.started.left(19)).replace(QLatin1Char('-'), QLatin1Char('/')),
                                         machine.isEmpty() ? QStringLiteral("?") : machine);
        if (m.settledTo.isValid() && m.settledTo >= m.first && m.settledTo < m.last)
            line += QLatin1Char(' ') + GetWord(3498).arg(shownDay(m.first), shownDay(m.settledTo));
        if (m.atWork) line += QLatin1Char(' ') + GetWord(3499);
        lines << line;
    }
    return lines;
}

void nameHalfSettled(QSqlDatabase db, const QString& place, bool box) {
    QList<SettleMark> marks;
    QString error;
    if (!readSettleMarks(db, &marks, &error)) {
        kva::logError(place, error);
        return;
    }
    if (marks.isEmpty()) return;
    const QStringList lines = settleMarkLines(marks);
    kva::logErrors(place, QStringList{GetWord(3496)} + lines);
    if (box)
        kva::MsgBox(GetWord(3496) + QStringLiteral("\r\n") + lines.join(QStringLiteral("\r\n")), kva::vbExclamation,
                    GetWord(402));
}

SettleNote::SettleNote(QSqlDatabase db, const QDate& first, const QDate& last)
    : db_(std::move(db)), first_(first), last_(last), job_(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      started_(kva::schema::dateText(kva::appClock().now())) {}

SettleNote::~SettleNote() = default;

bool SettleNote::dayWritten(const QDate& d, QString* error) {
    if (!before_) {
        QList<QSqlRecord> rows;
        if (!selectMarks(db_, QString(), {}, &rows, error)) return false;
        before_.emplace();
        for (const QSqlRecord& r : rows) before_->insert(r.value(0).toString(), r.value(3).toString());
    }
    if (d == last_) {
        // The whole range is settled: this run's note goes, and so does what
        // it covered of the notes of runs cut before.
        return (!noted_ || kva::db::exec(db_, QStringLiteral("DELETE FROM \"SettleMark\" WHERE \"Job\" = ?"), {job_},
                                         error)) &&
               coverOthers(error);
    }
    if (noted_)
        return kva::db::exec(db_, QStringLiteral("UPDATE \"SettleMark\" SET \"SettledTo\" = ? WHERE \"Job\" = ?"),
                             {dayKey(d), job_}, error);
    // Held while the run goes on: a start tells a run at work from a cut one.
    lock_ = std::make_unique<kva::db::JobLock>();
    bool busy = false;
    if (!lock_->takeAsOwner(db_, lockId(job_), &busy, error)) return false;
    if (!ensureSettleMarks(db_, error) ||
        !insertMark(db_, {job_, dayKey(first_), dayKey(last_), dayKey(d), started_, kva::db::thisJobOwner()}, error))
        return false;
    noted_ = true;
    return true;
}

bool SettleNote::coverOthers(QString* error) {
    QList<QSqlRecord> rows;
    if (!selectMarks(db_, QStringLiteral("WHERE \"FirstDay\" <= ? AND \"LastDay\" >= ?"),
                     {dayKey(last_), dayKey(first_)}, &rows, error))
        return false;
    for (const QSqlRecord& r : rows) {
        const QString job = r.value(0).toString();
        // A note made or moved on since this run's first day: its run wrote
        // a day after this run began writing, perhaps one this run had
        // already written, so what it covers may still mix two settlements.
        const auto seen = before_->constFind(job);
        if (seen == before_->cend() || seen.value() != r.value(3).toString()) continue;
        // A run still at work elsewhere takes its own note away when it ends.
        // Of one that is not, the lock file its end left goes too (the lock
        // is let go with it).
        kva::db::JobLock cut;
        if (cut.judge(db_, lockId(job), r.value(5).toString()) == kva::db::JobCut::AtWork) continue;
        const QDate first = keyDay(r.value(1)), last = keyDay(r.value(2));
        const QVariantList key{job, r.value(1)};
        if (!kva::db::exec(db_, QStringLiteral("DELETE FROM \"SettleMark\" WHERE \"Job\" = ? AND \"FirstDay\" = ?"),
                           key, error))
            return false;
        // What lies outside this run's range stays noted.
        const std::pair<QDate, QDate> left{first, first_.addDays(-1)}, right{last_.addDays(1), last};
        for (const auto& [from, to] : {left, right}) {
            if (from > to) continue;
            if (!insertMark(db_, {job, dayKey(from), dayKey(to), r.value(3), r.value(4), r.value(5)}, error))
                return false;
        }
    }
    return true;
}

} // namespace tc
