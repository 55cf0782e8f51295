// End to end: a newer controller holding 2,500 records, read over loopback
// TCP and a pseudo-terminal, has every one of them in Access exactly once,
// whatever its memory size and whatever faults the link suffers.
#include "tests/gatemind/collection/collectfixture.h"

#include <random>

using namespace coltest;
using ctlsim::BlockFault;
namespace M = gm::Module1;

namespace {

ctlsim::ControllerConfig newer(const std::string& name, const std::string& line, char letter,
                               const std::string& address = "01") {
    return {.name = name, .line = line, .address = address, .readerType = 9, .cardDigits = 8, .memoryLetter = letter};
}

QDateTime yesterday(kva::test::TestSite& site) { return site.clock().now().addDays(-1); }

} // namespace

// Every record of a controller holding 2,500 lands in Access exactly once,
// for each memory size. The 1000-record memory cannot hold them at once: it
// is filled 800 at a time, and each time the download clears it at the end.
class EveryRecordOnce : public CollectionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EveryRecordOnce, ForEachMemoryLetter) {
    const bool serial = GetParam();
    const std::vector<char> letters = {'L', 'M', 'N', 'P'};
    std::vector<ctlsim::ControllerConfig> cs;
    for (std::size_t i = 0; i < letters.size(); ++i)
        cs.push_back(newer("c" + std::to_string(i), serial ? "com" : "net", letters[i], "0" + std::to_string(i + 1)));
    startSim(cs);
    if (serial)
        useSerial();
    else
        useTcp();
    for (std::size_t i = 0; i < letters.size(); ++i) {
        SCOPED_TRACE(std::string("memory ") + letters[i]);
        // On the serial line a door has no IP address.
        const Door d{.doorNo = QString("00%1").arg(i + 1), .address = QString("0%1").arg(i + 1),
                     .ip = serial ? "" : "127.0.0.1"};
        addDoor(d);
        const std::string name = "c" + std::to_string(i);
        const int batch = letters[i] == 'L' ? 800 : 2500;
        int fed = 0;
        while (fed < 2500) {
            const int n = std::min(batch, 2500 - fed);
            for (const auto& s : swipes(n, int(i) * 10000 + fed, yesterday(site))) ASSERT_TRUE(sim->addSwipe(name, s));
            fed += n;
            download(d);
        }
        EXPECT_EQ(accessRows(d.doorNo), 2500);
        EXPECT_EQ(doubles(d.doorNo), 0);
        const ctlsim::ControllerState st = sim->state(name);
        EXPECT_EQ(st.lost, 0);
        if (letters[i] == 'L') {
            // Read out above half its size three times: cleared each time,
            // each clear on file; the last 100 stay until more come.
            EXPECT_EQ(st.writePointer, 100);
            EXPECT_EQ(st.readPointer, 100);
            EXPECT_EQ(lines(M::ClearFile(d.doorNo)).size(), 2 * 3);
        } else {
            EXPECT_EQ(st.readPointer, 2500);
            EXPECT_EQ(rev("GetCounter" + d.doorNo), "2500");
            EXPECT_TRUE(lines(M::ClearFile(d.doorNo)).isEmpty());
        }
    }
    EXPECT_TRUE(errorLog().isEmpty()) << errorLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Links, EveryRecordOnce, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Serial" : "Tcp"; });

// Damaged blocks, read pointers that run ahead and connections cut inside a
// block, at random places of a seeded plan, never cost or double a record:
// no place sees more than two faults in a row, so nothing is skipped.
class RandomFaults : public CollectionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RandomFaults, CountStaysExact) {
    const bool serial = GetParam();
    const std::string line = serial ? "com" : "net";
    startSim({newer("c", line, 'M')});
    if (serial)
        useSerial();
    else
        useTcp();
    const Door d{.ip = serial ? "" : "127.0.0.1"};
    addDoor(d);
    constexpr int kRecords = 2500;
    for (const auto& s : swipes(kRecords, 0, yesterday(site))) ASSERT_TRUE(sim->addSwipe("c", s));

    // Faults at least 21 slots apart, each for one or two blocks: the go-back
    // pointers of two faults can then never meet.
    std::mt19937 rng(serial ? 4242u : 1717u);
    ctlsim::Faults faults;
    int kinds[5] = {0, 0, 0, 0, 0};
    for (long slot = 15; slot < kRecords - 30; slot += 21 + long(rng() % 40)) {
        const int kind = int(rng() % 5);
        ++kinds[kind];
        faults.blockFaults.push_back(
            {.kind = BlockFault::Kind(kind), .slot = slot, .times = kind == int(BlockFault::Kind::ReadAhead) ? 1 : 1 + int(rng() % 2), .by = 1 + int(rng() % 9)});
    }
    ASSERT_TRUE(sim->setFaults("c", faults));
    for (int k : kinds) ASSERT_GT(k, 0);

    download(d);
    if (accessRows(d.doorNo) < kRecords) download(d);  // a pass cut short by a silent link goes on next pass

    EXPECT_EQ(accessRows(d.doorNo), kRecords);
    EXPECT_EQ(doubles(d.doorNo), 0);
    EXPECT_EQ(rev("GetCounter" + d.doorNo), QString::number(kRecords));
    EXPECT_TRUE(sim->state("c").faults.blockFaults.empty());
    // Each fault brought at least one go-back on file; none was a skip.
    const QList<QByteArray> goBacks = lines(M::GoBackFile(d.doorNo));
    EXPECT_GE(goBacks.size(), 2 * faults.blockFaults.size());
    EXPECT_FALSE(errorLog().contains("skipped")) << errorLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Links, RandomFaults, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Serial" : "Tcp"; });

