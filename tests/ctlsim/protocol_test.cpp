// The conversations the console holds with a controller: plain record
// download, pointer download with blocks and go-backs, online answers, card
// enrolment, clock frames and the uploads it stores.
#include "simrig.h"

#include "platform/walltime.h"

using namespace ctlsim;
using namespace ctlsim::test;

namespace {

struct Block {
    std::string d, e;
    std::vector<std::string> records;  // text after each STX
};

// Reads a "DU" block the way the console does: "D" ten and "E" sixteen
// characters after the first "T", record lines after STX.
Block parseBlock(const std::string& b) {
    Block out;
    const auto t = b.find('T');
    EXPECT_NE(t, std::string::npos);
    if (t == std::string::npos) return out;
    EXPECT_EQ(b[t + 10], 'D');
    EXPECT_EQ(b[t + 16], 'E');
    out.d = b.substr(t + 11, 5);
    out.e = b.substr(t + 17, 5);
    std::size_t pos = 0;
    while (pos < b.size()) {
        auto eol = b.find("\r\n", pos);
        if (eol == std::string::npos) eol = b.size();
        const std::string line = b.substr(pos, eol - pos);
        const auto stx = line.find(STX);
        if (line.size() > 40 && stx != std::string::npos) out.records.push_back(line.substr(stx + 1));
        pos = eol + 2;
    }
    return out;
}

std::pair<long, long> pointers(SimRig& rig, const std::string& address) {
    const std::string ci = rig.ask(wire::ci(address));
    EXPECT_GE(ci.size(), 22u) << ci;
    if (ci.size() < 22) return {-1, -1};
    return {std::stol(ci.substr(11, 5)), std::stol(ci.substr(17, 5))};
}

} // namespace

TEST(CtlsimProtocol, PlainReceiveHandsOutOneRecordPerRequestThenSaysNoMore) {
    SimRig rig({{.name = "old", .address = "01", .readerType = 5, .cardDigits = 6}});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rig.sim->addSwipe("old", {.card = "10000" + std::to_string(i), .time = fixedNow().addSecs(60 * i)}));
    for (int i = 0; i < 3; ++i) {
        const std::string r = rig.ask(wire::receive("01"));
        ASSERT_GE(r.size(), 43u) << r;
        EXPECT_EQ(r.substr(0, 4), kStx + "01D");
        EXPECT_EQ(r.substr(4, 6), "10000" + std::to_string(i));
        EXPECT_EQ(r.substr(37, 4), "000" + std::to_string(2 - i)) << "records still held";
        EXPECT_EQ(r.substr(r.size() - 3), "G\r\n");
    }
    const std::string none = std::string("T") + EOT + "01";
    EXPECT_EQ(rig.ask(wire::receive("01")), none);
    EXPECT_EQ(rig.ask(wire::receive("01")), none);
    const auto st = rig.sim->state("old");
    EXPECT_EQ(st.writePointer, 3);
    EXPECT_EQ(st.readPointer, 3);
}

TEST(CtlsimProtocol, GoRequestOfTheOlderModelsEndsRecordsWithCrLfLf) {
    SimRig rig({{.name = "r510", .address = "04", .readerType = 3, .cardDigits = 6}});
    ASSERT_TRUE(rig.sim->addSwipe("r510", {.card = "654321", .time = fixedNow()}));
    const std::string r = rig.ask(wire::receiveGo("04"));
    EXPECT_EQ(r, kStx + "04D654321" "0" "6" "0105" "0900" "00" "*-" "0000" "\r\n\n");
    EXPECT_EQ(rig.ask(wire::receiveGo("04")), std::string("T") + EOT + "04");
}

TEST(CtlsimProtocol, PointerDownloadServesBlocksAndMovesTheReadPointer) {
    SimRig rig({{.name = "p", .address = "02", .readerType = 9, .cardDigits = 8}});
    for (int i = 0; i < 25; ++i) ASSERT_TRUE(rig.sim->addSwipe("p", {.card = std::to_string(10000000 + i)}));
    EXPECT_EQ(pointers(rig, "02"), std::make_pair(25L, 0L));

    // Ten records: "R" + (R + 10); the block names its first and end pointers.
    Block b = parseBlock(rig.ask(wire::du("02", 10)));
    EXPECT_EQ(b.d, "00000");
    EXPECT_EQ(b.e, "00010");
    ASSERT_EQ(b.records.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(b.records[i].substr(36, 5), "0000" + std::to_string(i)) << "record number at 37-41";
        EXPECT_EQ(b.records[i].substr(0, 2), "02");
    }
    EXPECT_EQ(pointers(rig, "02"), std::make_pair(25L, 10L));

    b = parseBlock(rig.ask(wire::du("02", 20)));
    EXPECT_EQ(b.e, "00020");
    // The rest: everything up to the write pointer.
    b = parseBlock(rig.ask(wire::duRest("02")));
    EXPECT_EQ(b.d, "00020");
    EXPECT_EQ(b.e, "00025");
    ASSERT_EQ(b.records.size(), 5u);
    EXPECT_EQ(b.records[4].substr(36, 5), "00024");
    EXPECT_EQ(pointers(rig, "02"), std::make_pair(25L, 25L));
    // Nothing left: an empty block that ends where it starts.
    b = parseBlock(rig.ask(wire::duRest("02")));
    EXPECT_EQ(b.e, "00025");
    EXPECT_TRUE(b.records.empty());

    // Go-back: the read pointer is set back and the same records come again.
    EXPECT_NE(rig.ask(wire::bcSet("02", 5)).find('T'), std::string::npos);
    EXPECT_EQ(pointers(rig, "02"), std::make_pair(25L, 5L));
    b = parseBlock(rig.ask(wire::du("02", 15)));
    ASSERT_EQ(b.records.size(), 10u);
    EXPECT_EQ(b.records[0].substr(36, 5), "00005");
    // A pointer beyond the write pointer stops there; the four-digit form of
    // the frame library works too.
    rig.ask(wire::setting(BEL, "BC", "02", "R0030"));
    EXPECT_EQ(pointers(rig, "02"), std::make_pair(25L, 25L));

    // Reset and clear both empty the memory.
    rig.ask(wire::bcReset("02"));
    EXPECT_EQ(pointers(rig, "02"), std::make_pair(0L, 0L));
    ASSERT_TRUE(rig.sim->addSwipe("p", {.card = "1"}));
    rig.ask(wire::setting(BEL, "BC", "02", "RAAAAA"));
    EXPECT_EQ(pointers(rig, "02"), std::make_pair(0L, 0L));
}

TEST(CtlsimProtocol, RecordsNumberedFromOneKeepThePointersAsTheyAre) {
    for (int type : {8, 9, 10, 12, 13}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        SimRig rig({{.name = "p", .address = "02", .readerType = type, .cardDigits = 8, .recordBase = 1}});
        for (int i = 0; i < 12; ++i) ASSERT_TRUE(rig.sim->addSwipe("p", {.card = std::to_string(10000000 + i)}));
        EXPECT_EQ(pointers(rig, "02"), std::make_pair(12L, 0L));
        // Slot s carries record number s + 1; the block's pointers stay slots.
        Block b = parseBlock(rig.ask(wire::du("02", 10)));
        EXPECT_EQ(b.d, "00000");
        EXPECT_EQ(b.e, "00010");
        ASSERT_EQ(b.records.size(), 10u);
        for (std::size_t i = 0; i < 10; ++i) {
            EXPECT_EQ(b.records[i].substr(36, 5), QString::number(i + 1).rightJustified(5, '0').toStdString());
            EXPECT_EQ(b.records[i].substr(12, 8), std::to_string(10000000 + i)) << "the record of that slot";
        }
        EXPECT_EQ(pointers(rig, "02"), std::make_pair(12L, 10L));
        // The setter turns it back: slot 10 carries 10 again.
        ASSERT_TRUE(rig.sim->setRecordBase("p", 0));
        b = parseBlock(rig.ask(wire::duRest("02")));
        ASSERT_EQ(b.records.size(), 2u);
        EXPECT_EQ(b.records[0].substr(36, 5), "00010");
    }
    // The older models count the records still held there, which stays so.
    SimRig rig({{.name = "old", .address = "01", .readerType = 5, .cardDigits = 6, .recordBase = 1}});
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(rig.sim->addSwipe("old", {.card = "100000"}));
    EXPECT_EQ(rig.ask(wire::receive("01")).substr(37, 4), "0001");
}

TEST(CtlsimProtocol, FullMemoryLosesNewSwipes) {
    SimRig rig({{.name = "small", .address = "01", .readerType = 9, .capacity = 3}});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rig.sim->addSwipe("small", {.card = "1"}));
    EXPECT_FALSE(rig.sim->addSwipe("small", {.card = "2"}));
    const auto st = rig.sim->state("small");
    EXPECT_EQ(st.writePointer, 3);
    EXPECT_EQ(st.lost, 1);
}

TEST(CtlsimProtocol, OnlineRequestRecordsTheAnswersItGets) {
    SimRig rig({{.name = "on", .address = "03", .readerType = 11, .cardDigits = 6},
                {.name = "multi", .address = "05", .readerType = 10, .cardDigits = 8}});
    ASSERT_TRUE(rig.sim->addSwipe("on", {.card = "123456", .kind = 'I'}));
    const std::string req = rig.ask(wire::receiveGo("03"));
    ASSERT_GT(req.size(), 10u);
    EXPECT_EQ(req[3], 'I');
    EXPECT_NE(rig.ask(wire::openDoor("03")).find('T'), std::string::npos);
    rig.ask(wire::refuse("03"));
    auto st = rig.sim->state("on");
    ASSERT_EQ(st.onlineAnswers.size(), 2u);
    EXPECT_EQ(st.onlineAnswers[0].answer, "DO");
    EXPECT_EQ(st.onlineAnswers[0].card, "123456");
    EXPECT_GE(st.onlineAnswers[0].msAfterRequest, 0);
    EXPECT_EQ(st.onlineAnswers[1].answer, "NG");
    EXPECT_GE(st.onlineAnswers[1].msAfterRequest, st.onlineAnswers[0].msAfterRequest);

    // The multi-reader model opens one reader: ACK "D" + reader digit.
    rig.ask(wire::query(ACK, "D2", "05"));
    st = rig.sim->state("multi");
    ASSERT_EQ(st.onlineAnswers.size(), 1u);
    EXPECT_EQ(st.onlineAnswers[0].answer, "D2");
    EXPECT_EQ(st.onlineAnswers[0].msAfterRequest, -1) << "no request was handed out";
}

TEST(CtlsimProtocol, EnrolmentCardsComeBeforeTheMemory) {
    SimRig rig({{.name = "e", .address = "06", .readerType = 5, .cardDigits = 8}});
    ASSERT_TRUE(rig.sim->enrolCard("e", "00012345", 'D'));
    ASSERT_TRUE(rig.sim->enrolCard("e", "00067890", 'E'));
    std::string r = rig.ask(wire::receive("06"));
    EXPECT_EQ(r[3], 'D');
    EXPECT_EQ(r.substr(13, 8), "00012345");
    r = rig.ask(wire::receive("06"));
    EXPECT_EQ(r[3], 'E');
    EXPECT_EQ(r.substr(13, 8), "00067890");
    EXPECT_EQ(rig.ask(wire::receive("06")), std::string("T") + EOT + "06") << "the acknowledgement ends the run";
}

TEST(CtlsimProtocol, ClockFramesSetAndReadTheControllersClock) {
    SimRig rig({{.name = "c", .address = "01", .readerType = 9}, {.name = "r510", .address = "02", .readerType = 3, .cardDigits = 6}});
    // The frame library's clock frame: weekday, "0", hour, minute, "G".
    EXPECT_NE(rig.ask(wire::setting(BEL, "WS", "01", "10" "0905")).find('T'), std::string::npos);
    EXPECT_EQ(rig.ask(wire::query(ACK, "WI", "01")), kStx + "WI01" "090500\r\n");
    // With seconds.
    rig.ask(wire::setting(BS, "WS", "01", "10" "093015"));
    EXPECT_EQ(rig.ask(wire::query(ACK, "WI", "01")), kStx + "WI01" "093015\r\n");
    rig.ask(wire::setting(BEL, "YS", "01", "260317"));
    EXPECT_EQ(rig.ask(wire::query(ACK, "YI", "01")), kStx + "01" "260317\r\n");
    auto st = rig.sim->state("c");
    EXPECT_EQ(st.clock, kva::wallTime(QDate(2026, 3, 17), QTime(9, 30, 15)));
    EXPECT_EQ(st.lastWeekday, "1");

    // The models that keep their clock in memory cells, written as four "MM" frames.
    for (const char* item : {"12210005", "12221745", "13311224", "13322027"})
        EXPECT_NE(rig.ask(wire::setting(ACK, "MM", "02", item)).find('T'), std::string::npos);
    st = rig.sim->state("r510");
    EXPECT_EQ(st.clock, kva::wallTime(QDate(2027, 12, 24), QTime(17, 45, 0)));
    EXPECT_EQ(st.memoryItems.at("1221"), "0005");
    // New swipes take the controller's clock.
    ASSERT_TRUE(rig.sim->addSwipe("r510", {.card = "111111"}));
    EXPECT_EQ(rig.sim->state("r510").records.at(0).substr(10, 9), "712241745");
}

TEST(CtlsimProtocol, UploadsAreStoredAndQueriesAnswerFromThem) {
    SimRig rig({{.name = "s", .address = "04", .readerType = 9, .cardDigits = 8},
                {.name = "t", .address = "05", .readerType = 6, .cardDigits = 6}});
    // Person frames: card, zone, status, PIN (DC2 form) and the group form (DC4).
    rig.ask(wire::setting(DC2, "PM", "04", "12345678" "03" "11" "4321"));
    rig.ask(wire::setting(DC4, "PM", "04", "87654321" "02" "1" "0" "1234" "26123100" "Alice   ", "GGGGGGG"));
    auto st = rig.sim->state("s");
    ASSERT_EQ(st.persons.size(), 2u);
    EXPECT_EQ(st.persons.at("12345678").zone, "03");
    EXPECT_EQ(st.persons.at("12345678").pin, "4321");
    EXPECT_EQ(st.persons.at("87654321").zone, "02");
    EXPECT_EQ(st.persons.at("87654321").pin, "1234");
    EXPECT_EQ(st.persons.at("87654321").extra, "26123100Alice   ");

    // The card inquiry answers at 15 + card width counted from the "T".
    auto answer = [&](const std::string& addr, const std::string& frame, std::size_t at) {
        std::string r = rig.ask(frame);
        if (r.find('T') != std::string::npos) r = r.substr(r.find('T'));
        return r.size() >= at ? r[at - 1] : '?';
    };
    EXPECT_EQ(answer("04", wire::setting(BS, "PI", "04", "12345678", "GGGG"), 23), '1');
    EXPECT_EQ(answer("04", wire::setting(BS, "PI", "04", "11111111", "GGGG"), 23), '0');
    // Zone and status "00" remove the person, also when the whole card number
    // comes longer than the card field it was stored under.
    rig.ask(wire::setting(DC2, "PM", "04", "0012345678" "00" "00" "4321"));
    EXPECT_EQ(rig.sim->state("s").persons.count("12345678"), 0u);

    // The four-digit form on a model that answers without "T": the answer at 12.
    rig.ask(wire::setting(BS, "PM", "05", "5678" "01" "11" "0000"));
    const std::string pi = rig.ask(wire::setting(HT, "PI", "05", "5678"));
    ASSERT_GE(pi.size(), 12u);
    EXPECT_EQ(pi[1], '0');
    EXPECT_EQ(pi[11], '1');

    // Function codes, door PINs, holidays, time zones.
    rig.ask(wire::setting(HT, "FE", "04", "0750"));
    rig.ask(wire::setting(FF, "FE", "04", "460" "3" "9876", "GGGGGGG"));
    EXPECT_EQ(rig.sim->state("s").doorPins.at("3"), "9876");
    rig.ask(wire::setting(HT, "FE", "04", "4700"));
    EXPECT_TRUE(rig.sim->state("s").doorPins.empty());
    rig.ask(wire::setting(BEL, "HM", "04", "12" "0" "3" "25"));
    rig.ask(wire::setting(DC2, "ZM", "04", "00" "02" "0800" "1700" "62" "1100"));
    rig.ask(wire::setting(HT, "FE", "04", "0000"));
    st = rig.sim->state("s");
    EXPECT_TRUE(st.persons.empty()) << "code 0000 clears the personal access map";
    EXPECT_EQ(st.holidays.at("3"), "1225");
    EXPECT_EQ(st.timeZones.at("02").start, "0800");
    EXPECT_EQ(st.timeZones.at("02").end, "1700");
    EXPECT_EQ(st.timeZones.at("02").weekly, "62");
    EXPECT_EQ(st.functionCodes, (std::vector<std::string>{"0750", "4603", "4700", "0000"}));

    // The parameter query answers with the parameter block after "T" and one character.
    ASSERT_TRUE(rig.sim->setParameterBlock("s", "0102030405060708090:0;0<0=0>0?01"));
    std::string params = rig.ask(wire::setting(HT, "FE", "04", "8500"));
    params = params.substr(params.find('T'));
    EXPECT_EQ(params.substr(2, 32), "0102030405060708090:0;0<0=0>0?01");
    EXPECT_NE(params.find('G'), std::string::npos);
}

TEST(CtlsimProtocol, EveryPersonFrameFormIsStoredByItsCard) {
    struct Case {
        int type, digits;
        std::string frame;
        std::string card, zone, status, pin;
    } cases[] = {
        // The frame library's forms.
        {1, 6, wire::setting(BS, "PM", "01", "2345" "05" "11" "1234"), "2345", "05", "11", "1234"},
        {5, 8, wire::setting(DC2, "PM", "01", "12345678" "05" "10" "0777"), "12345678", "05", "10", "0777"},
        // Type 2 with names: "00000000", card, zone, legal, limits, PIN, name, six "G".
        {2, 8, wire::setting(DC4, "PM", "01", "00000000" "12345678" "03" "1" "1" "4321" "Bob     ", "GGGGGG"),
         "12345678", "03", "11", "4321"},
        // Type 4 with the validity date, and with the employee number.
        {4, 8, wire::setting(DC4, "PM", "01", "12345678" "03" "1" "0" "9999" "26123100" "12345678", "GGGGGGGGGG"),
         "12345678", "03", "10", "9999"},
        {12, 10, wire::setting(DC4, "PM", "01", "23456789" "02" "0" "1" "55" "00000042" "Carol   ", "GGGGGGGGGG"),
         "23456789", "02", "01", "55"},
        // Type 10: card, group, status character, limits, PIN, date, "11000000".
        {10, 8, wire::setting(DC3, "PM", "01", "12345678" "04" "9" "1" "2468" "26010100" "11000000", "GGGGGGG"),
         "12345678", "04", "91", "2468"},
        // Types 4 and 10 without an end date: the date field is "00" alone.
        {10, 8, wire::setting(DC3, "PM", "01", "12345678" "04" "9" "1" "2468" "00" "11000000", "GGGGGGG"),
         "12345678", "04", "91", "2468"},
        {4, 8, wire::setting(DC4, "PM", "01", "12345678" "03" "1" "0" "9999" "00" "12345678", "GGGGGGGGGG"),
         "12345678", "03", "10", "9999"},
        // Type 3 keeps persons in memory cells: "6666" allowed, no CR LF after the "G".
        {3, 6, std::string(1, ACK) + "MM01" "6666" "3456" "G", "3456", "", "1", ""},
        // An elevator controller's person: card, floor group, "1" and the limits digit.
        {9, 8, wire::setting(DC4, "PM", "01", "12345678" "07" "1" "1" "0000" "00261231" "12345678", "GGGGGGGGGG"),
         "12345678", "07", "11", "0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " frame " << c.frame);
        SimRig rig({{.name = "x", .address = "01", .readerType = c.type, .cardDigits = c.digits}});
        const std::string reply = rig.ask(c.frame, 500);
        EXPECT_NE(reply.find('G'), std::string::npos) << "person uploads wait for a G";
        const auto st = rig.sim->state("x");
        ASSERT_EQ(st.persons.count(c.card), 1u);
        const Person& p = st.persons.at(c.card);
        EXPECT_EQ(p.zone, c.zone);
        EXPECT_EQ(p.status, c.status);
        EXPECT_EQ(p.pin, c.pin);
    }
}

// The fields after the PIN and the group rights are kept as sent, so a test
// can compare a controller's tables with the site's rows. A name whose last
// byte is "G" (the second byte of many double-byte characters) does not move
// the trailer, which the controller knows by its model.
TEST(CtlsimProtocol, PersonFieldsAndGroupRightsAreKeptAsSent) {
    SimRig rig({{.name = "s", .address = "04", .readerType = 9, .cardDigits = 8},
                {.name = "t", .address = "05", .readerType = 2, .cardDigits = 8}});
    // "\xA4G" is a Big5 character ending in "G"; the name is cut wide (10 bytes).
    rig.ask(wire::setting(DC4, "PM", "04", "12345678" "03" "1" "0" "4321" "25063000" "ABCDEFG\xA4G", "GGGGGGG"));
    rig.ask(wire::setting(DC4, "PM", "05", "00000000" "87654321" "02" "1" "1" "1234" "Bo\xA4G", "GGGGGG"));
    rig.ask(wire::setting(DC3, "VM", "04", "00" "02" "03" "??" "0303030303030303", "GGGGGGG"));
    const auto s = rig.sim->state("s");
    const Person& p = s.persons.at("12345678");
    EXPECT_EQ(p.form, "group");
    EXPECT_EQ(p.zone, "03");
    EXPECT_EQ(p.status, "10");
    EXPECT_EQ(p.pin, "4321");
    EXPECT_EQ(p.number, "25063000");
    EXPECT_EQ(p.name, "ABCDEFG\xA4G");
    ASSERT_EQ(s.groupRights.count("02"), 1u);
    EXPECT_EQ(s.groupRights.at("02").legal, "03");
    EXPECT_EQ(s.groupRights.at("02").limits, "??");
    EXPECT_EQ(s.groupRights.at("02").masks, "0303030303030303");
    const auto t = rig.sim->state("t");  // a snapshot: keep it while q is read
    const Person& q = t.persons.at("87654321");
    EXPECT_EQ(q.form, "F2");
    EXPECT_EQ(q.pin, "1234");
    EXPECT_EQ(q.name, "Bo\xA4G");
    // "0072" erases the groups.
    rig.ask(wire::setting(HT, "FE", "04", "0072"));
    EXPECT_TRUE(rig.sim->state("s").groupRights.empty());
}
