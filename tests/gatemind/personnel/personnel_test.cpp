// The employee window on a real site database: adding, editing, deleting
// and finding employees, the editor's refusals, the words handed to the
// command window, and cards collected from a simulated controller's reader.
#include "ctlsim/simulator.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/jobpicks.h"
#include "gatemind/core/words.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linksession.h"
#include "gatemind/personnel/employeerecord.h"
#include "gatemind/personnel/frmempedit.h"
#include "gatemind/personnel/frmemployee.h"
#include "gatemind/personnel/personnelwords.h"
#include "tests/gatemind/windows/blockrangeanswer.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/settings.h"
#include "tests/gatemind/rights/rightsfixture.h"
#include "tests/support/modal.h"
#include "tests/wirecodec/codec_loader.h"
#include "tests/support/patience.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <atomic>

using gm::Module1::GetWord;
using namespace gm::personnel;

namespace {

// Fixture for the tests below: three cards, two groups and one door, laid unevenly over the tables
// so that a lost or misplaced row shows. Ann and Cid are in group 1 and Bob in group 2; Ann and
// Bob have a personal mode at door 001, Cid has none; Bob alone has a row in Upload_Temp. The
// expected lists in the tests follow from these rows, so a change here means recounting them.
class PersonnelTest : public rightstest::SiteFixture {
protected:
    void SetUp() override {
        SiteFixture::SetUp();
        exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff'), ('2', 'Guests')");
        addEmployee("00000001", "Ann", "Sales");
        addEmployee("00000002", "Bob", "Stores");
        addEmployee("00000003", "Cid", "Sales");
        exec("INSERT INTO Encode (ID, TGNo) VALUES ('00000001', '1'), ('00000002', '2'), ('00000003', '1')");
        addDoor("001", "Front");
        exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('1', '001', '00', 1, 1),"
             " ('2', '001', '00', 1, 0)");
        exec("INSERT INTO Person (ID, DoorNo, Mode) VALUES ('00000001', '001', '19'), ('00000002', '001', '39')");
        exec("INSERT INTO Upload_Temp (ID, DoorNo) VALUES ('00000002', '001')");
    }
    // Writes straight into the editor's boxes, as if typed. The department goes in as edit text
    // because it need not be in the list yet, and the group is found by its number, not its
    // position: a number the box does not hold gives index -1, which clears the choice.
    static void fill(frmEmpEdit& e, const EmployeeValues& v) {
        e.txtID->setText(v.id);
        e.txtEmpID->setText(v.empId);
        e.txtName->setText(v.name);
        e.cboDepartment->setEditText(v.department);
        e.txtPassword->setText(v.password);
        e.dtpEnable->setDate(v.enableDate);
        e.dtpDisable->setDate(v.disableDate);
        e.cboGroup->setCurrentIndex(e.cboGroup->findData(v.group));
    }
};

// Values the editor accepts as they stand. The refusal cases replace one or two of them, so a
// refusal can be traced to what was replaced.
EmployeeValues someone(const QString& id) {
    EmployeeValues v;
    v.id = id;
    v.empId = "E900";
    v.name = "Dee";
    v.department = "Lab";
    v.password = "2580";
    v.enableDate = QDate(2024, 3, 1);
    v.disableDate = QDate(2030, 12, 31);
    v.group = "2";
    return v;
}

} // namespace

TEST_F(PersonnelTest, AddingAnEmployeeStoresItWithItsGroupAndDepartment) {
    frmEmployee w(ctx);
    EXPECT_EQ(w.shownCards(), QStringList({"00000001", "00000002", "00000003"}));  // by name
    EXPECT_EQ(w.statusText(), GetWord(341) + ":3");
    // Stands in for the user at the dialog: the window passes its editor to this function, whose
    // result tells whether the entry was accepted. It has to be set before the menu command that
    // opens the editor.
    w.setEditorRun([](frmEmpEdit& e) {
        // A new employee starts with the default PIN, valid from today, in group 1.
        EXPECT_EQ(e.values()->password, "7395");
        EXPECT_EQ(e.values()->group, "1");
        EXPECT_EQ(e.values()->disableDate, QDate(2199, 12, 31));
        fill(e, someone("00004711"));
        return e.cmdOK_Click();
    });
    w.mnuAddNew_Click();
    EXPECT_EQ(rows("SELECT ID, EmpID, Name, Department, Password, EnableDate, DisableDate FROM Employee WHERE ID = "
                   "'00004711'"),
              QStringList{"00004711|E900|Dee|Lab|2580|2024-03-01 00:00:00|2030-12-31 00:00:00"});
    // The group is kept in Encode, not in the Employee row, so a save has to write both tables.
    EXPECT_EQ(rows("SELECT TGNo FROM Encode WHERE ID = '00004711'"), QStringList{"2"});
    // Department was empty before, although the three seeded employees name theirs: the save adds
    // the typed name and nothing else.
    EXPECT_EQ(rows("SELECT Dep FROM Department"), QStringList{"Lab"});
    EXPECT_EQ(w.rowCount(), 4);
    EXPECT_EQ(w.selectedCards(), QStringList{"00004711"});
}

TEST_F(PersonnelTest, EditorRefusesWhatCannotBeStored) {
    struct Case {
        const char* what;
        QString id;
        QString pin;
        QDate disable;
        QString message;
    };
    // The editor is opened on card 00000001, so 00000002 counts as taken and the message names its
    // holder, Bob. Zeros are digits and still refused as a card number. An empty date means that
    // the case leaves the disable date alone.
    const Case cases[] = {
        {"no card", "", "2580", {}, personnelWord(kWordCardDigits).arg(kMaxCardDigits)},
        {"letters in the card", "12a4", "2580", {}, personnelWord(kWordCardDigits).arg(kMaxCardDigits)},
        {"too many digits", "1234567890123", "2580", {}, personnelWord(kWordCardDigits).arg(kMaxCardDigits)},
        {"zeros only", "00000000", "2580", {}, personnelWord(kWordCardDigits).arg(kMaxCardDigits)},
        {"a card that exists", "00000002", "2580", {}, personnelWord(kWordCardTaken).arg("00000002", "Bob")},
        {"a short PIN", "00000077", "25", {}, GetWord(575)},
        {"invalid before initial", "00000077", "2580", QDate(2024, 2, 1), personnelWord(kWordDatesReversed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture gathers message texts across the loop; without this the second case would
        // find two messages where one is expected.
        boxes.clear();
        frmEmpEdit e("00000001");
        EmployeeValues v = someone(c.id);
        v.password = c.pin;
        // A default QDate is not valid, so the first six cases keep 2030-12-31. The last one sets
        // 1 February 2024, a month before the enable date of 1 March 2024 from someone().
        if (c.disable.isValid()) v.disableDate = c.disable;
        fill(e, v);
        EXPECT_FALSE(e.cmdOK_Click());
        EXPECT_EQ(boxes, QStringList{c.message});
        // A refused save must leave no trace: a partial one would show the name Dee or a changed
        // card number here.
        EXPECT_EQ(rows("SELECT ID, Name FROM Employee ORDER BY ID"),
                  QStringList({"00000001|Ann", "00000002|Bob", "00000003|Cid"}));
    }
    // A card stored with other characters before stays editable as it is.
    addEmployee("A-17", "Eve");
    frmEmpEdit e("A-17");
    e.txtName->setText("Eva");
    EXPECT_TRUE(e.cmdOK_Click());
    EXPECT_EQ(rows("SELECT Name FROM Employee WHERE ID = 'A-17'"), QStringList{"Eva"});
}

// Dates another program stored that name no day stay as they are through a
// save that leaves their boxes empty, so the card stays barred at every door
// (the editor says so); a day chosen replaces one.
TEST_F(PersonnelTest, ADateThatNamesNoDayIsKeptUntilADayIsChosen) {
    using gm::Module1::CardDate;
    exec("UPDATE Employee SET EnableDate = '20-01-01', DisableDate = '01/01/2030' WHERE ID = '00000001'");
    {
        // Each editor lives in a block of its own, so the next one starts from what this one
        // stored.
        frmEmpEdit e("00000001");
        // The editor is never shown in this test, so isVisible() would be false for any label;
        // isHidden() tells whether the label itself was hidden.
        EXPECT_FALSE(e.lblDates->isHidden());
        EXPECT_EQ(e.lblDates->text(), gm::cardrights::unreadableDatesText("00000001", CardDate::read("20-01-01"),
                                                                          CardDate::read("01/01/2030")));
        e.txtName->setText("Anna");
        EXPECT_TRUE(e.cmdOK_Click());
    }
    // The new name proves that the save took place, while both date texts come back character for
    // character.
    EXPECT_EQ(rows("SELECT Name, EnableDate, DisableDate FROM Employee WHERE ID = '00000001'"),
              QStringList{"Anna|20-01-01|01/01/2030"});
    {
        frmEmpEdit e("00000001");
        // The two dates are kept or replaced separately: choosing a disable day rewrites that
        // column in the stored format and leaves the unreadable enable text as it was.
        e.dtpDisable->setDate(QDate(2030, 1, 1));
        EXPECT_TRUE(e.cmdOK_Click());
    }
    EXPECT_EQ(rows("SELECT EnableDate, DisableDate FROM Employee WHERE ID = '00000001'"),
              QStringList{"20-01-01|2030-01-01 00:00:00"});
    EXPECT_TRUE(frmEmpEdit("00000002").lblDates->isHidden());
}

// A new card number takes the card's group and personal modes along;
// deleting the old card from the controllers is offered (and owed until a
// controller confirms), then the upload of the new one.
TEST_F(PersonnelTest, EditingTheCardNumberCarriesItsRows) {
    // From here on the words given to the command window are gathered in handed. Without a command
    // window the commands only report that there is none, as
    // CommandsHandTheirWordsAndOpenTheirDialogs shows.
    recordCommandWindow();
    frmEmployee w(ctx);
    w.selectCard("00000001");
    w.setEditorRun([](frmEmpEdit& e) {
        EXPECT_EQ(e.values()->name, "Ann");
        EXPECT_EQ(e.values()->group, "1");
        e.txtID->setText("00000011");
        return e.cmdOK_Click();
    });
    w.mnuEdit_Click();
    EXPECT_EQ(rows("SELECT ID, Name FROM Employee WHERE Name = 'Ann'"), QStringList{"00000011|Ann"});
    // The row is moved, not copied: 00000001 is gone from group 1 and 00000011 stands in its place
    // beside Cid's card.
    EXPECT_EQ(rows("SELECT ID FROM Encode WHERE TGNo = '1' ORDER BY ID"), QStringList({"00000003", "00000011"}));
    EXPECT_EQ(rows("SELECT ID, Mode FROM Person WHERE DoorNo = '001' ORDER BY ID"),
              QStringList({"00000002|39", "00000011|19"}));
    // One job takes the old card off and puts the person on under the new one.
    EXPECT_EQ(handed, QStringList{"ReplaceCard"});
    // The word handed over carries no card numbers. The command finds them in these shared values:
    // the old card in DelCodeIDs, the new one in EncodeID.
    EXPECT_EQ(gm::Module1::DelCodeIDs(), QStringList{"00000001"});
    EXPECT_EQ(gm::Module1::EncodeID(), "00000011");
    EXPECT_EQ(rows("SELECT ID, DoorNo FROM DelCode_Temp"), QStringList{"00000001|001"});
}

TEST_F(PersonnelTest, DeletingEmployeesTakesTheirRowsTogether) {
    recordCommandWindow();
    frmEmployee w(ctx);
    w.selectCard("00000001");
    w.selectCard("00000002");
    // UNION ALL keeps duplicates, so a card counts once for each table row that holds it. At the
    // start that makes 3 + 3 + 2 + 1 = 9 entries, and a row lost from one table cannot hide behind
    // the same card in another.
    auto left = [&] {
        return rows("SELECT ID FROM Employee UNION ALL SELECT ID FROM Encode UNION ALL SELECT ID FROM Person"
                    " UNION ALL SELECT ID FROM Upload_Temp");
    };
    const QStringList before = left();
    // A failing step keeps every row and says so.
    exec("CREATE TRIGGER keepModes BEFORE DELETE ON Person BEGIN SELECT RAISE(ABORT, 'modes locked'); END");
    w.mnuDelete_Click();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0], personnelWord(kWordDeleteEmployees).arg(2).arg("00000001, 00000002"));
    EXPECT_TRUE(boxes[1].startsWith(gm::windowWord(gm::kWordNotRemoved))) << boxes[1].toStdString();
    // The deletion is all or nothing: whatever was removed before the Person step failed is back.
    EXPECT_EQ(left(), before);
    exec("DROP TRIGGER keepModes");

    // The cards are not selected again, so this also shows that a failed deletion leaves the
    // selection in place.
    w.mnuDelete_Click();
    // Cid's card appears twice, once from Employee and once from Encode; it never had a row in the
    // other two tables.
    EXPECT_EQ(left(), QStringList({"00000003", "00000003"}));
    EXPECT_EQ(w.shownCards(), QStringList{"00000003"});
    // handed was not cleared between the two attempts, so a single word means that the failed one
    // handed over nothing.
    EXPECT_EQ(handed, QStringList{"DelOwed"});
    EXPECT_EQ(gm::Module1::DelCodeIDs(), QStringList({"00000001", "00000002"}));
    EXPECT_EQ(rows("SELECT ID, DoorNo FROM DelCode_Temp ORDER BY ID"),
              QStringList({"00000001|001", "00000002|001"}));
}

TEST_F(PersonnelTest, SearchBoxFindsByCardNameNumberOrDepartment) {
    frmEmployee w(ctx);
    struct Case {
        QString typed;
        QStringList cards;
        bool capped = false;  // longer than the box takes: cut there, and the box says why
    };
    // The percent sign and the quote are searched for as plain characters: taken as a LIKE
    // wildcard, the percent sign would list all three cards. The empty text comes again at the end
    // to show that the list returns and the note about the cut goes away after an overlong entry.
    const Case cases[] = {
        {"", {"00000001", "00000002", "00000003"}},
        {"sales", {"00000001", "00000003"}},
        {"BOB", {"00000002"}},
        {"0003", {"00000003"}},
        {"E002", {"00000002"}},
        {"%", {}},
        {"'", {}},
        // Pasted pages would make patterns the engine refuses.
        {QString(60000, u'%'), {}, true},
        {QString(60000, QChar(0x540D)), {}, true},
        {"", {"00000001", "00000002", "00000003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.left(10).toStdString());
        w.txtSearch->setText(c.typed);
        EXPECT_EQ(w.txtSearch->text().size(), c.capped ? gm::kit::kMaxSearchText : c.typed.size());
        // The window is not shown here, so visibility is asked relative to it: would the label be
        // seen if the window were?
        EXPECT_EQ(w.lblSearchCap->isVisibleTo(&w), c.capped);
        EXPECT_EQ(w.shownCards(), c.cards);
        EXPECT_EQ(w.statusText(), GetWord(341) + ":" + QString::number(c.cards.size()));
    }
    EXPECT_EQ(w.lblSearchCap->text(), gm::windowWord(gm::kWordSearchCapped).arg(gm::kit::kMaxSearchText));
}

TEST_F(PersonnelTest, CommandsHandTheirWordsAndOpenTheirDialogs) {
    // Stored before the window is built, because the window takes its column widths from the
    // settings as it opens. The stored 3000 becomes 200 pixels, a ratio of 15 to 1.
    kva::SaveSetting("DI-Roriz", "Startup", "empGridColWidth1", "3000");
    frmEmployee w(ctx);
    EXPECT_EQ(w.DataGrid1->columnWidth(1), 200);
    EXPECT_EQ(w.gridTag(), defaultEmployeeSql());
    w.selectCard("00000002");
    // Without a command window, and without the dialogs of the inquiries.
    for (const char* name : {"mnuEncodeAll", "mnuInquery", "mnuSearch"}) w.item(name)->trigger();
    EXPECT_EQ(statuses, QStringList({gm::windowWord(gm::kWordNotInConsole) + GetWord(1208),
                                     gm::windowWord(gm::kWordNotInConsole) + GetWord(152),
                                     gm::windowWord(gm::kWordNotInConsole) + GetWord(1383)}));
    recordCommandWindow();
    struct Case {
        const char* item;
        const char* word;
    };
    const Case cases[] = {{"mnuEncode", "Encode"}, {"mnuEncodeAll", "EncodeAll"}, {"mnuDelEncode", "DelEncode"},
                          {"mnuBlockID", "BlockID"}};
    for (const Case& c : cases) {
        handed.clear();
        // The counter runs on through the whole test, so each command is measured against its
        // value just before: one more means that the controllers were asked for exactly once.
        const int asked = pickersAnswered;
        // The blocked cards ask for their range first.
        bool rangeAsked = false;
        // Prepared before the trigger, since the question comes up while the command runs. For the
        // other three commands the flag stays false, which shows that they ask for no range.
        if (QString(c.word) == "BlockID") gm::test::answerBlockRange(&rangeAsked);
        w.item(c.item)->trigger();
        EXPECT_EQ(rangeAsked, QString(c.word) == "BlockID") << c.item;
        EXPECT_EQ(handed, QStringList{c.word}) << c.item;
        EXPECT_EQ(pickersAnswered, asked + 1) << c.item << ": the controllers are asked for";
    }
    // Read after all four commands: the card and record left by Encode, and the card left by
    // DelEncode, are still there after the commands that followed.
    EXPECT_EQ(gm::Module1::EncodeID(), "00000002");
    EXPECT_EQ(gm::DataKVA::instance().rsEmployee.text("Name"), "Bob");
    EXPECT_EQ(gm::Module1::DelCodeIDs(), QStringList{"00000002"});

    // The search refills the list through EmpGridRefresh.
    setEmployeeSearchOpener([](frmEmployee* e) {
        e->EmpGridRefresh("SELECT Name, ID FROM Employee WHERE Department = ? ORDER BY ID", {"Sales"});
    });
    w.toolButton("Search")->trigger();
    // The opener is set for the whole program, not for this window, so it is taken out again
    // before other tests run.
    setEmployeeSearchOpener({});
    EXPECT_EQ(w.shownCards(), QStringList({"00000001", "00000003"}));
    QStringList reports;
    gm::setReportOpener([&](const QString& name, QWidget*) { reports << name; });
    w.toolButton("print")->trigger();
    EXPECT_EQ(reports, QStringList{"DataReport5"});
    // The report's record set holds all three employees, although the search has narrowed the list
    // on screen to two.
    EXPECT_EQ(gm::DataKVA::instance().rsQueryEmployee.RecordCount(), 3);

    // An export shows its progress on the window's own bar.
    const gm::ProgressDisplay p = w.progressDisplay();
    p.set(2, 5);
    EXPECT_FALSE(w.ProgressBar1->isHidden());
    EXPECT_EQ(w.ProgressBar1->value(), 2);
    p.end();
    EXPECT_TRUE(w.ProgressBar1->isHidden());
}

// Cards swiped at a simulated controller's reader become employees while
// the collection runs; the stop button ends it.
TEST_F(PersonnelTest, CardCollectionAddsTheSwipedCards) {
    gm::Module1::ReleaseFrameBuilder();
    ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
    ctlsim::SimConfig cfg;
    // Port 0 lets the system pick a free port, so the number is known only once the simulator has
    // started; it is then passed on through KVA_CTL_PORT.
    cfg.addTcpLine("net", "127.0.0.1", 0);
    cfg.addController(
        {.name = "c", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8, .enrolAfterNoneLeft = true});
    ctlsim::Simulator sim(cfg);
    std::string why;
    ASSERT_TRUE(sim.start(&why)) << why;
    qputenv("KVA_CTL_PORT", QByteArray::number(sim.tcpEndpoint("net").port));
    // The settle values are shared by all link sessions, so the old ones are kept here and put
    // back at the end of the test.
    const auto oldSettle = gm::LinkSession::fakeSettle();
    gm::LinkSession::setFakeSettle({300, 4, 3000});
    // The seeded door gives way to one whose address, reader type 9 and 8 card digits match the
    // simulated controller; the two descriptions have to be changed together.
    exec("DELETE FROM Door WHERE DoorNo = '001'");
    exec("INSERT INTO Door (DoorNo, Description, Address, IPphone, ReaderType, CardDigits) VALUES ('001', 'Gate',"
         " '01', '127.0.0.1', 9, 8)");
    exec("INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.1', 'ctl')");
    // Declared outside the block because the link keeps a pointer to it: the observer must outlive
    // the link.
    gm::RecordingObserver obs;
    {
        gm::Link link(&obs);
        link.setCommMode(3);
        const quint64 sockets =
            link.submit("sockets", [](gm::JobContext& c) { c.link.loadSockets({"127.0.0.1"}); });
        ASSERT_TRUE(link.waitFor(sockets, kva::test::longEnough()));
        ctx.link = &link;
        // Created after the link and so destroyed before it, which keeps the link alive for as
        // long as the window may use it.
        frmEmployee w(ctx);
        EXPECT_FALSE(w.cmdAddCard_Click());  // no controller chosen
        EXPECT_EQ(boxes, QStringList{personnelWord(kWordEnrolNoDoor)});
        // Three cards wait at the reader, but 00000002 already belongs to Bob. Two are added, so
        // the message counts 2 and the list grows from 3 to 5.
        for (const char* card : {"12345678", "00000002", "87654321"}) ASSERT_TRUE(sim.enrolCard("c", card, 'D'));
        w.cboDoor->setCurrentIndex(0);
        ASSERT_TRUE(w.cmdAddCard_Click());
        EXPECT_TRUE(gm::Module1::AddCardOn().load());
        EXPECT_FALSE(w.cmdAddCard->isEnabled());
        // No stop is pressed in this first run: it ends by itself after the waiting cards have
        // been taken, and the link then falls idle.
        ASSERT_TRUE(link.waitIdle(kva::test::longEnough()));
        QCoreApplication::processEvents();  // the end of the run reaches the window
        EXPECT_FALSE(w.collecting());
        EXPECT_FALSE(gm::Module1::AddCardOn().load());
        EXPECT_TRUE(w.cmdAddCard->isEnabled());
        EXPECT_EQ(w.statusText(), personnelWord(kWordEnrolDone).arg(2));
        EXPECT_TRUE(w.shownCards().contains("12345678"));
        EXPECT_TRUE(w.shownCards().contains("87654321"));
        EXPECT_EQ(w.rowCount(), 5);

        // Stopped before its first poll (the link is busy with another job
        // meanwhile), a run asks the controller nothing.
        ASSERT_TRUE(sim.enrolCard("c", "11112222", 'D'));
        // The busy job holds this flag by reference and spins until it is set, so the flag has to
        // outlive the job; the wait for an idle link below sees to that.
        std::atomic<bool> release{false};
        link.submit("busy", [&release](gm::JobContext&) {
            while (!release.load()) QThread::msleep(1);
        });
        ASSERT_TRUE(w.cmdAddCard_Click());
        // The stop comes while the run is still queued behind the busy job. Releasing that job
        // first would let the run poll before the stop, and the outcome would depend on timing.
        w.cmdStopCard_Click();
        EXPECT_FALSE(gm::Module1::AddCardOn().load());
        release.store(true);
        ASSERT_TRUE(link.waitIdle(kva::test::longEnough()));
        QCoreApplication::processEvents();
        EXPECT_FALSE(w.collecting());
        EXPECT_EQ(count("SELECT COUNT(*) FROM Employee WHERE ID = '11112222'"), 0);
        // The card is still waiting in the controller. The missing employee alone would not prove
        // that no poll was sent, as a card could have been fetched and then dropped.
        EXPECT_EQ(sim.state("c").pendingEnrolment.size(), 1u);
    }
    gm::LinkSession::setFakeSettle(oldSettle);
    qunsetenv("KVA_CTL_PORT");
    gm::Module1::ReleaseFrameBuilder();
}
