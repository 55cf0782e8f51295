#pragma once
// Scoped changes of the database's busy time-out (for the connections opened
// while they hold) and of the pace of long jobs' chunks, put back when they
// go out of scope.
#include "platform/db.h"

namespace kva::test {

class ScopedBusyTimeout {
public:
    explicit ScopedBusyTimeout(int ms) : old_(db::busyTimeoutMs()) { db::setBusyTimeoutMs(ms); }
    ~ScopedBusyTimeout() { db::setBusyTimeoutMs(old_); }
    ScopedBusyTimeout(const ScopedBusyTimeout&) = delete;
    ScopedBusyTimeout& operator=(const ScopedBusyTimeout&) = delete;

private:
    int old_;
};

class ScopedChunkPace {
public:
    explicit ScopedChunkPace(const db::ChunkPace& pace) : old_(db::chunkPace()) { db::setChunkPace(pace); }
    ~ScopedChunkPace() { db::setChunkPace(old_); }
    ScopedChunkPace(const ScopedChunkPace&) = delete;
    ScopedChunkPace& operator=(const ScopedChunkPace&) = delete;

private:
    db::ChunkPace old_;
};

} // namespace kva::test
