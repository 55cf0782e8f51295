/*
 * Runs one database transaction for a batch of records and holds their outside effects back until
 * it has succeeded. begin opens it and reads the starting pointer; countRecord, afterCommit and
 * alsoWrite then only collect in memory; commit writes the pointer, runs the collected writes,
 * commits, and last tells DoorCounter and runs the effects. A failed write or commit ends in
 * rollback, which drops what was collected. A batch that has committed or rolled back stays
 * inactive, since nothing clears done_.
 */
#include "gatemind/records/swipebatch.h"

#include "gatemind/records/doorcounter.h"

#include <QMutex>

namespace gm {

namespace {
QMutex g_hookMutex;
SwipeBatch::Hook g_hook;
} // namespace

void SwipeBatch::setTestHook(Hook hook) {
    QMutexLocker l(&g_hookMutex);
    g_hook = std::move(hook);
}

void SwipeBatch::at(Point p, const QString& doorNo, int counted) {
    Hook hook;
    {
        QMutexLocker l(&g_hookMutex);
        // Copied under the lock but called after its release, so a hook may itself call
        // setTestHook without deadlocking.
        hook = g_hook;
    }
    if (hook) hook(p, doorNo, counted);
}

SwipeBatch::SwipeBatch(const QString& doorNo, bool mirrorNow) : doorNo_(doorNo), mirrorNow_(mirrorNow) {}

SwipeBatch::~SwipeBatch() { rollback(); }

bool SwipeBatch::begin(QString* error, const kva::db::LockWait& wait) {
    at(Point::BeforeBegin, doorNo_, 0);
    QString why;
    // When wait allows time, the single attempt does the waiting; otherwise a busy database gets
    // up to three attempts. An error that is not a busy one ends the loop at once.
    for (int attempt = 0; attempt < (wait.maxMs > 0 ? 1 : 3); ++attempt) {
        tx_ = std::make_unique<kva::db::Transaction>(kva::db::connection(), wait);
        if (tx_->ok()) break;
        why = tx_->error();
        tx_.reset();
        if (!kva::db::isBusyText(why)) break;
    }
    if (!tx_) {
        if (error) *error = why;
        return false;
    }
    // The pointer the records are judged against: the commit moves it only
    // when the database still holds it.
    if (!DoorCounter::get(doorNo_, &start_, &why)) {
        rollback();
        tx_.reset();
        if (error) *error = "stored pointer of door " + doorNo_ + ": " + why;
        return false;
    }
    from_ = start_;
    hadPointer_ = DoorCounter::hasPointer(doorNo_);
    return true;
}

void SwipeBatch::countRecord(const QByteArray& record) {
    ++count_;
    last_ = DoorCounter::lastRecordOf(record);
}

void SwipeBatch::afterCommit(std::function<void()> effects) {
    if (effects) effects_.push_back(std::move(effects));
}

void SwipeBatch::alsoWrite(std::function<bool(const QSqlDatabase&, QString*)> write) {
    if (write) writes_.push_back(std::move(write));
}

bool SwipeBatch::commit(QString* error) {
    if (!active()) {
        if (error) *error = "no transaction";
        return false;
    }
    // With no record counted, only a batch with writes and no effects goes on. Pending effects
    // without a count make it fail; a wholly empty batch rolls back and succeeds.
    if (count_ == 0 && (writes_.empty() || !effects_.empty())) {
        // Nothing counted: nothing of it may stay either.
        const bool hadEffects = !effects_.empty();
        rollback();
        if (hadEffects && error) *error = "stored records were not counted";
        return !hadEffects;
    }
    at(Point::BetweenInsertAndPointer, doorNo_, count_);
    // Starting at 100 with 3 records counted, the pointer ends at 103.
    const qint32 end = start_ + count_;
    const bool moves = count_ > 0;
    const QSqlDatabase db = kva::db::connection();
    QString why;
    bool written = true;
    if (moves) {
        const std::optional<qint32> from = hadPointer_ ? std::optional<qint32>(from_) : std::nullopt;
        const DoorCounter::Moved m = DoorCounter::write(db, doorNo_, from, end, last_, &why);
        if (m == DoorCounter::Moved::Elsewhere) {
            // Another program stored records of the door since: nothing of
            // this batch stays, and the records are judged anew against the
            // pointer it left.
            rollback();
            moved_ = true;
            DoorCounter::reload(doorNo_);
            if (error) *error = "the stored pointer of door " + doorNo_ + " was moved by another program meanwhile";
            return false;
        }
        written = m == DoorCounter::Moved::Yes;
    }
    // The && stops at the first failure: later writes are skipped, and so is the commit below.
    for (const auto& w : writes_) written = written && w(db, &why);
    if (!written || !tx_->commit()) {
        if (why.isEmpty()) why = tx_->error();
        if (error) *error = why;
        rollback();
        return false;
    }
    done_ = true;
    at(Point::AfterCommit, doorNo_, count_);
    if (moves) DoorCounter::committed(doorNo_, end, last_, mirrorNow_);
    writes_.clear();
    // Moved to a local first, so an effect that calls afterCommit or rollback on this batch cannot
    // change the list being walked.
    auto effects = std::move(effects_);
    effects_.clear();
    for (auto& e : effects) e();
    return true;
}

void SwipeBatch::rollback() {
    if (tx_) tx_->rollback();
    done_ = true;
    effects_.clear();
    writes_.clear();
}

} // namespace gm
