#pragma once
// A door is collected by one console at a time: a controller keeps one read
// pointer (and an older one hands each record out once), so two consoles
// that answer it from their own view of it wind it back for each other, or
// write their lines into one record file in turns. The console holds the
// door's collection lock for the door's turn: a lock file beside the
// database, let go by the system when the process ends however it ends.
//
// A console that finds the lock held leaves the door to the console that
// holds it for that turn and says so in the error log, once an hour at most
// a door. Where the site's file system gives no locks at all (a share
// without a lock service: "No locks available", or a lock file that cannot
// be made), the door is collected all the same, as one workstation alone
// would collect it; the error log says once (again only for another reason,
// or once locks were had again) and status panel 1 says for as long as it
// lasts that no two workstations may collect this site.
#include "platform/db.h"

#include <QString>

namespace gm {

struct JobContext;
struct RecordFileSettings;

namespace Module1 {

class DoorLock {
public:
    DoorLock() = default;
    ~DoorLock();
    DoorLock(const DoorLock&) = delete;
    DoorLock& operator=(const DoorLock&) = delete;
    // Takes the door's lock for its turn. False: another console collects
    // the door now (said as above); the door is left to it. A job that
    // holds the door's lock already on this thread (an enrolment around
    // the door's download) has it at once.
    bool take(JobContext& ctx, const RecordFileSettings& files, const QString& doorNo);
    // Whether the lock is held (not where the file system gives none).
    bool held() const { return held_; }

private:
    kva::db::JobLock lock_;
    bool held_ = false;
    QString id_;  // the door's lock this one counts in this thread's holding (empty: none)
};

// The door is left to another console for now: `text`, in the error log
// once an hour at most a door (consoles poll every second).
void TellLeftToOther(const QString& doorNo, const QString& text, const char* place);

// Forgets when each door was last said to be left to another console
// (tests: the console started afresh).
void ForgetDoorLocks();

} // namespace Module1
} // namespace gm
