#pragma once
// The controller link lets go of the site database for a while (the log-in's
// compaction), through a job of its own: the job runs once the job at hand
// has ended (nothing is pulled from under a running download), closes the
// link thread's connections and keeps the link until takeBack(). The jobs
// queued meanwhile run afterwards, each opening the connection again at its
// first statement.
//
// letGo() is the one place where the UI thread waits on the link thread: a
// bounded wait, for a compaction that blocks the UI thread anyway.
#include "gatemind/core/compaction.h"

#include <QString>
#include <memory>

namespace gm {

class Link;

class LinkDatabaseRelease : public DatabaseHolder {
public:
    // The kind of the job that lets go (see Link::busy).
    static constexpr const char* kJobKind = "letGoOfDatabase";

    explicit LinkDatabaseRelease(Link& link);
    // What is still let go is taken back.
    ~LinkDatabaseRelease() override;
    LinkDatabaseRelease(const LinkDatabaseRelease&) = delete;
    LinkDatabaseRelease& operator=(const LinkDatabaseRelease&) = delete;

    bool letGo(int maxMs, QString* why) override;
    void takeBack() override;

private:
    struct State;
    Link& link_;
    std::shared_ptr<State> state_;
};

} // namespace gm
