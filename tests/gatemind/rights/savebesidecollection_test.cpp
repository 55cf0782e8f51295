// Rights saves while collection stores swipes on a connection of its own: a
// save that reads before it writes holds the write lock from its start, so a
// swipe committed between its reads and its first write cannot make it stale,
// and the swipes wait for the save instead of being lost.
#include "gatemind/personnel/employeerecord.h"
#include "gatemind/rights/rightsrules.h"
#include "gatemind/site/doorrecord.h"
#include "gatemind/site/floorgroups.h"
#include "tests/gatemind/rights/rightsfixture.h"
#include "tests/support/dbpace.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

// Another program's collection: a thread with its own connection and the
// console's busy time-out, storing a swipe into Access every ~50 ms. Asked
// at a given moment (swipeNow), it stores one swipe there and then when the
// write lock is free, and otherwise keeps it and stores it once it may; a
// wait for the lock gives way to such a request, so the asker never waits on
// a writer that waits on it.
class Collector {
public:
    enum class Try { None, Stored, Refused };

    Collector() {
        thread_.reset(QThread::create([this] { run(); }));
        thread_->start();
    }
    ~Collector() { stop(); }

    Try swipeNow() {
        std::unique_lock l(m_);
        asked_ = true;
        answer_ = Try::None;
        cv_.notify_all();
        cv_.wait(l, [this] { return answer_ != Try::None; });
        return answer_;
    }

    // Ends the thread once every swipe made is stored (or failed).
    void stop() {
        if (!thread_) return;
        {
            std::lock_guard l(m_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_->wait();
        thread_.reset();
    }

    int made = 0, stored = 0;
    QStringList errors;

private:
    bool store(const QSqlDatabase& db, const kva::db::LockWait& wait, QString* error) {
        kva::db::Transaction tx(db, wait);
        if (!tx.ok()) {
            *error = tx.error();
            return false;
        }
        if (!kva::db::exec(db, "INSERT INTO Access (ID, \"Date\", DoorNo, Status) VALUES (?, ?, '001', 'Normal')",
                           {QString("C%1").arg(++serial_, 7, 10, QChar('0')), "2026-03-02 08:00:00"}, error))
            return false;
        if (!tx.commit()) {
            *error = tx.error();
            return false;
        }
        return true;
    }

    void run() {
        swipe(kva::db::connection());
        kva::db::closeThreadConnection();
    }

    void swipe(const QSqlDatabase& db) {
        int pending = 0;
        std::unique_lock l(m_);
        for (;;) {
            cv_.wait_for(l, std::chrono::milliseconds(50), [this] { return quit_ || asked_; });
            if (asked_) {
                ++made;
                l.unlock();
                QString err;
                const bool now = store(db, kva::db::LockWait::once(), &err);
                l.lock();
                asked_ = false;
                if (now) ++stored;
                else ++pending;
                answer_ = now ? Try::Stored : Try::Refused;
                cv_.notify_all();
                continue;
            }
            if (!quit_) {
                ++made;
                ++pending;
            }
            while (pending > 0 && !asked_) {
                l.unlock();
                QString err;
                const bool ok = store(db,
                                      kva::db::LockWait{kva::db::busyTimeoutMs(), 10,
                                                        [this] {
                                                            std::lock_guard g(m_);
                                                            return asked_;
                                                        }},
                                      &err);
                l.lock();
                if (ok) {
                    --pending;
                    ++stored;
                } else if (!asked_) {
                    --pending;
                    errors << err;
                }
            }
            if (quit_ && pending == 0 && !asked_) return;
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    bool quit_ = false, asked_ = false;
    Try answer_ = Try::None;
    int serial_ = 0;  // the collector thread's own
    std::unique_ptr<QThread> thread_;
};

class SaveBesideCollection : public rightstest::SiteFixture {
protected:
    void SetUp() override {
        SiteFixture::SetUp();
        if (HasFatalFailure()) return;
        addDoor("001", "Front");
        exec("UPDATE Door SET Ruzividu = '0000000000'");
        exec("INSERT INTO Door (DoorNo, Description, Address, ReaderType, CardDigits, IsElevator)"
             " VALUES ('002', 'Lift', '02', 8, 8, 1)");
        QString err;
        gm::ViewJobs::FloorBoxes boxes{};
        boxes[0] = boxes[1] = true;
        ASSERT_TRUE(gm::site::addFloorGroup(db, "Floors", boxes, &floorGroup, &err)) << err.toStdString();
        exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff')");
        exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('1', '001', '00', 1, 0)");
        exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, EID) VALUES ('1', '002', '00', 1, 0, ?)",
             {floorGroup});
        kva::db::Transaction tx(db);
        ASSERT_TRUE(tx.ok()) << tx.error().toStdString();
        for (int i = 1; i <= kCards; ++i) {
            const QString id = QString::number(10000000 + i);
            exec("INSERT INTO Employee (ID, Name, \"Password\") VALUES (?, ?, '1234')", {id, "Member " + id});
            exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {id});
        }
        exec("INSERT INTO Employee (ID, Name, \"Password\") VALUES ('20000001', 'Newcomer', '1234')");
        ASSERT_TRUE(tx.commit()) << tx.error().toStdString();
    }
    void TearDown() override {
        kva::db::setObserver({});
        SiteFixture::TearDown();
    }

    static constexpr int kCards = 1000;
    QString floorGroup;
};

// Each save runs while the collector stores swipes; at the save's first write
// the collector is asked for a swipe at once. The save holds the write lock
// by then, so that swipe waits for it and the save is never refused. The
// last row is a transaction that reads and then writes without taking the
// lock first: the swipe lands between its read and its write, and the write
// is refused, which is what taking the lock first keeps from the saves.
TEST_F(SaveBesideCollection, NoSaveIsRefusedAndNoSwipeIsLost) {
    using Save = std::function<bool(const QSqlDatabase&, QString*)>;
    const struct {
        const char* what;
        Save save;
        const char* stored;  // counts 1 once the save's change is there
        bool refused;
    } cases[] = {
        {"a group's rights",
         [](const QSqlDatabase& d, QString* e) {
             QList<gm::rights::DoorRight> rights = gm::rights::groupRights(d, "1", e);
             if (rights.isEmpty()) return false;
             rights[0].times[0] = true;
             return gm::rights::storeGroup(d, {"1", "Staff on shift"}, rights, e);
         },
         "SELECT COUNT(*) FROM TimeGroup WHERE TGNo = '1' AND Description = 'Staff on shift'", false},
        {"a group's members",
         [](const QSqlDatabase& d, QString* e) {
             return gm::rights::changeMembers(d, "1", {"20000001"}, {"10000002"}, e);
         },
         "SELECT COUNT(*) FROM Encode WHERE ID = '20000001' AND TGNo = '1'"
         " AND NOT EXISTS (SELECT 1 FROM Encode WHERE ID = '10000002')",
         false},
        {"a person",
         [](const QSqlDatabase& d, QString* e) {
             gm::personnel::EmployeeValues v;
             if (!gm::personnel::loadEmployee(d, "10000003", &v, e)) return false;
             v.name = "Renamed";
             return gm::personnel::storeEmployee(d, v, "10000003", e);
         },
         "SELECT COUNT(*) FROM Employee WHERE ID = '10000003' AND Name = 'Renamed'", false},
        {"a door's expiry check turned on",
         [](const QSqlDatabase& d, QString* e) {
             gm::cardrights::Change change;
             return gm::site::storeDoor(d, "001", false, {{"Ruzividu", "0100000000"}}, e, &change);
         },
         "SELECT COUNT(*) FROM Door WHERE DoorNo = '001' AND Ruzividu = '0100000000'", false},
        {"a floor group",
         [this](const QSqlDatabase& d, QString* e) {
             const auto boxes = gm::site::readFloorGroupBoxes(d, floorGroup, e);
             return boxes && gm::site::updateFloorGroup(d, floorGroup, floorGroup, "Upper floors", *boxes, e);
         },
         "SELECT COUNT(*) FROM Elevator WHERE Name = 'Upper floors'", false},
        {"a read, then a write, without the lock first",
         [](const QSqlDatabase& d, QString* e) {
             if (!kva::db::exec(d, "BEGIN", {}, e)) return false;
             const bool ok = kva::db::scalar(d, "SELECT COUNT(*) FROM Encode").toInt() > 0 &&
                             kva::db::exec(d, "UPDATE TimeGroup SET Description = 'Unsaved' WHERE TGNo = '1'", {}, e) &&
                             kva::db::exec(d, "COMMIT", {}, e);
             if (!ok) kva::db::exec(d, "ROLLBACK");
             return ok;
         },
         "SELECT COUNT(*) FROM TimeGroup WHERE Description = 'Unsaved'", true},
    };

    kva::test::ScopedBusyTimeout consoles(10000);
    Collector collector;
    QThread* const saver = QThread::currentThread();
    std::atomic<bool> armed{false};
    Collector::Try tried = Collector::Try::None;
    kva::db::setObserver([&](kva::db::Event e, const QString&) {
        if (e == kva::db::Event::Write && QThread::currentThread() == saver && armed.exchange(false))
            tried = collector.swipeNow();
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tried = Collector::Try::None;
        armed = true;
        QString err;
        const bool saved = c.save(db, &err);
        armed = false;
        if (c.refused) {
            EXPECT_FALSE(saved);
            EXPECT_TRUE(kva::db::isBusyText(err)) << err.toStdString();
            EXPECT_EQ(tried, Collector::Try::Stored);
            EXPECT_EQ(count(c.stored), 0);
        } else {
            EXPECT_TRUE(saved) << err.toStdString();
            EXPECT_EQ(tried, Collector::Try::Refused) << "the save did not hold the write lock at its first write";
            EXPECT_EQ(count(c.stored), 1);
        }
        EXPECT_TRUE(kva::db::openReadsOfThread().isEmpty());
    }
    kva::db::setObserver({});
    collector.stop();
    EXPECT_TRUE(collector.errors.isEmpty()) << collector.errors.join("; ").toStdString();
    EXPECT_GE(collector.made, int(std::size(cases)));
    EXPECT_EQ(collector.stored, collector.made);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Access WHERE ID LIKE 'C%'"), collector.made);
}

} // namespace
