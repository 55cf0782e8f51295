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
        hook = g_hook;
    }
    if (hook) hook(p, doorNo, counted);
}

SwipeBatch::SwipeBatch(const QString& doorNo, bool mirrorNow) : doorNo_(doorNo), mirrorNow_(mirrorNow) {}

SwipeBatch::~SwipeBatch() { rollback(); }

bool SwipeBatch::begin(QString* error, const kva::db::LockWait& wait) {
    QString why;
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
    // The pointer as the database holds it under the write lock: the one
    // this batch moves, whatever another program stored meanwhile.
    if (!DoorCounter::reload(doorNo_, &why) || !DoorCounter::get(doorNo_, &start_, &why)) {
        rollback();
        tx_.reset();
        if (error) *error = "stored pointer of door " + doorNo_ + ": " + why;
        return false;
    }
    return true;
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
    if (count_ == 0 && (writes_.empty() || !effects_.empty())) {
        // Nothing counted: nothing of it may stay either.
        const bool hadEffects = !effects_.empty();
        rollback();
        if (hadEffects && error) *error = "stored records were not counted";
        return !hadEffects;
    }
    at(Point::BetweenInsertAndPointer, doorNo_, count_);
    const qint32 end = start_ + count_;
    const QSqlDatabase db = kva::db::connection();
    QString why;
    bool written = true;
    for (const auto& w : writes_) written = written && w(db, &why);
    if (written && count_ > 0) written = DoorCounter::write(db, doorNo_, end, &why);
    if (!written || !tx_->commit()) {
        if (why.isEmpty()) why = tx_->error();
        if (error) *error = why;
        rollback();
        return false;
    }
    done_ = true;
    at(Point::AfterCommit, doorNo_, count_);
    if (count_ > 0) DoorCounter::committed(doorNo_, end, mirrorNow_);
    writes_.clear();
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
