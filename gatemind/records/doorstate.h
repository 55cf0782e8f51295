#pragma once
// The collectors' per-door counters, keyed by door number. Start-up creates an
// entry (all zero) for every door of table Door; a door added while the
// console runs gets its entry on first use, so no door falls outside the
// table the way a fixed-size array would let it. Thread-safe: the link thread
// updates what the UI thread created.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSqlDatabase>
#include <functional>
#include <map>

namespace gm {

struct DoorState {
    // Stored pointer of the next record to store: the memory copy of the
    // door's DoorCounter row (gatemind/records/doorcounter.h), valid once
    // counterKnown is set; a reset forgets it and the next use reads the
    // database again.
    qint32 GetCounter = 0;
    bool counterKnown = false;
    // The door has a stored pointer (its row, or an older site's setting
    // taken into one); a new door has none until its first is saved.
    bool counterStored = false;
    // The record the pointer counted last, as the database keeps it (a
    // pointer model's; empty when not known).
    QByteArray lastRecord;
    qint8 RecordBase = -1;    // number of the record in slot 0 (0 or 1); -1 not learnt
    qint32 GoBackCounter = 0; // stored pointer at the last go-back
    qint16 GoBackTimes = 0;   // go-backs made in a row at that pointer
    qint16 BadDataTimes = 0;  // garbled records skipped in a row
    qint16 DoorRevNum = 0;    // record capacity of the door's controller
    qint64 mirrorAtMs = 0;    // when its pointer's setting mirror was last written; 0 never
};

class DoorStates {
public:
    // Empties the table and creates a zero entry for every given door.
    void reset(const QList<int>& doors);
    // Resets from the door numbers of table Door (non-numeric numbers are
    // skipped). Returns the number of doors found.
    int resetFromDatabase(const QSqlDatabase& db);
    // The state of one door (a zero entry, created, when it had none).
    DoorState value(int door);
    void set(int door, const DoorState& s);
    // Changes one door's state in place under the lock.
    void modify(int door, const std::function<void(DoorState&)>& change);
    bool contains(int door) const;
    QList<int> doors() const;
    int highestDoor() const; // -1 when empty

private:
    mutable QMutex mutex_;
    std::map<int, DoorState> states_;
};

// The console's one table of per-door counters.
DoorStates& doorStates();

} // namespace gm
