#pragma once
// The ranges a settlement run left half settled. A run writes each day in a
// transaction of its own, so one cut between two days (the process killed,
// the machine off, a stop, a failure) leaves the days before the cut
// settled anew and the rest as they were: statistics over the range then mix
// two sets of shifts. A run notes its range in table SettleMark in the
// transaction that writes its first day, moves the note on with every day it
// writes, and takes it away in the transaction of its last day; a run that
// settles every day of another note's range takes that note away too (of a
// range it covers in part, the rest stays noted), but only a note whose run
// wrote no day since this run wrote its first: a run that went on meanwhile
// (another workstation's, say) may have written a day after this run did,
// by what it read, so its note stays. What is noted is in the
// database, so every workstation's program sees it, and each start and
// login names it until it is settled again.
#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kva::db {
class JobLock;
}

namespace tc {

// Makes table SettleMark when it is missing (the program's start).
bool ensureSettleMarks(QSqlDatabase db, QString* error = nullptr);

// The lock files of runs that were killed before they noted anything (in
// their first day's transaction), which no note names: removed, each only
// while no run holds it (the start, before it names the notes).
void removeUnnotedLocks(QSqlDatabase db);

struct SettleMark {
    QString job;        // the run's own key
    QDate first, last;  // the range still to be settled again
    QDate settledTo;    // the last day the run wrote (may lie before `first` once a later run took part of it)
    QString started;    // when the run began, "YYYY-MM-DD HH:MM:SS"
    QString owner;      // the process that ran it (kva::db::thisJobOwner())
    bool atWork = false;  // its run is still going on (here, or its process on this machine)
};
// Every note, oldest range first. False with *error.
bool readSettleMarks(QSqlDatabase db, QList<SettleMark>* marks, QString* error = nullptr);
// The notes as the operator reads them, a line each (none when there are none).
QStringList settleMarkLines(const QList<SettleMark>& marks);
// The start's and the login's notice: the lines in the error log and, when
// `box`, in a box. Nothing when no range is noted.
void nameHalfSettled(QSqlDatabase db, const QString& place, bool box);

// One run's note, written inside the transactions of the days it writes.
class SettleNote {
public:
    SettleNote(QSqlDatabase db, const QDate& first, const QDate& last);
    ~SettleNote();
    SettleNote(const SettleNote&) = delete;
    SettleNote& operator=(const SettleNote&) = delete;
    // Inside the open transaction that writes `day`: the first day notes the
    // range, each further one moves it on, the last takes it away with what
    // the run covered of other notes. False with *error (the day must then
    // not be committed).
    bool dayWritten(const QDate& day, QString* error);

private:
    bool coverOthers(QString* error);
    QSqlDatabase db_;
    QDate first_, last_;
    QString job_, started_;
    bool noted_ = false;
    // The other notes as this run's first day found them: each run's last
    // day written. Read once, inside that day's transaction.
    std::optional<QHash<QString, QString>> before_;
    std::unique_ptr<kva::db::JobLock> lock_;
};

} // namespace tc
