#pragma once
// The settlement run: for each day of a range and each employee, the day's
// shift from the employee's calendar, the first and last attendance swipe in
// the shift's window, the day judged (judge.h) and one Process row written.
//
// It reads each input once: the employees, shifts, calendars and leave kinds
// once per run, the swipes and leave entries once per day. A day is written
// in one transaction (its old rows deleted, its new rows added with one
// prepared insert), so a stop or a failure leaves the day as it was; the
// range is noted with its first day and its note goes with its last
// (settlemark.h), so a run cut between the two leaves its range named. An
// employee-day that cannot be settled (no calendar month, an empty cell, an
// unknown code, a shift whose texts are not valid) writes no row and goes to
// the run's error list.
#include <QDate>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <atomic>

namespace tc::settle {

struct RunError {
    QString card;
    QDate day;
    QString reason;  // as the error log has it
    QString text;    // the reason in the user's words; "" where it has none of its own (reason is shown)
};

struct RunReport {
    bool ran = false;       // false: a reversed range, or another run was going on (failure says which)
    // Stopped between employees, or while waiting for another program's
    // lock to write a day: the day in progress kept its old rows.
    bool stopped = false;
    QString failure;        // why the run ended early (the database), "" when it did not
    // The failure was another connection holding the database past the busy
    // time-out: the day it met the lock kept its old rows.
    bool busy = false;
    int daysSettled = 0;    // days written, from the range's first day on
    qint64 rowsWritten = 0;
    QList<RunError> errors;  // employee-days without a row, each also in the error log
    // Employee-days settled with some of their leave not applied (an entry
    // that cannot be read or ends before it starts, a shift whose periods
    // have no meaning as a day): the day's lines of the error log.
    QList<RunError> leaveNotApplied;
};

// Where a run reports its way through the range.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void dayStarted(const QDate& day) { Q_UNUSED(day); }
    // After each employee-day: its card, and employee-days done of all.
    virtual void employeeDone(const QString& card, qint64 done, qint64 total) {
        Q_UNUSED(card);
        Q_UNUSED(done);
        Q_UNUSED(total);
    }
};

// Settles first..last (both included) on `db`, testing `stop` before every
// employee and while a day waits for another program's write lock. One run at a time in the process: a second call while one runs
// returns at once with ran false. A reversed range changes nothing.
RunReport settleRange(const QSqlDatabase& db, const QDate& first, const QDate& last, const std::atomic_bool& stop,
                      RunObserver* observer = nullptr);

// A run on a worker thread with its own connection; it reports by queued
// signals to the thread that owns this object.
class SettlementRun : public QObject {
    Q_OBJECT
public:
    explicit SettlementRun(QObject* parent = nullptr);
    ~SettlementRun() override;  // stops a run and waits for it

    // False (and nothing starts) while a run is going on.
    bool start(const QDate& first, const QDate& last);
    // The run stops before its next employee.
    void stop() { stop_ = true; }
    bool isRunning() const { return running_; }
    // Waits until the run has ended (its finished signal may still be queued).
    void wait();

signals:
    void dayStarted(const QDate& day);
    void progress(const QString& card, qint64 value, qint64 maximum);
    void finished(const tc::settle::RunReport& report);

private:
    class Worker;
    std::atomic_bool stop_{false};
    std::atomic_bool running_{false};
    QThread* thread_ = nullptr;
};

} // namespace tc::settle
