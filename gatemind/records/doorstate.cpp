/*
 * Guards one map of door states with a mutex. value() hands out a copy, so value() then set() can
 * overwrite another thread's update made in between; modify() does both under one lock.
 */
#include "gatemind/records/doorstate.h"

#include "platform/db.h"

#include <QSqlQuery>

namespace gm {

void DoorStates::reset(const QList<int>& doors) {
    QMutexLocker l(&mutex_);
    states_.clear();
    for (int d : doors) states_[d] = DoorState{};
}

int DoorStates::resetFromDatabase(const QSqlDatabase& db) {
    QList<int> doors;
    if (kva::db::tableExists(db, "Door")) {
        QSqlQuery q(db);
        if (kva::db::exec(q, "SELECT " + kva::db::quoteIdent("DoorNo") + " FROM " + kva::db::quoteIdent("Door"))) {
            while (q.next()) {
                bool ok = false;
                // " 7 " gives 7, while "A3" and "-1" are left out.
                const int n = q.value(0).toString().trimmed().toInt(&ok);
                if (ok && n >= 0) doors << n;
            }
        }
    }
    // Without the table, or when the query fails, the list is empty and this still drops the old
    // entries.
    reset(doors);
    return int(doors.size());
}

DoorState DoorStates::value(int door) {
    QMutexLocker l(&mutex_);
    return states_[door];
}

void DoorStates::set(int door, const DoorState& s) {
    QMutexLocker l(&mutex_);
    states_[door] = s;
}

void DoorStates::modify(int door, const std::function<void(DoorState&)>& change) {
    QMutexLocker l(&mutex_);
    // The mutex is not recursive: a callback that calls this table again would deadlock.
    change(states_[door]);
}

bool DoorStates::contains(int door) const {
    QMutexLocker l(&mutex_);
    return states_.count(door) != 0;
}

QList<int> DoorStates::doors() const {
    QMutexLocker l(&mutex_);
    QList<int> out;
    for (const auto& [d, s] : states_) out << d;
    return out;
}

int DoorStates::highestDoor() const {
    QMutexLocker l(&mutex_);
    // The map is sorted by door number, so its last key is the highest.
    return states_.empty() ? -1 : states_.rbegin()->first;
}

DoorStates& doorStates() {
    static DoorStates s;
    return s;
}

} // namespace gm
