#pragma once
// The transaction a collector stores its records in (one per block of ten
// for the pointer models, one per record for the older models, which forget
// a record once they have handed it out): the History and Access rows of
// every record stored in it and the door's stored pointer, moved on by one
// per stored record, commit together or not at all. What a stored
// record does outside the database (the per-door counters, the record
// files, the live row) waits for the commit and is dropped with a rollback,
// so a record fetched again after a failed batch is written and shown once.
//
// The collector is the pointer's one writer: SaveRecord says whether it
// stored a record (SwipeContext::batch set), the collector counts it here.
//
// The transaction takes the write lock at its start: the look-ups inside it
// (employee, door) and the inserts then see the same, latest data, however
// often other connections commit.
#include "platform/db.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace gm {

class SwipeBatch {
public:
    // Where a test may stop the road as if the process had died there.
    enum class Point {
        BeforeInsert,             // a record decoded, nothing of it written
        BetweenInsertAndPointer,  // its rows written, the pointer not yet
        AfterCommit,              // rows and pointer committed, the setting mirror not yet written
    };
    // Called at each point (door, records counted so far); a hook that
    // throws ends the job there and the transaction rolls back, as a process
    // killed at that instruction would leave the database.
    using Hook = std::function<void(Point, const QString& doorNo, int counted)>;
    static void setTestHook(Hook hook);
    static void at(Point p, const QString& doorNo, int counted);

    // mirrorNow: write the pointer's setting mirror at the commit;
    // otherwise DoorCounter::flushMirror writes it later (the collectors do
    // at the end of a door's download: a rewrite of the settings file per
    // block would cost more than storing the block).
    SwipeBatch(const QString& doorNo, bool mirrorNow);
    ~SwipeBatch();  // not committed: rolled back, effects dropped
    SwipeBatch(const SwipeBatch&) = delete;
    SwipeBatch& operator=(const SwipeBatch&) = delete;

    // Starts the transaction on this thread's connection: a busy database
    // is tried again twice, or waited for as `wait` says when it waits.
    // False with *error when it could not start.
    bool begin(QString* error = nullptr, const kva::db::LockWait& wait = {});
    bool active() const { return tx_ && tx_->ok() && !done_; }
    const QString& doorNo() const { return doorNo_; }
    // The stored pointer when the batch began.
    qint32 startPointer() const { return start_; }

    // What a record stored in this batch does outside the database; runs
    // after the commit, in order, and never after a rollback (SaveRecord).
    void afterCommit(std::function<void()> effects);
    // A write of the collector's own that commits with the batch, whether
    // or not a record was counted (an older model's mark of its record
    // file: a record the decoder refused is done with all the same). Runs
    // inside the transaction just before the commit, in order; one that
    // fails rolls the batch back.
    void alsoWrite(std::function<bool(const QSqlDatabase&, QString*)> write);
    // The collector counts a record that SaveRecord stored: the pointer
    // moves on by one at the commit.
    void countRecord() { ++count_; }
    int count() const { return count_; }

    // Writes the pointer (start + count) and commits; then the memory copy,
    // the mirror and the effects, in order. Nothing counted and nothing of
    // alsoWrite: just ends the transaction. False (*error) when the commit failed: rolled back.
    bool commit(QString* error = nullptr);
    void rollback();

private:
    QString doorNo_;
    bool mirrorNow_;
    qint32 start_ = 0;
    int count_ = 0;
    bool done_ = false;
    std::unique_ptr<kva::db::Transaction> tx_;
    std::vector<std::function<void()>> effects_;
    std::vector<std::function<bool(const QSqlDatabase&, QString*)>> writes_;
};

} // namespace gm
