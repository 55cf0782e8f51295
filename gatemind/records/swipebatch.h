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
//
// The records are judged against the pointer the batch starts from (the
// memory copy, or one the collector read inside the transaction), and the
// commit moves the pointer only from that value: when another program (a
// second console) moved it meanwhile, nothing of the batch stays (moved()),
// the memory copy is read again, and the collector judges its records anew.
#include "platform/db.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace gm {

class SwipeBatch {
public:
    // Where a test may stop the road as if the process had died there.
    enum class Point {
        BeforeBegin,              // a batch about to take the write lock, nothing of it under way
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
    // The stored pointer the batch judges its records against.
    qint32 startPointer() const { return start_; }
    // The door's stored pointer as the collector read it inside this
    // transaction (under its write lock; none: the door has none yet): the
    // batch starts from it.
    void readPointer(std::optional<qint32> pointer) {
        start_ = from_ = pointer.value_or(0);
        hadPointer_ = pointer.has_value();
    }

    // What a record stored in this batch does outside the database; runs
    // after the commit, in order, and never after a rollback (SaveRecord).
    void afterCommit(std::function<void()> effects);
    // A write of the collector's own that commits with the batch, whether
    // or not a record was counted (an older model's mark of its record
    // file: a record the decoder refused is done with all the same). Runs
    // inside the transaction just before the commit, after the pointer's, in
    // order; one that fails rolls the batch back.
    void alsoWrite(std::function<bool(const QSqlDatabase&, QString*)> write);
    // The collector counts a record that SaveRecord stored: the pointer
    // moves on by one at the commit, and the record is kept as the one it
    // counted last.
    void countRecord(const QByteArray& record);
    int count() const { return count_; }

    // Writes the pointer (start + count) and commits; then the memory copy,
    // the mirror and the effects, in order. Nothing counted and nothing of
    // alsoWrite: just ends the transaction. False (*error) when the commit failed: rolled back.
    bool commit(QString* error = nullptr);
    void rollback();
    // The commit failed because another program moved the pointer since
    // the batch started from it.
    bool moved() const { return moved_; }

private:
    QString doorNo_;
    bool mirrorNow_;
    qint32 start_ = 0;
    qint32 from_ = 0;        // the pointer as it was judged to stand
    bool hadPointer_ = true;  // the door had one (else the commit gives it its first)
    int count_ = 0;
    QByteArray last_;        // the record counted last
    bool done_ = false;
    bool moved_ = false;
    std::unique_ptr<kva::db::Transaction> tx_;
    std::vector<std::function<void()>> effects_;
    std::vector<std::function<bool(const QSqlDatabase&, QString*)>> writes_;
};

} // namespace gm
