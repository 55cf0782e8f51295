// The person uploads against simulated controllers: the order in which the
// drivers send persons and group rights, the rows and retry-list entries of
// uploads that cannot go out, the retry list of a silent controller, every
// upload behind a hub channel that does not answer, and a whole site's
// persons and rights landing on three controllers of three models over TCP
// and over a pseudo-terminal.
#include "common/codepage.h"
#include "gatemind/commands/elevatorupload.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/commands/personframes.h"
#include "gatemind/commands/viewdispatch.h"
#include "platform/clock.h"
#include "platform/errorlog.h"
#include "tests/gatemind/commands/commandsfixture.h"

#include <QFile>
#include <set>

using namespace cmdtest;
using namespace gm::ViewJobs;

namespace {

struct Emp {
    QString id, name, pin, empId;
    QString group;  // "" for no Encode row
    QDate end;
};

struct Right {
    bool legal = true, limits = false;
    std::array<bool, 8> times{};
    QString zz = "00";
};

class PersonUploadTest : public CommandsTest {
protected:
    static void addEmployee(const Emp& e) {
        exec("INSERT INTO Employee (ID, Name, \"Password\", EmpID, DisableDate) VALUES (?, ?, ?, ?, ?)",
             {e.id, e.name, e.pin, e.empId,
              e.end.isValid() ? QVariant(e.end.toString("yyyy-MM-dd") + " 00:00:00") : QVariant()});
        if (!e.group.isEmpty()) exec("INSERT INTO Encode (ID, TGNo) VALUES (?, ?)", {e.id, e.group});
    }
    static void addRight(const QString& group, const QString& doorNo, const Right& r) {
        QVariantList v{group, doorNo, r.zz, r.legal ? 1 : 0, r.limits ? 1 : 0};
        for (bool t : r.times) v << (t ? 1 : 0);
        exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, Time1, Time2, Time3, Time4, Time5, Time6, "
             "Time7, Time8) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             v);
    }
    static gm::Controller picked(const QString& doorNo, bool use = true) {
        gm::Controller c;
        c.KeyName = doorNo;
        c.IPphone = "127.0.0.1";
        c.Use = use;
        return c;
    }
    void runWord(const QString& word, ViewRequest request) {
        request.word = word;
        ViewOutcome outcome;
        run([&](gm::JobContext& ctx) { RunViewCommand(ctx, request, findViewCommand(word), outcome); });
    }
    static QString person(const QString& id) { return "PM" + id.right(8); }
    static QString deletion(const QString& id) { return "DL" + id.right(8); }
    // The person and rights frames a controller got, in order, from its
    // frame number `from` on: "PM" and the card field, "DL" and the card of
    // a deletion (the frame library's person form with zone and status
    // "00"), "VM" and the group.
    std::vector<QString> uploads(const std::string& controller, std::size_t from = 0) const {
        std::vector<QString> out;
        const auto frames = sim->state(controller).frames;
        for (std::size_t i = from; i < frames.size(); ++i) {
            const auto& f = frames[i];
            std::string b = f.body;
            while (!b.empty() && b.back() == 'G') b.pop_back();
            const bool deletes = (f.lead == '\x08' || f.lead == '\x12') && b.size() > 8 &&
                                 b.compare(b.size() - 8, 4, "0000") == 0;
            if (f.command == "PM") out.push_back((deletes ? "DL" : "PM") + QString::fromStdString(f.body.substr(0, 8)));
            if (f.command == "VM") out.push_back("VM" + QString::fromStdString(f.body.substr(2, 2)));
        }
        return out;
    }
    QStringList listed() const {
        QStringList out;
        QSqlQuery q(db());
        q.exec("SELECT ID, DoorNo FROM Upload_Temp ORDER BY DoorNo, ID");
        while (q.next()) out << q.value(0).toString() + "@" + q.value(1).toString();
        return out;
    }
    // Rows other than the hint row.
    QList<gm::LogRow> rows() const {
        QList<gm::LogRow> out = obs.logRows();
        if (!out.isEmpty() && out.first().event == w(1366)) out.removeFirst();
        return out;
    }
};

} // namespace

// Which frames each word sends, in which order: the rights of a group go
// before its persons ("EncodeAll" sends them again whenever the group
// changes), after the ticked persons, before a group's members, after the
// single person; each person's own group follows it where it did not go
// before; models without group rights and elevator controllers get
// none (the elevator's persons, whose groups name no floor group there, are
// deleted there, each row saying why).
TEST_F(PersonUploadTest, DriversSendPersonsAndRightsInTheirOrder) {
    startSim({ctl("a", 9, "01"), ctl("b", 13, "02"), ctl("c", 8, "03"), ctl("d", 12, "04"), ctl("e", 9, "05")});
    useTcp();
    addSetupDoor("001", "01", 9);
    addSetupDoor("002", "02", 13);
    addSetupDoor("003", "03", 8);
    addSetupDoor("004", "04", 12);
    addSetupDoor("005", "05", 9, {{"IsElevator", 1}});
    const QString A = "10000001", B = "10000002", C = "10000003", D = "10000004", N = "10000005";
    addEmployee({A, "Ann", "1111", "1", "1", {}});
    addEmployee({B, "Ben", "2222", "2", "1", {}});
    addEmployee({C, "Cat", "3333", "3", "2", {}});
    addEmployee({D, "Dan", "4444", "4", "1", {}});
    for (const char* door : {"001", "002", "003", "004", "005"})
        for (const char* g : {"1", "2"}) addRight(g, door, {});

    struct Case {
        const char* word;
        std::vector<QString> doors;
        gm::ViewJobs::PersonPicks picks;
        std::map<std::string, std::vector<QString>> sent;  // by controller
    };
    const std::vector<Case> cases = {
        {"EncodeAll", {"001"}, {}, {{"a", {"VM01", person(A), person(B), "VM02", person(C), "VM01", person(D)}}}},
        {"EncodeAll", {"002"}, {}, {{"b", {"VM01", person(A), person(B), "VM02", person(C), "VM01", person(D)}}}},
        // The chosen group's rights after the ticked persons, then those of
        // each person's own group.
        {"EncodeSelect", {"003", "002"}, {"2", {{C, "3333"}, {A, "1111"}}, {}},
         {{"c", {person(C), person(A), "VM02", "VM01"}}, {"b", {person(C), person(A), "VM02", "VM01"}}}},
        {"EncodeSelect", {"003"}, {"2", {}, {}}, {{"c", {"VM02"}}}},
        {"EncodeTG", {"004", "001"}, {"1", {}, {}},
         {{"d", {"VM01", person(A), person(B), person(D)}}, {"a", {"VM01", person(A), person(B), person(D)}}}},
        // The person's own group, whatever group the time-group window chose.
        {"Encode", {"001", "002"}, {"", {}, C}, {{"a", {person(C), "VM02"}}, {"b", {person(C), "VM02"}}}},
        {"Encode", {"001"}, {"1", {}, C}, {{"a", {person(C), "VM02"}}}},
        {"EncodeAll", {"005"}, {}, {{"e", {deletion(A), deletion(B), deletion(C), deletion(D)}}}},
        {"EncodeAll", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " to " + std::to_string(c.doors.size()) + " doors");
        std::map<std::string, std::size_t> seen;
        for (const char* k : {"a", "b", "c", "d", "e"}) seen[k] = sim->state(k).frames.size();
        obs.clear();
        ViewRequest r;
        for (const QString& d : c.doors) r.controllers << picked(d);
        r.controllers << picked("001", false);  // listed, not picked
        r.persons = c.picks;
        runWord(c.word, r);
        for (const char* k : {"a", "b", "c", "d", "e"}) {
            const auto it = c.sent.find(k);
            EXPECT_EQ(uploads(k, seen[k]), it == c.sent.end() ? std::vector<QString>{} : it->second)
                << "controller " << k;
        }
        if (c.doors.empty()) {
            // No controller picked: one red row says that nothing was sent.
            ASSERT_EQ(rows().size(), 1);
            EXPECT_TRUE(rows()[0].failed);
            EXPECT_EQ(rows()[0].result, dispatchWord(kWordNoControllerPicked));
            EXPECT_TRUE(listed().isEmpty());
            continue;
        }
        namespace cr = gm::cardrights;
        for (const gm::LogRow& row : rows()) {
            EXPECT_FALSE(row.failed) << row.event.toStdString() << " " << row.result.toStdString();
            if (std::string(c.word) == "EncodeAll" && c.doors == std::vector<QString>{"005"})
                EXPECT_EQ(row.barredWhy, cr::barText(cr::Bar::NoFloorGroup));  // its groups name no floor group
            else
                EXPECT_TRUE(row.barredWhy.isEmpty());
        }
        EXPECT_TRUE(listed().isEmpty());
    }

    // A person without a rights group: the rights of group 01 all the same,
    // then the person's deletion (a controller may hold it from before), its
    // row saying why; it stays off the retry list once the controller took it.
    const std::size_t from = sim->state("a").frames.size();
    exec("DELETE FROM Encode WHERE ID = ?", {A});
    addEmployee({N, "Nia", "5555", "5", "1", {}});
    obs.clear();
    ViewRequest r;
    r.controllers << picked("001");
    runWord("EncodeAll", r);
    EXPECT_EQ(uploads("a", from),
              (std::vector<QString>{"VM01", deletion(A), person(B), "VM02", person(C), "VM01", person(D), person(N)}));
    int told = 0;
    for (const gm::LogRow& row : rows())
        told += row.event.contains(A) && !row.failed &&
                row.barredWhy == gm::cardrights::barText(gm::cardrights::Bar::NoRight) && row.barredSent;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(sim->state("a").persons.count(A.toStdString()), 0u);
    EXPECT_TRUE(listed().isEmpty());
}

// A door stored with its address in one digit ("1": another program or an
// import wrote it so) is asked as the frames carry it, "01": its person and
// its group's rights reach its controller, and its clock can be read.
TEST_F(PersonUploadTest, ADoorStoredWithAOneDigitAddressGetsItsFrames) {
    startSim({ctl("a", 9, "01")});
    useTcp();
    addSetupDoor("001", "1", 9);
    const QString A = "10000001";
    addEmployee({A, "Ann", "1111", "1", "1", {}});
    addRight("1", "001", {});
    ViewRequest r;
    r.controllers << picked("001");
    r.persons.encodeId = A;
    runWord("Encode", r);
    EXPECT_EQ(sim->state("a").persons.count(A.toStdString()), 1u);
    EXPECT_EQ(sim->state("a").groupRights.count("01"), 1u);
    for (const gm::LogRow& row : rows()) EXPECT_FALSE(row.failed) << row.event.toStdString();
    EXPECT_TRUE(listed().isEmpty());
}

// Uploads that cannot go out: nothing is sent and one red row says why; only
// a hub channel that does not answer and a door without a card length put
// persons on the retry list, since sending again may then succeed.
TEST_F(PersonUploadTest, WhatCannotBeSentIsToldAndListedOnlyWhenARetryMayHelp) {
    startSim({ctl("a", 7, "01"), ctl("b", 11, "02"), ctl("c", 9, "03"), ctl("d", 9, "04"), ctl("e", 1, "07"),
              ctl("f", 10, "08"), ctl("g", 9, "09")});
    useTcp();
    addSetupDoor("001", "01", 7);
    addSetupDoor("002", "02", 11);
    addSetupDoor("003", "", 9);
    addSetupDoor("004", "04", 9, {{"MultiController", 1}});  // no hub answers on this line
    addSetupDoor("006", "06", 9);
    addSetupDoor("007", "07", 1, {{"CardDigits", QVariant()}});
    addSetupDoor("008", "08", 10, {{"CardDigits", 5}});
    addSetupDoor("009", "09", 9, {{"CardDigits", QVariant()}, {"IsElevator", 1}});
    const QString A = "10000001";
    addEmployee({A, "Ann", "1111", "1", "1", {}});
    for (const char* door : {"001", "002", "003", "004", "007", "008"}) addRight("1", door, {});
    exec("INSERT INTO TGSetting (TGNo, DoorNo, EID, Legal) VALUES ('1', '009', '02', 1)");
    const QString noCard = personWord(kWordNoCardLength).arg(""), noFive = personWord(kWordNoCardLength).arg("5");

    const struct {
        const char* word;
        const char* door;
        QString result;
        bool listed;
    } cases[] = {
        {"Encode", "001", personWord(kWordNotThisModel), false},
        {"EncodeAll", "002", personWord(kWordNotThisModel), false},
        {"Encode", "003", personWord(kWordNoAddress), false},
        {"Encode", "004", w(1200), true},
        {"EncodeAll", "004", w(1200), true},
        // Every person path, the elevator's too: no card length, no person frame.
        {"Encode", "007", noCard, true},
        {"EncodeAll", "008", noFive, true},
        {"EncodeSelect", "007", noCard, true},
        {"EncodeTG", "008", noFive, true},
        {"Encode", "009", noCard, true},
        {"EncodeAll", "009", noCard, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.door);
        exec("DELETE FROM Upload_Temp");
        obs.clear();
        ViewRequest r;
        r.controllers << picked(c.door);
        r.persons.encodeId = A;
        r.persons.group = "1";
        r.persons.ticked = {{A, "1111"}};
        runWord(c.word, r);
        bool found = false;
        for (const gm::LogRow& row : rows())
            if (row.result == c.result) {
                found = true;
                EXPECT_TRUE(row.failed);
            }
        EXPECT_TRUE(found);
        EXPECT_EQ(listed(), c.listed ? QStringList{A + "@" + c.door} : QStringList{});
        for (const char* k : {"a", "b", "c", "d"}) EXPECT_TRUE(uploads(k).empty()) << k;
        for (const char* k : {"e", "f", "g"}) EXPECT_TRUE(framesOf(k, "PM").empty()) << k;
    }
    // The retry sends nothing either and keeps the person listed; the error
    // log has the failure.
    run([&](gm::JobContext& ctx) { RetryUploads(ctx, personUpload()); });
    EXPECT_EQ(listed(), QStringList{A + "@009"});
    EXPECT_TRUE(framesOf("g", "PM").empty());
    QFile log(kva::errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(noCard));
    // A right without a value is no right: the group form decides by the
    // group the controller holds, so the person is deleted there (a
    // controller that held it would admit it once the group's right came
    // back), and the row says why; nothing waits for a retry.
    exec("UPDATE TGSetting SET Legal = NULL, Limits = 1 WHERE DoorNo = '004'");
    exec("UPDATE Door SET MultiController = 0 WHERE DoorNo = '004'");
    exec("DELETE FROM Upload_Temp");
    obs.clear();
    ViewRequest r;
    r.controllers << picked("004");
    r.persons.encodeId = A;
    runWord("Encode", r);
    EXPECT_EQ(sim->state("d").persons.count(A.toStdString()), 0u);
    EXPECT_EQ(uploads("d"), (std::vector<QString>{deletion(A), "VM01"}));
    namespace cr = gm::cardrights;
    const QList<gm::LogRow> logged = rows();
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [&](const gm::LogRow& row) {
                                return row.barredWhy == cr::barText(cr::Bar::NoRight) && row.barredSent && !row.failed;
                            }),
              1);
    EXPECT_TRUE(listed().isEmpty());
}

// A silent controller: each of its persons lands on the retry list once,
// the other controllers' persons do not; a stop sends nothing more. Once it
// answers again the retry sends them and empties the list; a person deleted
// meanwhile leaves the list with a row of its own, and a person without a
// PIN gets the default-PIN setting.
TEST_F(PersonUploadTest, SilentControllersPersonsAreRetriedUntilTheListIsEmpty) {
    // A silent controller costs real time at every send; keep that short.
    gm::LinkSession::setFakeSettle({60, 4, 3000});
    kva::SaveSetting("DI-Roriz", "Startup", "DefaultPin", "2468");
    startSim({ctl("a", 9, "01"), ctl("b", 2, "02")});
    useTcp();
    addSetupDoor("001", "01", 9);
    addSetupDoor("002", "02", 2);
    QStringList ids;
    for (int i = 1; i <= 8; ++i) {
        const QString id = QString::number(20000000 + i);
        ids << id;
        addEmployee({id, QString("P%1").arg(i), i == 3 ? "" : QString("%1").arg(1000 + i), QString::number(i), "1", {}});
    }
    for (const char* door : {"001", "002"}) addRight("1", door, {});
    sim->setFaults("b", {.silent = true});

    ViewRequest r;
    r.controllers << picked("001") << picked("002");
    runWord("EncodeAll", r);
    QStringList want;
    for (const QString& id : ids) want << id + "@002";
    EXPECT_EQ(listed(), want);
    EXPECT_EQ(sim->state("a").persons.size(), 8u);
    EXPECT_EQ(sim->state("a").persons.at(ids[2].toStdString()).pin, "2468");

    sim->setFaults("b", {});
    exec("DELETE FROM Employee WHERE ID = ?", {ids[7]});
    obs.clear();
    link->stop().StopFlag.store(true);
    run([&](gm::JobContext& ctx) { RetryUploads(ctx, personUpload()); });
    EXPECT_TRUE(sim->state("b").persons.empty()) << "a stop sends nothing";
    link->stop().StopFlag.store(false);
    run([&](gm::JobContext& ctx) { RetryUploads(ctx, personUpload()); });
    EXPECT_TRUE(listed().isEmpty());
    const auto held = sim->state("b").persons;
    EXPECT_EQ(held.size(), 7u);
    EXPECT_EQ(held.count(ids[7].toStdString()), 0u);
    EXPECT_EQ(held.at(ids[2].toStdString()).pin, "2468");
    int dropped = 0;
    for (const gm::LogRow& row : obs.logRows()) dropped += row.result == personWord(kWordNotEmployee);
    EXPECT_EQ(dropped, 1);
}

// A hub channel that does not answer: the hub still listens to the channel
// selected before, whose controller has the same address and would take
// any frame sent now. No road sends one (the ticked upload's chosen rights
// included, and the retry's while the channel is still silent); the
// persons that were to go wait on the retry list, one red row names the
// hub, and once the channel answers the retry brings the persons and their
// groups' rights to their own controller only.
TEST_F(PersonUploadTest, NothingGoesPastAHubChannelThatDidNotAnswer) {
    gm::LinkSession::setFakeSettle({60, 4, 3000});  // every silent select costs real time
    auto onHub = [](const std::string& name, int channel) {
        ctlsim::ControllerConfig c = ctl(name, 9, "01", "com");
        c.channel = channel;
        return c;
    };
    startSim({onHub("front", 1), onHub("back", 2), onHub("lift", 3)});
    useSerial();
    link->setComInterface("422");
    addSetupDoor("001", "01", 9, {{"Channel", "A01"}}, "");
    addSetupDoor("002", "01", 9, {{"Channel", "A02"}}, "");
    addSetupDoor("003", "01", 9, {{"Channel", "A03"}, {"IsElevator", 1}}, "");
    const QString A = "10000001", B = "10000002";
    addEmployee({A, "Ann", "1111", "1", "1", {}});
    addEmployee({B, "Ben", "2222", "2", "2", {}});
    for (const char* g : {"1", "2"}) {
        addRight(g, "001", {});
        addRight(g, "002", {});
        exec("INSERT INTO TGSetting (TGNo, DoorNo, Legal, EID) VALUES (?, '003', 1, '02')", {g});
    }
    exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES ('02', 'Low', ?, ?)",
         {"1" + QString(103, '0'), "00998" + QString(23, '0')});

    const struct {
        const char* word;
        const char* door;
        PersonPicks picks;
        QStringList floorGroups;
        QStringList listed;                 // waiting for the retry
        std::vector<QString> retried;       // what the retry brings once the channel answers
    } cases[] = {
        {"Encode", "002", {"", {}, A}, {}, {A + "@002"}, {person(A), "VM01"}},
        {"EncodeAll", "002", {}, {}, {A + "@002", B + "@002"}, {person(A), person(B), "VM01", "VM02"}},
        // The ticked persons and the chosen group: neither goes.
        {"EncodeSelect", "002", {"2", {{A, "1111"}}, {}}, {}, {A + "@002"}, {person(A), "VM01"}},
        {"EncodeTG", "002", {"2", {}, {}}, {}, {B + "@002"}, {person(B), "VM02"}},
        {"Encode", "003", {"", {}, A}, {}, {A + "@003"}, {person(A)}},
        {"EncodeAll", "003", {}, {}, {A + "@003", B + "@003"}, {person(A), person(B)}},
        // A floor group is kept nowhere: its row says it did not go.
        {"UploadElevator", "003", {}, {"02"}, {}, {}},
    };
    const std::map<QString, std::string> controllerOf{{"001", "front"}, {"002", "back"}, {"003", "lift"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " to " + c.door);
        const int channel = QString(c.door).toInt();
        // The hub listens to the front door's channel, as after any job there.
        bool selected = false;
        run([&](gm::JobContext& ctx) {
            QString code;
            selected = gm::Module1::SelectChannel(ctx, QString(), code, "001", 0);
        });
        ASSERT_TRUE(selected);
        ASSERT_TRUE(sim->setChannelSilent("com", channel, true));
        auto counts = [&] {
            std::map<std::string, std::size_t> n;
            for (const auto& [door, k] : controllerOf) n[k] = sim->state(k).frames.size();
            return n;
        };
        auto sentSince = [&](const std::map<std::string, std::size_t>& from, const std::string& k) {
            return uploads(k, from.at(k));
        };
        std::map<std::string, std::size_t> before = counts();
        obs.clear();
        ViewRequest r;
        r.controllers << picked(c.door);
        r.controllers.last().IPphone.clear();
        r.persons = c.picks;
        r.floorGroups = c.floorGroups;
        runWord(c.word, r);
        for (const auto& [door, k] : controllerOf) EXPECT_TRUE(sentSince(before, k).empty()) << k;
        EXPECT_EQ(sim->hubChannel("com"), 1);
        EXPECT_EQ(listed(), c.listed);
        bool told = false;
        for (const gm::LogRow& row : rows()) {
            told = told || (row.result == w(1200) && row.failed);
            EXPECT_FALSE(!row.failed && row.result == w(313)) << row.event.toStdString();
        }
        EXPECT_TRUE(told);
        // The retry while the channel is still silent sends nothing either.
        run([&](gm::JobContext& ctx) { RetryUploads(ctx, personUpload()); });
        for (const auto& [door, k] : controllerOf) EXPECT_TRUE(sentSince(before, k).empty()) << k;
        EXPECT_EQ(listed(), c.listed);

        ASSERT_TRUE(sim->setChannelSilent("com", channel, false));
        before = counts();
        run([&](gm::JobContext& ctx) { RetryUploads(ctx, personUpload()); });
        for (const auto& [door, k] : controllerOf)
            EXPECT_EQ(sentSince(before, k), door == c.door ? c.retried : std::vector<QString>{}) << k;
        EXPECT_TRUE(listed().isEmpty());
    }
    // None of it reached the front door's controller.
    EXPECT_TRUE(sim->state("front").persons.empty());
    EXPECT_TRUE(sim->state("front").groupRights.empty());
    EXPECT_EQ(sim->state("back").persons.size(), 2u);
    EXPECT_EQ(sim->state("back").groupRights.size(), 2u);
    EXPECT_EQ(sim->state("lift").persons.size(), 2u);
}

namespace {

struct Site {
    const char* name;
    bool serial;
    const char* codePage;
    std::vector<const char*> names;
};

class PersonUploadSite : public PersonUploadTest, public testing::WithParamInterface<Site> {};

} // namespace

// Every employee of a site to three controllers of three models (type 2 with
// names, type 9 with validity dates and group rights, type 13 with employee
// numbers): each controller ends up holding exactly the site's persons with
// their PINs, groups, rights, dates or numbers and names in the site's code
// page, and types 9 and 13 exactly the groups' rights.
TEST_P(PersonUploadSite, EveryEmployeeLandsOnEveryController) {
    const Site& s = GetParam();
    kva::SaveSetting("DI-Roriz", "Startup", "CodePage", s.codePage);
    const std::string line = s.serial ? "com" : "net";
    startSim({ctl("t2", 2, "01", line), ctl("t9", 9, "02", line), ctl("t13", 13, "03", line)});
    if (s.serial) useSerial();
    else useTcp();
    // On the serial line the doors have no IP address.
    const QString ip = s.serial ? "" : "127.0.0.1";
    addSetupDoor("001", "01", 2, {{"ShowName", 1}}, ip);
    addSetupDoor("002", "02", 9, {{"ShowName", 1}, {"Ruzividu", "010000000"}}, ip);
    addSetupDoor("003", "03", 13, {{"ShowName", 1}, {"Ruzividu", "000010000"}}, ip);
    const QStringList doors{"001", "002", "003"};

    std::map<QString, Right> rights;  // by group and door
    for (int g = 1; g <= 4; ++g)
        for (const QString& d : doors) {
            Right r;
            r.legal = g != 4;
            r.limits = g == 2;
            for (int t = 0; t < 8; ++t) r.times[size_t(t)] = ((g * 37 + d.toInt()) >> t) & 1;
            r.zz = QString("0%1").arg(g);
            addRight(QString::number(g), d, r);
            rights[QString::number(g) + "@" + d] = r;
        }
    std::vector<Emp> emps;
    for (int i = 0; i < 200; ++i) {
        Emp e;
        e.id = QString::number(30000000 + 7 * i);
        e.name = QString::fromUtf8(s.names[size_t(i) % s.names.size()]);
        e.pin = i % 10 == 0 ? QString() : QString::number(1000 + i);
        e.empId = QString::number(i + 1);
        e.group = QString::number((i / 10) % 4 + 1);
        e.end = i % 5 == 0 ? QDate() : i % 5 == 1 ? QDate(2199, 12, 31) : QDate(2026, 1 + i % 12, 1 + i % 28);
        addEmployee(e);
        emps.push_back(e);
    }

    ViewRequest r;
    for (const QString& d : doors) {
        r.controllers << picked(d);
        r.controllers.last().IPphone = ip;
    }
    runWord("EncodeAll", r);
    EXPECT_TRUE(listed().isEmpty());
    for (const gm::LogRow& row : rows()) EXPECT_FALSE(row.failed) << row.event.toStdString();

    const struct {
        const char* controller;
        QString door;
    } ctls[] = {{"t2", "001"}, {"t9", "002"}, {"t13", "003"}};
    for (const auto& k : ctls) {
        SCOPED_TRACE(k.controller);
        const ctlsim::ControllerState st = sim->state(k.controller);
        std::set<std::string> cards;
        for (const auto& [card, p] : st.persons) cards.insert(card);
        // A person goes with a right only where the database lets it pass:
        // not the group without rights, nor a card whose disable date has
        // passed. Those go so that the controller refuses them: type 2 takes
        // the group without rights with the Legal digit "0" (no limits
        // either), and every other of them is deleted.
        const QDate today = kva::appClock().now().date();
        auto mayPass = [&](const Emp& e) { return e.group != "4" && (!e.end.isValid() || e.end >= today); };
        auto heldRefused = [&](const Emp& e) { return k.door == "001" && e.group == "4"; };
        std::set<std::string> wantCards;
        for (const Emp& e : emps)
            if (mayPass(e) || heldRefused(e)) wantCards.insert(e.id.toStdString());
        ASSERT_GT(wantCards.size(), 50u);
        ASSERT_LT(wantCards.size(), emps.size());
        ASSERT_EQ(cards, wantCards);
        for (const Emp& e : emps) {
            if (heldRefused(e)) {
                EXPECT_EQ(st.persons.at(e.id.toStdString()).status, "00") << e.id.toStdString();
                ctlsim::Swipe made;
                EXPECT_TRUE(sim->swipeCard(k.controller, e.id.toStdString(), {}, 0, &made));
                EXPECT_NE(made.status, "00") << e.id.toStdString();
            }
            if (!mayPass(e)) continue;
            const ctlsim::Person& p = st.persons.at(e.id.toStdString());
            const Right& right = rights.at(e.group + "@" + k.door);
            SCOPED_TRACE(e.id.toStdString());
            EXPECT_EQ(p.pin, (e.pin.isEmpty() ? QString("7395") : e.pin).toStdString());
            EXPECT_EQ(p.status, (gm::ViewJobs::digit(right.legal) + gm::ViewJobs::digit(right.limits)).toStdString());
            EXPECT_EQ(kva::decodeLegacy(QByteArray::fromStdString(p.name), s.codePage).trimmed(), e.name);
            if (k.door == "001") {
                EXPECT_EQ(p.form, "F2");
                EXPECT_EQ(p.zone, right.zz.toStdString());
            } else {
                EXPECT_EQ(p.form, "group");
                EXPECT_EQ(p.zone, "0" + e.group.toStdString());
                QString number = "00000000";
                if (e.end.isValid() && k.door == "002")
                    number = e.end.year() >= 2100 ? e.end.toString("MMdd") + "0099" : e.end.toString("yyMMdd") + "00";
                if (e.end.isValid() && k.door == "003") number = "00" + e.empId.rightJustified(6, '0');
                EXPECT_EQ(p.number, number.toStdString());
            }
        }
        if (k.door == "001") {
            EXPECT_TRUE(st.groupRights.empty());
            continue;
        }
        ASSERT_EQ(st.groupRights.size(), 4u);
        for (int g = 1; g <= 4; ++g) {
            const Right& right = rights.at(QString::number(g) + "@" + k.door);
            int value = 0;
            for (int t = 0; t < 8; ++t) value |= right.times[size_t(t)] << t;
            const std::string mask{char('0' + (value >> 4)), char('0' + (value & 15))};
            const ctlsim::GroupRight& held = st.groupRights.at("0" + std::to_string(g));
            EXPECT_EQ(held.legal, mask);
            EXPECT_EQ(held.limits, right.limits ? "??" : "00");
            std::string masks;
            for (int n = 0; n < 8; ++n) masks += mask;
            EXPECT_EQ(held.masks, masks);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sites, PersonUploadSite,
    testing::Values(Site{"TcpTraditional", false, "BIG5",
                         {"陳大文", "林小美", "王明", "張偉強", "Lin", "Chen Wei", "Anna Lee", "黃志明", "Tom"}},
                    Site{"PtySimplified", true, "GBK",
                         {"陈大文", "林小美", "王明", "张伟强", "Lin", "Chen Wei", "Anna Lee", "黄志明", "Tom"}}),
    [](const testing::TestParamInfo<Site>& i) { return std::string(i.param.name); });

// The person lookups: the personal mode at a door, the floor group of the
// person's rights group at an elevator door.
// Text from the site's tables cannot end a frame early or add one: a name
// holding CR LF and a memory-clear frame reaches the controller as one
// person frame.
TEST_F(PersonUploadTest, ControlCharactersInANameStayInsideItsFrame) {
    // Type 2 sends the name as stored, uncut.
    startSim({ctl("a", 2, "01")});
    useTcp();
    addSetupDoor("001", "01", 2, {{"ShowName", 1}});
    addRight("1", "001", {});
    addEmployee({"10000001", "Ann\r\n\x07" "BC01RAAAAAGGG\r\n", "1111", "E1", "1", {}});
    ViewRequest request;
    request.controllers << picked("001");
    runWord("EncodeAll", request);
    QStringList commands;
    for (const auto& f : sim->state("a").frames) commands << QString::fromStdString(f.command);
    EXPECT_FALSE(commands.contains("BC")) << commands.join(",").toStdString();
    EXPECT_TRUE(commands.contains("PM")) << commands.join(",").toStdString();
}

TEST_F(PersonUploadTest, PersonLookups) {
    addEmployee({"10000001", "Ann", "1111", "1", "2", {}});
    addEmployee({"10000002", "Ben", "2222", "2", "", {}});
    exec("INSERT INTO Person (ID, DoorNo, Mode) VALUES ('10000001', '001', '59')");
    EXPECT_EQ(GetPersonMode("10000001", "001"), "59");
    EXPECT_EQ(GetPersonMode("10000001", "002"), "");
    EXPECT_EQ(GetPersonMode("10000002", "001"), "");
    exec("INSERT INTO TGSetting (TGNo, DoorNo, EID) VALUES ('2', '001', '07')");
    exec("INSERT INTO TGSetting (TGNo, DoorNo) VALUES ('2', '002')");
    bool none = true;
    EXPECT_EQ(GetElevatorGroup("001", "10000001", &none), "07");
    EXPECT_FALSE(none);
    EXPECT_EQ(GetElevatorGroup("002", "10000001", &none), "");
    EXPECT_TRUE(none);  // the group's row there names no floor group
    EXPECT_EQ(GetElevatorGroup("003", "10000001", &none), "");
    EXPECT_FALSE(none);
    EXPECT_EQ(GetElevatorGroup("001", "10000002", &none), "");  // no rights group
    EXPECT_FALSE(none);
}
