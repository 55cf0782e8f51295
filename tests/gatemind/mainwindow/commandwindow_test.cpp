// The command window as an operator reaches it: the main window's "view"
// button after a login, and a command word with its door as the controller
// tree hands it over, against the controller simulator over loopback TCP and
// a pseudo-terminal.
#include "common/schema.h"
#include "common/siteupgrade.h"
#include "ctlsim/simulator.h"
#include "gatemind/commands/calendarupload.h"
#include "gatemind/commands/dueuploads.h"
#include "gatemind/commands/viewdispatch.h"
#include "gatemind/core/jobpicks.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/words.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/controllers.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linksession.h"
#include "gatemind/mainwindow/frmmain.h"
#include "gatemind/mainwindow/mainloop.h"
#include "gatemind/core/cardrights.h"
#include "gatemind/personnel/employeerecord.h"
#include "gatemind/personnel/frmempedit.h"
#include "gatemind/personnel/frmemployee.h"
#include "gatemind/records/onlineanswer.h"
#include "gatemind/records/recordexport.h"
#include "gatemind/records/tabletext.h"
#include "gatemind/records/statustext.h"
#include "gatemind/rights/frmtimegroup.h"
#include "gatemind/rights/rightsrules.h"
#include "gatemind/rights/rightswords.h"
#include "gatemind/site/frmadvanced.h"
#include "gatemind/site/frmctr.h"
#include "gatemind/site/frmctrproperty.h"
#include "gatemind/site/frmelevatorset.h"
#include "gatemind/site/sitewords.h"
#include "gatemind/windows/blockrange.h"
#include "gatemind/windows/commandlogmodel.h"
#include "gatemind/windows/commandwindow.h"
#include "gatemind/windows/frmconnect.h"
#include "gatemind/windows/frmlogin.h"
#include "gatemind/windows/frmphone.h"
#include "gatemind/windows/frmselectadr.h"
#include "gatemind/windows/frmshowdata.h"
#include "gatemind/windows/frmview.h"
#include "gatemind/windows/windowcontext.h"
#include "common/ui/flexgrid.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "tests/support/login.h"
#include "tests/support/modal.h"
#include "tests/support/pipewatch.h"
#include "tests/support/testsite.h"
#include "tests/gatemind/collection/layoutrecords.h"
#include "tests/gatemind/mainwindow/realconsole.h"
#include "tests/gatemind/mainwindow/twoaddresses.h"
#include "tests/support/localzone.h"
#include "tests/wirecodec/codec_loader.h"
#include "tests/support/patience.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <optional>
#include <memory>
#include <sys/stat.h>
#include <thread>

using gm::frmView;
using gm::Module1::GetWord;
using kva::test::whenUp;

namespace {

QString w(int n) { return GetWord(n); }

class CommandWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An earlier test may have closed a main window, which asks the
        // application to quit; the application's own loop takes that back.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QApplication::exec();

        QString err;
        ASSERT_TRUE(kva::schema::ensureSiteDatabase(&err)) << err.toStdString();
        gm::DataKVA::instance().reset();
        gm::Module1::ReleaseFrameBuilder();
        ASSERT_EQ(kva::test::registerCodec(), kva::com::S_OK);
        oldSettle_ = gm::LinkSession::fakeSettle();
        gm::LinkSession::setFakeSettle({300, 4, 3000});
        kva::setMsgBoxHandler([this](const kva::MsgBoxCall& c) {
            boxes << c.prompt;
            return answer ? answer(c) : int(kva::vbOK);
        });
        kva::SaveSetting("DI-Roriz", "Startup", "AutoAdjustTime", "0");
    }
    void TearDown() override {
        main.reset();
        link.reset();
        sim.reset();
        gm::LinkSession::setFakeSettle(oldSettle_);
        gm::Module1::ReleaseFrameBuilder();
        gm::DataKVA::instance().reset();
        gm::PickedControllers().Clear();
        kva::setMsgBoxHandler({});
        qunsetenv("KVA_CTL_PORT");
        qunsetenv("KVA_COM1");
    }

    void startSim(std::vector<ctlsim::ControllerConfig> controllers) {
        ctlsim::SimConfig cfg;
        cfg.addTcpLine("net", "127.0.0.1", 0);
        cfg.addPtyLine("com");
        for (auto& c : controllers) cfg.addController(c);
        sim = std::make_unique<ctlsim::Simulator>(cfg);
        std::string err;
        ASSERT_TRUE(sim->start(&err)) << err;
        qputenv("KVA_CTL_PORT", QByteArray::number(sim->tcpEndpoint("net").port));
        qputenv("KVA_COM1", QByteArray::fromStdString(sim->ptyPath("com")));
    }

    // The console on TCP (mode 3) or on the pty as COM1 (mode 1), logged in
    // unless told otherwise; the simulator's address is in the address book
    // unless told otherwise.
    void openConsole(int mode, bool inBook = true, bool logIn = true) {
        kva::SaveSetting("DI-Roriz", "Startup", "UseMode", QString::number(mode));
        kva::SaveSetting("DI-Roriz", "Startup", "iPort", "1");
        kva::SaveSetting("Tavrik", "Startup", "MSC", "9600,n,8,1");
        if (inBook) exec("INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.1', 'ctl')");
        link = std::make_unique<gm::Link>();
        main = std::make_unique<gm::frmMain>(nullptr, &settings, link.get());
        main->show();
        if (logIn) {
            ASSERT_TRUE(kva::test::logInThrough(main->menuItem("mnuLogin")));
            ASSERT_TRUE(main->menuItem("mnuFile")->isEnabled());
        }
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    }

    // Runs `act` on the command window once it is up and `ready` holds; a
    // window that never gets there is closed, so the test cannot hang. One
    // that closes before it got there ends the wait: a later window is
    // another step's, and `act` may hold what its caller has left.
    void whenView(std::function<bool(frmView&)> ready, std::function<void(frmView&)> act) {
        auto tries = std::make_shared<int>(0);
        auto seen = std::make_shared<std::optional<QPointer<frmView>>>();
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [=] {
            auto* v = qobject_cast<frmView*>(QApplication::activeModalWidget());
            if (v && !*seen) *seen = QPointer<frmView>(v);
            if (*seen && (seen->value().isNull() || !seen->value()->isVisible())) return;
            if (v && ready(*v)) {
                act(*v);
                return;
            }
            if (++*tries > 3000) {
                ADD_FAILURE() << "the command window never got ready";
                if (v) v->reject();
                return;
            }
            QTimer::singleShot(5, *poll);
        };
        QTimer::singleShot(0, *poll);
    }
    // The job has ended, and the window has said what it says after it.
    static bool jobDone(frmView& v) { return v.endedJobs() > 0 && !v.jobRunning() && v.cmdstop->isHidden(); }
    // Runs a word through the command window as the controller tree hands it
    // over; the log's rows, newest first.
    QList<gm::LogRow> run(const QString& word, const QString& door = QString()) {
        auto rows = std::make_shared<QList<gm::LogRow>>();
        whenView(jobDone, [rows](frmView& v) {
            *rows = v.log()->entries();
            v.close();
        });
        EXPECT_TRUE(gm::openCommandWindow(word, door, main.get()));
        return *rows;
    }

    static void exec(const QString& sql, const QVariantList& values = {}) {
        QString err;
        ASSERT_TRUE(kva::db::exec(kva::db::connection(), sql, values, &err)) << sql.toStdString() << ": "
                                                                               << err.toStdString();
    }
    static void addDoor(const QString& doorNo, const QString& address, int type, const QString& ip,
                        const QString& extra = QString(), const QVariantList& extraValues = {}) {
        exec("INSERT INTO Door (DoorNo, Address, ReaderType, CardDigits, Description, IPphone, Channel, Polling, AnT,"
             " MultiController, ConnectMode, Password, Watch, Holiday, X, Y, DoorOpenSec, CompareID, CompareTG,"
             " IsElevator, Safety, ShowName, \"8700\", Ruzividu" + extra +
                 ") VALUES (?, ?, ?, 8, ?, ?, 'A01', 1, 1, 0, 0, 0, '2000', '20', 0, '0', '3', 0, 0, 0, 0, 0, 0, ''" +
                 QString(", ?").repeated(int(extraValues.size())) + ")",
             QVariantList{doorNo, address, type, "Door " + doorNo, ip} + extraValues);
    }
    // What the property sheet of a door shows where the address is chosen,
    // opened from the controller tree as the operator opens it.
    struct AddressPlace {
        bool hintShown = false;
        QStringList addresses;
    };
    AddressPlace addressPlace(const QString& door) {
        AddressPlace out;
        bool treeUp = false, sheetUp = false;
        whenUp("frmCtr", [&](QDialog* d) {
            auto* tree = static_cast<gm::site::frmCtr*>(d);
            tree->TreeView1_NodeClick(tree->doorNode(door));
            whenUp("frmCtrProperty", [&](QDialog* s) {
                auto* sheet = static_cast<gm::site::frmCtrProperty*>(s);
                out.hintShown = !sheet->lblAddressHint->isHidden();
                for (int i = 0; i < sheet->CmbIPPhone->count(); ++i) out.addresses << sheet->CmbIPPhone->itemText(i);
                s->reject();
            }, &sheetUp);
            tree->item("mnuProperty")->trigger();
            d->reject();
        }, &treeUp);
        main->menuItem("mnuCtr")->trigger();
        EXPECT_TRUE(treeUp && sheetUp);
        return out;
    }
    // Opens a window from the main menu and, in it, runs a command that asks
    // for controllers: the picker gets every controller (pickAll) or none
    // (what it showed picked is unpicked), and the command window's rows,
    // newest first, come back.
    QList<gm::LogRow> uploadThroughPicker(const char* menu, const char* window,
                                          std::function<void(QDialog*)> command, bool pickAll) {
        QList<gm::LogRow> rows;
        bool windowUp = false, pickerUp = false;
        whenUp(window, [&](QDialog* d) {
            whenUp("frmSelectAdr", [&](QDialog* p) {
                auto* picker = static_cast<gm::frmSelectAdr*>(p);
                if (pickAll) picker->CmdSelectAll_Click();
                else
                    for (int n = 1; n <= picker->cells().count(); ++n)
                        if (picker->cells().stateOf(n) == gm::picker::Cell::Chosen)
                            picker->MSHFlexGrid1_Click((n - 1) / 5, (n - 1) % 5);
                whenView(jobDone, [&](frmView& v) {
                    rows = v.log()->entries();
                    v.close();
                });
                picker->cmdOK->click();
            }, &pickerUp);
            command(d);
            d->reject();
        }, &windowUp);
        main->menuItem(menu)->trigger();
        EXPECT_TRUE(windowUp && pickerUp) << menu;
        return rows;
    }

    // Acts on the controller tree opened from the main menu, door `doorNo`
    // clicked (where it is shown); the tree is closed after.
    void inTree(const QString& doorNo, const std::function<void(gm::site::frmCtr&)>& act) {
        bool up = false;
        whenUp("frmCtr", [&](QDialog* d) {
            auto* tree = static_cast<gm::site::frmCtr*>(d);
            if (QTreeWidgetItem* n = tree->doorNode(doorNo)) tree->TreeView1_NodeClick(n);
            act(*tree);
            d->reject();
        }, &up);
        main->menuItem("mnuCtr")->trigger();
        EXPECT_TRUE(up);
    }
    // The property sheet that `open` brings up from the tree (door `doorNo`
    // clicked), changed by `set` and saved with OK.
    void throughSheet(const QString& doorNo, const std::function<void(gm::site::frmCtr&)>& open,
                      const std::function<void(gm::site::frmCtrProperty&)>& set) {
        inTree(doorNo, [&](gm::site::frmCtr& tree) {
            bool up = false;
            whenUp("frmCtrProperty", [&](QDialog* d) {
                auto* sheet = static_cast<gm::site::frmCtrProperty*>(d);
                set(*sheet);
                EXPECT_TRUE(sheet->cmdOK_Click()) << boxes.join(" | ").toStdString();
            }, &up);
            open(tree);
            EXPECT_TRUE(up);
        });
    }

    int boxesWith(const QString& text) const {
        int n = 0;
        for (const QString& b : boxes) n += b.contains(text);
        return n;
    }

    kva::test::TestSite site;
    gm::ConsoleSettings settings;
    std::unique_ptr<ctlsim::Simulator> sim;
    std::unique_ptr<gm::Link> link;
    std::unique_ptr<gm::frmMain> main;
    QStringList boxes;
    std::function<int(const kva::MsgBoxCall&)> answer;

private:
    gm::LinkSession::Settle oldSettle_;
};

// "Setup" for one door, handed over as the controller tree does, leaves the
// simulated controller holding the parameters of its Door row: over TCP
// (the full series of a pointer model) and over the serial line (the
// set-mode series).
TEST_F(CommandWindowTest, SetupLeavesTheControllerHoldingItsDoorRow) {
    struct Run {
        const char* name;
        int mode;
        std::string controller;
        int type;
        std::map<std::string, std::string> held;
    };
    const Run runs[] = {
        {"TCP", 3, "net9", 9, {{"89", "00"}, {"21", "07"}, {"11", "01"}, {"39", "01"}, {"83", "04"}, {"24", "02"}}},
        {"serial line", 1, "com3", 3, {{"82", "00"}, {"89", "00"}, {"11", "01"}, {"23", "24"}, {"12", "00"}}},
    };
    startSim({{.name = "net9", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8},
              {.name = "com3", .line = "com", .address = "02", .readerType = 3, .cardDigits = 6}});
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        openConsole(r.mode);
        exec("DELETE FROM Door");
        addDoor("001", "01", 9, "127.0.0.1", ", TrialError", {"2"});
        exec("UPDATE Door SET DoorOpenSec = '7', Watch = '1000', Holiday = '14', Y = '12' WHERE DoorNo = '001'");
        addDoor("002", "02", 3, QString());
        exec("UPDATE Door SET Watch = '1000', Y = '12' WHERE DoorNo = '002'");
        const QString door = r.type == 9 ? "001" : "002";
        boxes.clear();

        QStringList events;
        bool anyFailed = false;
        whenView(jobDone, [&](frmView& v) {
            for (const gm::LogRow& row : v.log()->entries()) {
                events << row.event;
                anyFailed = anyFailed || row.failed;
            }
            v.close();
        });
        ASSERT_TRUE(gm::openCommandWindow("Setup", door, main.get()));

        const std::map<std::string, std::string> held = sim->state(r.controller).parameters;
        for (const auto& [setting, value] : r.held)
            EXPECT_EQ(held.count(setting) ? held.at(setting) : "-", value) << setting;
        ASSERT_GE(events.size(), 4);
        EXPECT_FALSE(events.contains(w(1366)));  // every step was answered: no hint
        EXPECT_TRUE(events.first().endsWith(":Door " + door));
        EXPECT_FALSE(anyFailed);
        EXPECT_EQ(boxesWith(w(1220)), 1);  // the completion message
        main.reset();
        link.reset();
    }
}

// The log as the operator keeps it: Save appends the grid (header, the
// standing row, the rows) TAB-separated with CR LF, Cancel writes nothing and
// a write that fails is shown; Clear leaves the standing row; the column
// widths come back at the next opening; the toolbar runs the word the
// scheduled clock adjustment left. Closed by its close button and by Esc.
TEST_F(CommandWindowTest, LogIsSavedClearedAndKeepsItsColumnWidths) {
    startSim({{.name = "a", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8},
              {.name = "b", .line = "net", .address = "02", .readerType = 9, .cardDigits = 8}});
    openConsole(3);
    addDoor("001", "01", 9, "127.0.0.1");
    addDoor("002", "02", 9, "127.0.0.1");
    const QString file = site.path("log/Info.txt");
    QDir().mkpath(site.path("log"));
    const QString pipe = site.path("log/pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    gm::ViewJobs::setPendingWord("TimeAdjust");
    int rows = 0;
    whenView(jobDone, [&](frmView& v) {
        rows = v.log()->rowCount();
        QString chosen = file;
        v.setFileChooser([&](const QString&, const QString& proposed, const QString& filter) {
            EXPECT_TRUE(proposed.startsWith("Info"));
            EXPECT_TRUE(filter.startsWith("*.txt("));
            return chosen;
        });
        v.mnuSave_Click();
        v.mnuSave_Click();  // appends
        chosen.clear();     // cancelled
        v.mnuSave_Click();
        chosen = site.path("no-such-folder/x.txt");
        v.mnuSave_Click();
        // A named pipe is refused at once, never waited on for a reader.
        chosen = pipe;
        {
            kva::test::PipeWatch watch(pipe);
            v.mnuSave_Click();
            EXPECT_FALSE(watch.rescued()) << "the save waited for the pipe's reader";
        }
        v.mnuClear_Click();
        EXPECT_EQ(v.log()->rowCount(), 1);
        v.setColWidth(0, 3000);
        v.setColWidth(1, 1500);
        v.setColWidth(2, 4500);
        v.close();
    });
    main->toolButton("view")->trigger();

    EXPECT_EQ(rows, 1 + 2 * 2);  // standing row, time and date of each door
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 2 * (1 + rows) + 1);
    EXPECT_EQ(lines[0], (w(1564) + "\t" + w(1328) + "\t" + w(1565) + "\r").toUtf8());
    EXPECT_EQ(lines[1], "\t\t\r");
    EXPECT_EQ(lines[2].split('\t').size(), 3);
    EXPECT_TRUE(lines[rows].startsWith((w(438) + ":Door 001\t").toUtf8())) << lines[rows].toStdString();
    EXPECT_EQ(lines[rows + 1], lines[0]);  // the second copy follows the first
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_EQ(boxesWith(w(299)), 2);  // the failed write, the pipe
    EXPECT_EQ(boxesWith("it is a named pipe, not a file"), 1);

    // No word left: the window logs nothing and says nothing.
    boxes.clear();
    std::vector<int> widths;
    whenView(jobDone, [&](frmView& v) {
        for (int c = 0; c < 3; ++c) widths.push_back(v.colWidth(c));
        rows = v.log()->rowCount();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&v, &esc);
    });
    main->toolButton("view")->trigger();
    EXPECT_EQ(widths, (std::vector<int>{3000, 1500, 4500}));
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(link->stop().StopFlag);  // closed with no job: no stop left behind
}

// Closing the window while its job runs stops the job at its next step and
// says nothing more; "main" runs nothing at all.
TEST_F(CommandWindowTest, ClosingDuringAJobStopsItAndMainRunsNothing) {
    startSim({{.name = "a", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8}});
    openConsole(3);
    addDoor("001", "01", 9, "127.0.0.1");

    std::atomic<bool> sawStop{false};
    const gm::ViewJobs::Step old = gm::ViewJobs::setViewStep("Search", [&](gm::JobContext& ctx, const auto&, auto&) {
        // Runs until the window's stop reaches it (bounded, so a fault cannot hang the test).
        kva::test::waitUntilIdle([&] { return ctx.stopped(); }, kva::test::kLongEnoughMs, 1);
        sawStop = ctx.stopped();
    });
    bool stopShown = false;
    whenView([](frmView& v) { return v.jobRunning(); },
             [&](frmView& v) {
                 stopShown = !v.cmdstop->isHidden();
                 v.close();
             });
    gm::openCommandWindow("Search", "001", main.get());
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    gm::ViewJobs::setViewStep("Search", old);
    EXPECT_TRUE(stopShown);
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(boxesWith(w(1220)), 0);

    exec("INSERT INTO Upload_Temp (ID, DoorNo) VALUES ('1', '001')");
    boxes.clear();
    int polls = 0;
    bool quiet = false;
    whenView([&](frmView&) { return ++polls > 20; },
             [&](frmView& v) {
                 quiet = v.log()->entries().isEmpty() && !v.jobRunning() && v.cmdstop->isHidden();
                 v.close();
             });
    gm::openCommandWindow("main", QString(), main.get());
    EXPECT_TRUE(quiet);
    EXPECT_EQ(kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Upload_Temp").toInt(), 0);
    EXPECT_TRUE(boxes.isEmpty());
}

// Persons whose upload failed are offered again after the completion
// message, and again after each retry while any remain, until Cancel; a job
// without failures asks nothing.
TEST_F(CommandWindowTest, RetryIsOfferedWhileFailedUploadsRemain) {
    startSim({{.name = "a", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8}});
    openConsole(3);
    addDoor("001", "01", 9, "127.0.0.1");
    addDoor("002", "02", 9, "127.0.0.1");
    exec("INSERT INTO Employee (ID, Name, Password) VALUES ('00012345', 'Lin', '')");
    QString err;
    ASSERT_TRUE(gm::PickedControllers().FillFromDoors(kva::db::connection(), 1, &err)) << err.toStdString();
    gm::PickedControllers().Item(1)->Use = true;
    gm::PickedControllers().Item(2)->Use = true;

    std::atomic<bool> fail{true};
    const gm::ViewJobs::Step oldStep =
        gm::ViewJobs::setViewStep("Encode", [&](gm::JobContext& ctx, const gm::ViewJobs::Target& t, auto&) {
            gm::Module1::AddResult(ctx, "Encode", fail ? gm::Verdict::NoResponse : gm::Verdict::Succeed, t.doorNo,
                                   "00012345");
        });
    QStringList resent;
    const gm::ViewJobs::PersonUpload oldUpload = gm::ViewJobs::setPersonUpload(
        [&](gm::JobContext& ctx, const QString& card, const QString& pin, const QString& doorNo, int, qint64 ms, bool) {
            resent << card + "/" + pin + "/" + doorNo + "/" + QString::number(ms);
            gm::Module1::AddResult(ctx, "Encode", gm::Verdict::NoResponse, doorNo, card);
        });
    int questions = 0;
    answer = [&](const kva::MsgBoxCall& c) {
        if (c.prompt != w(1622)) return int(kva::vbOK);
        return ++questions == 1 ? int(kva::vbOK) : int(kva::vbCancel);
    };
    whenView([&](frmView& v) { return questions == 2 && jobDone(v); }, [](frmView& v) { v.close(); });
    gm::openCommandWindow("Encode", QString(), main.get());
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(resent, (QStringList{"00012345/7395/001/2800", "00012345/7395/002/2800"}));
    // The job's stand-in step sends nothing, so that is what the window says
    // instead of "Complete setting"; the retry sends the rights of the
    // card's group (01: it has none) to both, and names the controllers
    // whose person did not arrive.
    EXPECT_EQ(boxesWith(gm::ViewJobs::dispatchWord(gm::ViewJobs::kWordNothingSent)), 1);
    EXPECT_EQ(boxesWith(gm::ViewJobs::dispatchWord(gm::ViewJobs::kWordNotTaken).section("%1", 0, 0)), 1);
    EXPECT_EQ(boxesWith(w(1220)), 0);
    EXPECT_EQ(kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Upload_Temp").toInt(), 2);

    fail = false;
    questions = 0;
    whenView(jobDone, [](frmView& v) { v.close(); });
    gm::openCommandWindow("Encode", QString(), main.get());
    EXPECT_EQ(questions, 0);
    gm::ViewJobs::setViewStep("Encode", oldStep);
    gm::ViewJobs::setPersonUpload(oldUpload);
}

// The blocked-card word asks about clearing the persons before its job;
// a block without an answer stops the controller's blocks until the
// operator says to go on, then the series goes on from that block.
TEST_F(CommandWindowTest, BlocksGoOnOnlyWhenTheOperatorSays) {
    startSim({{.name = "a", .line = "net", .address = "01", .readerType = 13, .cardDigits = 8}});
    openConsole(3);
    addDoor("001", "01", 13, "127.0.0.1");
    gm::ViewJobs::setBlockCardRange("10009000", "10012000");
    sim->setFaults("a", {.silent = true});
    const QString goOn = gm::ViewJobs::calendarWord(gm::ViewJobs::kWordBlockGoOn).arg("Door 001");
    QStringList asked;
    answer = [&](const kva::MsgBoxCall& c) {
        if (c.prompt == w(1713)) {
            asked << "clear";
            return int(kva::vbNo);
        }
        if (c.prompt != goOn) return int(kva::vbOK);
        asked << "go on";
        sim->setFaults("a", {});
        return int(kva::vbYes);
    };
    // The first job left the controller short of its blocks: it is named,
    // not "Complete setting"; the blocks sent after "go on" complete it.
    const QString notTaken = gm::ViewJobs::dispatchWord(gm::ViewJobs::kWordNotTaken).arg("Door 001 (001)");
    whenView([&](frmView& v) { return asked.size() == 2 && jobDone(v) && boxesWith(w(1220)) == 1; },
             [](frmView& v) { v.close(); });
    gm::openCommandWindow("SetBlockCardNo", "001", main.get());
    EXPECT_EQ(asked, (QStringList{"clear", "go on"}));
    EXPECT_EQ(boxesWith(notTaken), 1) << boxes.join(" | ").toStdString();
    const auto blocked = sim->state("a").calendar.blocked;
    ASSERT_EQ(blocked.size(), 2u);
    EXPECT_EQ(blocked[0].first, "10009000");
    EXPECT_EQ(blocked[1].first, "10010000");
    EXPECT_EQ(blocked[1].lastLow, "2000");
}

// "Add Card No. in block mode" in the employee window asks for its range
// first: what is no range of card numbers is refused there, with the
// dialog left open on it; a range it takes goes to the picked controller.
TEST_F(CommandWindowTest, BlockModeFromTheEmployeeWindowAsksForItsRange) {
    startSim({{.name = "a", .line = "net", .address = "01", .readerType = 13, .cardDigits = 8}});
    openConsole(3);
    addDoor("001", "01", 13, "127.0.0.1");
    gm::ViewJobs::setBlockCardRange(QString(), QString());
    answer = [](const kva::MsgBoxCall& c) { return int(c.prompt == w(1713) ? kva::vbNo : kva::vbOK); };
    const QString notACard = gm::windowWord(gm::kWordBlockCard);
    const struct {
        const char *start, *end;
        QString refusal;
    } refused[] = {
        {"", "10010500", notACard.arg(w(1347)).arg(gm::kMaxCardDigits)},
        {"10009000", "1001O500", notACard.arg(w(1348)).arg(gm::kMaxCardDigits)},
        {"10010500", "10009000", gm::windowWord(gm::kWordBlockOrder)},
        {"10009000", "100105000", gm::windowWord(gm::kWordBlockOrder)},
        {"10000000", "10040000", w(1712)},
    };
    bool windowUp = false, rangeUp = false, pickerUp = false;
    whenUp("frmEmployee", [&](QDialog* d) {
        whenUp("frmBlockRange", [&](QDialog* r) {
            auto* range = static_cast<gm::frmBlockRange*>(r);
            EXPECT_TRUE(range->txtStart->text().isEmpty());
            for (const auto& t : refused) {
                boxes.clear();
                range->txtStart->setText(t.start);
                range->txtEnd->setText(t.end);
                EXPECT_FALSE(range->cmdOK_Click()) << t.start << "-" << t.end;
                EXPECT_EQ(boxes, QStringList{t.refusal}) << t.start << "-" << t.end;
                EXPECT_TRUE(range->isVisible());
            }
            boxes.clear();
            range->txtStart->setText("10009000");
            range->txtEnd->setText("10010500");
            // The only controller starts picked.
            whenUp("frmSelectAdr", [&](QDialog* p) {
                whenView(jobDone, [](frmView& v) { v.close(); });
                static_cast<gm::frmSelectAdr*>(p)->cmdOK->click();
            }, &pickerUp);
            EXPECT_TRUE(range->cmdOK_Click());
        }, &rangeUp);
        static_cast<gm::personnel::frmEmployee*>(d)->item("mnuBlockID")->trigger();
        d->reject();
    }, &windowUp);
    main->menuItem("mnuEmployee")->trigger();
    EXPECT_TRUE(windowUp && rangeUp && pickerUp);
    const auto blocked = sim->state("a").calendar.blocked;
    ASSERT_EQ(blocked.size(), 2u);
    EXPECT_EQ(blocked[0].first, "10009000");
    EXPECT_EQ(blocked[0].lastLow, "9999");
    EXPECT_EQ(blocked[1].first, "10010000");
    EXPECT_EQ(blocked[1].lastLow, "0500");
    EXPECT_EQ(boxesWith(w(1220)), 1);
}

// A link set up from the menu while the console runs carries the next job:
// the connection turned to TCP/IP, the controller put into the address book
// and the controllers' port typed where the address is chosen. Until then
// the property sheet says, where its address field would be, how to get it.
TEST_F(CommandWindowTest, ALinkSetUpWhileTheConsoleRunsCarriesTheNextJob) {
    startSim({{.name = "net9", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8}});
    const int port = sim->tcpEndpoint("net").port;
    qunsetenv("KVA_CTL_PORT");  // the port comes from the dialog
    openConsole(1, false);
    addDoor("001", "01", 9, "127.0.0.1");
    const AddressPlace before = addressPlace("001");
    EXPECT_TRUE(before.hintShown);

    bool up = false, book = false;
    whenUp("frmConnect", [&](QDialog* d) {
        auto* dlg = static_cast<gm::frmConnect*>(d);
        dlg->CmbUseMode->setCurrentIndex(1);
        dlg->CmbUseMode_Click();
        EXPECT_TRUE(dlg->txtTcpPort->isEnabled());
        EXPECT_EQ(dlg->txtTcpPort->value(), 4001);
        dlg->txtTcpPort->setValue(port);
        whenUp("frmPhone", [&](QDialog* b) {
            auto* phone = static_cast<gm::frmPhone*>(b);
            phone->mnuAddNew_Click();
            phone->txtip->setText("127.0.0.1");
            phone->txtPlace->setText("ctl");
            phone->cmdOK_Click();
            phone->cmdCancel_Click();
        }, &book);
        dlg->cmdeditIP->click();
        dlg->Combo1->setEditText("127.0.0.1");
        dlg->cmdIPconnect_Click();
        dlg->cmdClose->click();
    }, &up);
    main->menuItem("mnuConnet")->trigger();
    ASSERT_TRUE(up && book);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(settings.CommMode, 3);
    EXPECT_EQ(settings.ControllerPort, port);
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ControllerPort"), QString::number(port));

    boxes.clear();
    const QList<gm::LogRow> rows = run("Setup", "001");
    ASSERT_GT(rows.size(), 4);
    for (const gm::LogRow& r : rows) EXPECT_FALSE(r.failed) << r.event.toStdString() << " " << r.result.toStdString();
    EXPECT_FALSE(sim->state("net9").parameters.empty());
    EXPECT_EQ(boxesWith(w(1220)), 1);

    const AddressPlace after = addressPlace("001");
    EXPECT_FALSE(after.hintShown);
    EXPECT_EQ(after.addresses, QStringList{"127.0.0.1"});
}

// A controller behind a USB adapter, set up from the menu: the device typed
// for a port (a pseudo-terminal stands in for the adapter) is kept while the
// operator looks at another port, stored for its port alone, opened by the
// serial line at once, and carries the next job.
TEST_F(CommandWindowTest, ASerialDeviceChosenInTheLinkDialogCarriesTheNextJob) {
    startSim({{.name = "com3", .line = "com", .address = "02", .readerType = 3, .cardDigits = 6}});
    const QString pty = QString::fromStdString(sim->ptyPath("com"));
    openConsole(3, false);
    qunsetenv("KVA_COM1");  // the device comes from the dialog
    qunsetenv("KVA_COM3");
    addDoor("002", "02", 3, QString());

    bool up = false;
    whenUp("frmConnect", [&](QDialog* d) {
        auto* dlg = static_cast<gm::frmConnect*>(d);
        EXPECT_FALSE(dlg->cmbComDevice->isEnabled());  // TCP/IP: no serial port to name
        dlg->CmbUseMode->setCurrentIndex(0);
        dlg->CmbUseMode_Click();
        ASSERT_TRUE(dlg->cmbComDevice->isEnabled());
        EXPECT_EQ(dlg->cmbComDevice->currentText(), "/dev/ttyS0");
        EXPECT_EQ(dlg->CmdMSCBand->currentText(), "9600,n,8,1");
        dlg->cmbComPort->setCurrentIndex(2);
        EXPECT_EQ(dlg->cmbComDevice->currentText(), "/dev/ttyS2");
        dlg->cmbComDevice->lineEdit()->selectAll();
        QTest::keyClicks(dlg->cmbComDevice->lineEdit(), pty);
        dlg->cmbComPort->setCurrentIndex(0);
        EXPECT_EQ(dlg->cmbComDevice->currentText(), "/dev/ttyS0");
        dlg->cmbComPort->setCurrentIndex(2);
        EXPECT_EQ(dlg->cmbComDevice->currentText(), pty);
        dlg->cmdClose->click();
    }, &up);
    main->menuItem("mnuConnet")->trigger();
    ASSERT_TRUE(up);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(settings.ComPort, 3);
    EXPECT_EQ(settings.ComDevice[2], pty);
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComDevice3"), pty);
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComDevice1", "absent"), "absent");
    EXPECT_TRUE(link->serialOpen());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    // The line's adapter is recorded with the settings (a pseudo-terminal:
    // nothing the system knows of it).
    EXPECT_TRUE(kva::test::waitUntil([&] { return settings.ComAdapter[2] == pty + "\t"; }))
        << settings.ComAdapter[2].toStdString();
    EXPECT_EQ(kva::GetSetting("DI-Roriz", "Startup", "ComAdapter3"), pty + "\t");

    const QList<gm::LogRow> rows = run("Setup", "002");
    ASSERT_FALSE(rows.isEmpty());
    for (const gm::LogRow& r : rows) EXPECT_FALSE(r.failed) << r.event.toStdString() << " " << r.result.toStdString();
    EXPECT_FALSE(sim->state("com3").parameters.empty());

    // The next opening shows the stored device of the stored port.
    bool again = false;
    whenUp("frmConnect", [&](QDialog* d) {
        auto* dlg = static_cast<gm::frmConnect*>(d);
        EXPECT_EQ(dlg->cmbComPort->currentIndex(), 2);
        EXPECT_EQ(dlg->cmbComDevice->currentText(), pty);
        d->reject();
    }, &again);
    main->menuItem("mnuConnet")->trigger();
    EXPECT_TRUE(again);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
}

// The person uploads of the employee and access-group windows ask for their
// controllers. A job with none picked sends nothing and says so, in red and
// at its end, never with "Complete setting"; with them picked the persons
// and the group's rights arrive.
TEST_F(CommandWindowTest, PersonUploadsAskForTheirControllers) {
    startSim({{.name = "net9", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8}});
    openConsole(3);
    addDoor("001", "01", 9, "127.0.0.1");
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff')");
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('1', '001', '00', 1, 1)");
    for (const char* id : {"00000011", "00000012", "00000013"}) {
        exec("INSERT INTO Employee (ID, Name, Password) VALUES (?, 'P', '2468')", {QString::fromLatin1(id)});
        exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {QString::fromLatin1(id)});
    }
    const QString nonePicked = gm::ViewJobs::dispatchWord(gm::ViewJobs::kWordNoControllerPicked);
    auto employeeUpload = [](QDialog* d) {
        static_cast<gm::personnel::frmEmployee*>(d)->item("mnuEncodeAll")->trigger();
    };

    // The access group's Upload of its ticked members.
    auto tickedUpload = [](QDialog* d) {
        auto* group = static_cast<gm::rights::frmTimeGroup*>(d);
        ASSERT_EQ(group->lsvEmployee->topLevelItemCount(), 3);
        group->lsvEmployee->topLevelItem(1)->setCheckState(0, Qt::Checked);
        group->item("mnuEncodeSelect")->trigger();
    };
    QList<gm::LogRow> rows = uploadThroughPicker("mnuTG", "frmTimeGroup", tickedUpload, true);
    const ctlsim::ControllerState afterGroup = sim->state("net9");
    EXPECT_EQ(afterGroup.persons.size(), 1u);
    EXPECT_EQ(afterGroup.persons.count("00000012"), 1u);
    EXPECT_EQ(afterGroup.groupRights.count("01"), 1u);
    EXPECT_EQ(boxesWith(w(1220)), 1);

    // The employee window's re-upload with no controller picked.
    boxes.clear();
    rows = uploadThroughPicker("mnuEmployee", "frmEmployee", employeeUpload, false);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].failed);
    EXPECT_EQ(rows[0].result, nonePicked);
    EXPECT_EQ(boxesWith(nonePicked), 1);
    EXPECT_EQ(boxesWith(w(1220)), 0);
    EXPECT_EQ(sim->state("net9").persons.size(), 1u);

    // And with every controller picked.
    boxes.clear();
    rows = uploadThroughPicker("mnuEmployee", "frmEmployee", employeeUpload, true);
    EXPECT_EQ(sim->state("net9").persons.size(), 3u);
    EXPECT_EQ(boxesWith(w(1220)), 1);
    for (const gm::LogRow& r : rows) EXPECT_FALSE(r.failed) << r.event.toStdString() << " " << r.result.toStdString();
}

// An access group's right at an elevator door names one of the site's floor
// groups, chosen in the group editor from the main menu and shown again at
// the next opening; other doors offer no choice and keep their row's EID.
TEST_F(CommandWindowTest, AFloorGroupIsChosenAtAnElevatorDoorAndShownAgain) {
    openConsole(3, false);
    addDoor("001", "01", 9, QString());
    addDoor("002", "02", 9, QString());
    exec("UPDATE Door SET IsElevator = 1, AnT = 2, Description = 'Lift' WHERE DoorNo = '002'");
    exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES ('01', 'Lobby', '', ''), ('02', 'Upper', '', '')");
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff')");
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, EID) VALUES ('1', '001', '00', 1, '05'), "
         "('1', '002', '00', 1, NULL)");
    using gm::rights::frmTimeGroup;
    auto inEditor = [&](std::function<void(frmTimeGroup&)> act) {
        bool up = false;
        whenUp("frmTimeGroup", [&](QDialog* d) { act(*static_cast<frmTimeGroup*>(d)); }, &up);
        main->menuItem("mnuTG")->trigger();
        EXPECT_TRUE(up);
    };
    auto eid = [](const char* door) {
        const QVariant v =
            kva::db::scalar(kva::db::connection(), "SELECT EID FROM TGSetting WHERE TGNo = '1' AND DoorNo = ?", {door});
        return v.isNull() ? std::string("<null>") : v.toString().toStdString();
    };

    inEditor([](frmTimeGroup& g) {
        ASSERT_EQ(g.selectedGroup(), "1");
        EXPECT_EQ(g.floorGroupBox("001"), nullptr);
        EXPECT_EQ(g.grdRights->item(0, frmTimeGroup::kColFloorGroup)->flags(), Qt::NoItemFlags);
        QComboBox* box = g.floorGroupBox("002");
        ASSERT_NE(box, nullptr);
        QStringList offered;
        for (int i = 0; i < box->count(); ++i) offered << box->itemText(i);
        EXPECT_EQ(offered, QStringList({gm::rights::rightsWord(gm::rights::kWordFloorGroupNone), "01 Lobby",
                                        "02 Upper"}));
        EXPECT_EQ(box->currentIndex(), 0);
        box->setCurrentIndex(box->findData("02"));
        g.cmdOK->click();
    });
    EXPECT_EQ(eid("002"), "02");
    EXPECT_EQ(eid("001"), "05");

    // Shown again; "no floor group" stores none.
    inEditor([](frmTimeGroup& g) {
        QComboBox* box = g.floorGroupBox("002");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->currentText(), "02 Upper");
        EXPECT_FALSE(g.dirty());
        box->setCurrentIndex(0);
        g.cmdOK->click();
    });
    EXPECT_EQ(eid("002"), "<null>");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
}

// A person reaches an elevator controller with the floor group chosen for
// its group at that door: "Upload Access Group Setting to Controllers" of
// the group editor, through the picker, leaves the card on the controller
// under that floor group.
TEST_F(CommandWindowTest, AGroupUploadGivesAnElevatorControllerItsPersonsWithTheirFloorGroup) {
    startSim({{.name = "lift", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8}});
    openConsole(3);
    addDoor("001", "01", 9, "127.0.0.1");
    exec("UPDATE Door SET IsElevator = 1, AnT = 2 WHERE DoorNo = '001'");
    exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES ('03', 'Floors 3-5', '', '')");
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff')");
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('1', '001', '00', 1, 0)");
    exec("INSERT INTO Employee (ID, Name, Password, DisableDate) VALUES ('00012345', 'Mei', '2468', "
         "'2030-12-31 00:00:00')");
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('00012345', '1')");

    const QList<gm::LogRow> rows = uploadThroughPicker("mnuTG", "frmTimeGroup", [](QDialog* d) {
        auto* g = static_cast<gm::rights::frmTimeGroup*>(d);
        QComboBox* box = g->floorGroupBox("001");
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(box->findData("03"));
        ASSERT_TRUE(g->mnuSave_Click());  // the upload it offers is not taken: the menu's is
        g->item("mnuEncodeAll")->trigger();
    }, true);
    // The new floor group is a right the controller does not hold yet.
    namespace cr = gm::cardrights;
    EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordRightsDiffer).arg("Door 001")), 1);
    ASSERT_FALSE(rows.isEmpty());
    for (const gm::LogRow& r : rows) EXPECT_FALSE(r.failed) << r.event.toStdString() << " " << r.result.toStdString();
    const auto persons = sim->state("lift").persons;
    ASSERT_EQ(persons.count("00012345"), 1u);
    EXPECT_EQ(persons.at("00012345").form, "elevator");
    EXPECT_EQ(persons.at("00012345").zone, "03");
    EXPECT_EQ(persons.at("00012345").pin, "2468");
    EXPECT_EQ(boxesWith(w(1220)), 1);
}

// A record door 001's controller (type 5, 8 digits, over TCP) handed out a
// character longer than the door's records, held until its kind's next
// record tells, when the door's row changes from the controller tree: the
// door deleted and added again with the sheet, set to another address, or
// to another reader type. Each way the record is kept in the door's
// damaged.txt and named once with its text, and stored nowhere; where the
// door was added again, the raw re-import of damaged.txt stores it once.
enum class DoorRowChange { DeletedAndAddedAgain, AnotherAddress, AnotherReaderType };

std::string nameOf(DoorRowChange c) {
    switch (c) {
    case DoorRowChange::DeletedAndAddedAgain: return "DeletedAndAddedAgain";
    case DoorRowChange::AnotherAddress: return "AnotherAddress";
    case DoorRowChange::AnotherReaderType: return "AnotherReaderType";
    }
    return {};
}
void PrintTo(DoorRowChange c, std::ostream* os) { *os << nameOf(c); }

class HeldRecordOfAChangedDoorTest : public CommandWindowTest,
                                     public ::testing::WithParamInterface<DoorRowChange> {
protected:
    void SetUp() override {
        CommandWindowTest::SetUp();
        startSim({{.name = "c", .line = "net", .address = "01", .readerType = 5, .cardDigits = 8}});
        openConsole(3);
        addDoor("001", "01", 5, "127.0.0.1");
        answer = [](const kva::MsgBoxCall&) { return int(kva::vbYes); };
    }
    void inTree(const std::function<void(gm::site::frmCtr&)>& act) { CommandWindowTest::inTree("001", act); }
    void throughSheet(const std::function<void(gm::site::frmCtr&)>& open,
                      const std::function<void(gm::site::frmCtrProperty&)>& set) {
        CommandWindowTest::throughSheet("001", open, set);
    }
    // The door's records read as the tree's receive command reads them.
    void receive() {
        ASSERT_NO_FATAL_FAILURE(inTree([](gm::site::frmCtr& tree) { tree.item("mnuReceive")->trigger(); }));
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    }
    static int accessRows(const QString& card) {
        return kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Access WHERE ID = ?", {card}).toInt();
    }
};

TEST_P(HeldRecordOfAChangedDoorTest, IsKeptAndNamed) {
    const QDateTime from = site.clock().now().addSecs(-3600);
    bool fed = false;
    layoutrec::feed(*sim, "c", 5, 8, 0, from, 3, &fed);
    ASSERT_TRUE(fed);
    ASSERT_NO_FATAL_FAILURE(receive());
    ASSERT_EQ(kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Access").toInt(), 3);
    const QByteArray held = QByteArray::fromStdString(layoutrec::build(
        {.readerType = 5, .cardDigits = 8, .card = "77099884", .time = from.addSecs(600), .longer = 1}));
    ASSERT_TRUE(sim->addSwipe("c", {.card = "77099884", .kind = 'k', .text = held.toStdString()}));
    ASSERT_NO_FATAL_FAILURE(receive());
    ASSERT_EQ(sim->state("c").readPointer, 4);
    ASSERT_TRUE(kva::db::scalar(kva::db::connection(), "SELECT RecordLengths FROM DoorCounter WHERE DoorNo = '001'")
                    .toString()
                    .contains(held));

    switch (GetParam()) {
    case DoorRowChange::DeletedAndAddedAgain:
        ASSERT_NO_FATAL_FAILURE(inTree([](gm::site::frmCtr& tree) { tree.mnuDelete_Click(); }));
        ASSERT_EQ(kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Door").toInt(), 0);
        ASSERT_NO_FATAL_FAILURE(throughSheet([](gm::site::frmCtr& tree) { tree.mnuAdd_Click(); },
                                             [](gm::site::frmCtrProperty& sheet) {
                                                 sheet.cboReaderType->setCurrentIndex(4);  // R610
                                                 sheet.cboReaderType_Click();
                                                 sheet.cboReaderID->setCurrentIndex(1);  // 8 digits
                                                 sheet.Combo2->setCurrentIndex(1);       // "01"
                                                 sheet.CmbIPPhone->setCurrentIndex(
                                                     sheet.CmbIPPhone->findText("127.0.0.1"));
                                                 sheet.CmbIPPhone_Click();
                                             }));
        ASSERT_EQ(kva::db::scalar(kva::db::connection(), "SELECT ReaderType FROM Door WHERE DoorNo = '001'").toInt(),
                  5);
        break;
    case DoorRowChange::AnotherAddress:
        ASSERT_NO_FATAL_FAILURE(throughSheet([](gm::site::frmCtr& tree) { tree.item("mnuProperty")->trigger(); },
                                             [](gm::site::frmCtrProperty& sheet) { sheet.Combo2->setCurrentIndex(2); }));
        ASSERT_EQ(kva::db::scalar(kva::db::connection(), "SELECT Address FROM Door").toString(), "02");
        break;
    case DoorRowChange::AnotherReaderType:
        ASSERT_NO_FATAL_FAILURE(throughSheet([](gm::site::frmCtr& tree) { tree.item("mnuProperty")->trigger(); },
                                             [](gm::site::frmCtrProperty& sheet) {
                                                 sheet.cboReaderType->setCurrentIndex(1);  // R420
                                                 sheet.cboReaderType_Click();
                                             }));
        ASSERT_EQ(kva::db::scalar(kva::db::connection(), "SELECT ReaderType FROM Door").toInt(), 2);
        break;
    }
    QFile kept(site.path("001damaged.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "nothing kept";
    EXPECT_EQ(kept.readAll(), held + "\r\n");
    QFile log(kva::errorLogFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList named = QString::fromUtf8(log.readAll()).split('\n').filter(QString::fromLatin1(held));
    EXPECT_EQ(named.filter("kept in " + kept.fileName()).size(), 1) << named.join("\n").toStdString();
    EXPECT_FALSE(kva::db::scalar(kva::db::connection(), "SELECT RecordLengths FROM DoorCounter WHERE DoorNo = '001'")
                     .toString()
                     .contains(held));
    EXPECT_EQ(accessRows("77099884"), 0);
    if (GetParam() != DoorRowChange::DeletedAndAddedAgain) return;
    for (int run = 0; run < 2; ++run) {
        const gm::ReimportOutcome r = gm::ReimportRawRecords(kept.fileName(), gm::SwipeSettings{});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.stored, 1 - run);
    }
    EXPECT_EQ(accessRows("77099884"), 1);
}

INSTANTIATE_TEST_SUITE_P(Changes, HeldRecordOfAChangedDoorTest,
                         ::testing::Values(DoorRowChange::DeletedAndAddedAgain, DoorRowChange::AnotherAddress,
                                           DoorRowChange::AnotherReaderType),
                         [](const ::testing::TestParamInfo<DoorRowChange>& i) { return nameOf(i.param); });

// A card that leaves the site, or loses its right at a door, leaves every
// door or stays owed there. The site: a front door and a lift of one model,
// both at address 01, each behind its own loopback address on one port, and
// a person whose card was uploaded to both.
class CardLeavesTest : public CommandWindowTest {
protected:
    static constexpr const char* kCard = "00067890";
    // The model of both controllers.
    virtual int type() const { return 9; }

    void SetUp() override {
        CommandWindowTest::SetUp();
        answerBoxes();
        ASSERT_NO_FATAL_FAILURE(startTwoAddresses(type()));
        openConsole(3, false);
        addDoor("001", "01", type(), "127.0.0.2");
        addDoor("002", "01", type(), "127.0.0.3");
        exec("UPDATE Door SET Description = 'Front door' WHERE DoorNo = '001'");
        exec("UPDATE Door SET Description = 'Lift A' WHERE DoorNo = '002'");
    }

    // Two controllers of model `type` at address 01, the front door's on
    // 127.0.0.2 and the lift's on 127.0.0.3, in the address book.
    void startTwoAddresses(int type) {
        sim = gmtest::startFrontAndLift(type);
        ASSERT_TRUE(sim);
        exec("INSERT INTO IPAddress (IPAddress, Description) VALUES ('127.0.0.2', 'front'), ('127.0.0.3', 'lift')");
    }

    // The console's heartbeat (its ticks) held, or going again.
    void holdTicks(bool hold) {
        auto* beat = main->mainLoop().findChild<QTimer*>("MainLoopHeartbeat");
        ASSERT_NE(beat, nullptr);
        if (hold) beat->stop();
        else beat->start();
    }

    // How the boxes are answered: by the answers below.
    void answerBoxes() {
        answer = [this](const kva::MsgBoxCall& c) {
            auto asks = [&](const QString& word) { return c.prompt.startsWith(word.section("%1", 0, 0)); };
            namespace cr = gm::cardrights;
            if (asks(gm::windowWord(gm::kWordDelFromControllers))) return deleteAnswer;
            if (asks(gm::windowWord(gm::kWordReplaceCard))) return deleteAnswer;
            if (asks(cr::cardRightsWord(cr::kWordOwedOffer))) return owedAnswer;
            // (It leads with its count.)
            if (c.prompt.contains(cr::cardRightsWord(cr::kWordDueWaiting).section("%1", 1, 1))) return owedAnswer;
            if (asks(cr::cardRightsWord(cr::kWordRightsDiffer))) return uploadAnswer;
            if (asks(gm::site::siteWord(gm::site::kWordDoorOwes))) return doorOwesAnswer;
            if (asks(cr::siteDayWord(cr::kWordSiteDayQuestion))) return clockAnswer;
            if (c.prompt == w(1622)) return onRetry ? onRetry() : int(kva::vbCancel);  // the retry of failed uploads
            return (c.style & 0x0F) == kva::vbYesNo ? int(kva::vbYes) : int(kva::vbOK);
        };
    }

    // The person in group 1, with its right at both doors, on both
    // controllers; nothing owed, nothing said yet.
    void freshPerson() {
        for (const char* t : {"Employee", "Encode", "TimeGroup", "TGSetting", "DelCode_Temp", "Upload_Temp"})
            if (kva::db::tableExists(kva::db::connection(), t)) exec(QString("DELETE FROM %1").arg(t));
        exec("UPDATE Door SET IsElevator = 0, AnT = 1");
        exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff'), ('2', 'Visitors')");
        exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('1', '001', '00', 1, 1), "
             "('1', '002', '00', 1, 1)");
        exec("INSERT INTO Employee (ID, Name, Password, DisableDate) VALUES (?, 'Mei', '2468', '2030-12-31 00:00:00')",
             {kCard});
        exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {kCard});
        uploadThroughPicker("mnuEmployee", "frmEmployee",
                            [](QDialog* d) { static_cast<gm::personnel::frmEmployee*>(d)->item("mnuEncodeAll")->trigger(); },
                            true);
        ASSERT_EQ(swipes(kCard), "OO");
        boxes.clear();
    }

    // The console's clock a second on, and its tick, once no job runs: a
    // job's waits move the clock by themselves, and a wait the test cut
    // short would take an answering controller for a silent one.
    bool tick() {
        if (!kva::test::waitUntil([&] { return !link->busy(); })) return false;
        site.clock().advance(1000);
        main->mainLoop().heartbeat();
        return true;
    }
    // The console's ticks going, once the start-up clock pass is over and
    // no job runs.
    void startTicks() {
        site.clock().advance(16000);
        ASSERT_TRUE(kva::test::waitUntil([&] { return main->mainLoop().timer1Enabled(); }));
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    }
    // Ticks until `done` holds: how long that took on the console's clock,
    // or -1 when it never came. The owed panel is counted afresh at the
    // ticks, so what it says after a job is waited for this way: a wait on
    // a clock that stands would see only the last tick before the job's end.
    qint64 ticksUntil(const std::function<bool()>& done) {
        const qint64 from = site.clock().monotonicMs();
        const bool came = kva::test::waitUntil([&] {
            for (int i = 0; i < 10 && !done() && !link->busy(); ++i) tick();
            return done();
        });
        return came ? site.clock().monotonicMs() - from : -1;
    }
    // The card at the front door and at the lift: O opens, R refused.
    QString swipes(const QString& card) { return gmtest::frontAndLiftOpen(*sim, card); }
    // The rows of a list by card and door, "card|door".
    static QStringList listed(const QString& table) {
        QStringList out;
        QSqlQuery q(kva::db::connection());
        if (kva::db::tableExists(kva::db::connection(), table) &&
            kva::db::exec(q, "SELECT ID, DoorNo FROM " + table + " ORDER BY ID, DoorNo"))
            while (q.next()) out << q.value(0).toString() + "|" + q.value(1).toString();
        return out;
    }
    static QStringList owed() { return listed("DelCode_Temp"); }

    enum class Pick { All, Front, Nothing, Cancel };
    // How the picker is answered when it comes; the command window of its
    // job is closed once the job has ended and said what it says.
    void answerPicker(Pick pick) {
        whenUp("frmSelectAdr", [this, pick](QDialog* p) {
            auto* picker = static_cast<gm::frmSelectAdr*>(p);
            if (pick == Pick::Cancel) {
                picker->cmdCancel->click();
                return;
            }
            if (pick == Pick::All) picker->CmdSelectAll_Click();
            if (pick == Pick::Front) picker->MSHFlexGrid1_Click(0, 0);
            whenView(jobDone, [this](frmView& v) {
                viewRows = v.log()->entries();
                v.close();
            });
            picker->cmdOK->click();
        }, &pickerUp);
    }
    // In a window opened from the main menu.
    void inWindow(const char* menu, const char* window, std::function<void(QDialog*)> act) {
        bool up = false;
        whenUp(window, [&](QDialog* d) {
            act(d);
            d->reject();
        }, &up);
        main->menuItem(menu)->trigger();
        EXPECT_TRUE(up) << window;
    }
    void deletePerson() {
        inWindow("mnuEmployee", "frmEmployee", [](QDialog* d) {
            auto* w = static_cast<gm::personnel::frmEmployee*>(d);
            w->selectCard(kCard);
            w->mnuDelete_Click();
        });
    }
    void editPerson(std::function<void(gm::personnel::frmEmpEdit&)> change) {
        inWindow("mnuEmployee", "frmEmployee", [&](QDialog* d) {
            auto* w = static_cast<gm::personnel::frmEmployee*>(d);
            w->setEditorRun([&](gm::personnel::frmEmpEdit& e) {
                change(e);
                return e.cmdOK_Click();
            });
            w->selectCard(kCard);
            w->mnuEdit_Click();
        });
    }
    void addPersonAgain() {
        inWindow("mnuEmployee", "frmEmployee", [](QDialog* d) {
            auto* w = static_cast<gm::personnel::frmEmployee*>(d);
            w->setEditorRun([](gm::personnel::frmEmpEdit& e) {
                e.txtID->setText(kCard);
                e.txtName->setText("Mei");
                e.txtPassword->setText("2468");
                e.cboGroup->setCurrentIndex(e.cboGroup->findData("1"));
                return e.cmdOK_Click();
            });
            w->mnuAddNew_Click();
        });
    }
    void moveToGroup(const char* group) {
        editPerson([group](gm::personnel::frmEmpEdit& e) { e.cboGroup->setCurrentIndex(e.cboGroup->findData(group)); });
    }
    void disableOn(const QDate& day) {
        editPerson([day](gm::personnel::frmEmpEdit& e) { e.dtpDisable->setDate(day); });
    }
    // The controller deleted from the controller tree; the question about
    // the deletions it owes is answered `owes`, and a command window that
    // sends them is closed once its job has ended.
    void deleteDoor(const QString& doorNo, int owes) {
        doorOwesAnswer = owes;
        if (owes == kva::vbYes) whenView(jobDone, [](frmView& v) { v.close(); });
        inWindow("mnuCtr", "frmCtr", [doorNo](QDialog* d) {
            auto* tree = static_cast<gm::site::frmCtr*>(d);
            tree->TreeView1_NodeClick(tree->doorNode(doorNo));
            tree->mnuDelete_Click();
        });
    }
    // The door's property sheet, opened from the controller tree, changed
    // by `act` and saved with OK.
    void editDoor(const QString& doorNo, std::function<void(gm::site::frmCtrProperty&)> act) {
        throughSheet(doorNo, [](gm::site::frmCtr& tree) { tree.item("mnuProperty")->trigger(); }, act);
    }
    // The expiry check of a door clicked in the Advanced box of its sheet.
    void clickExpiryCheck(const QString& doorNo) {
        editDoor(doorNo, [](gm::site::frmCtrProperty& sheet) {
            bool up = false;
            whenUp("frmAdvanced", [](QDialog* a) {
                auto* advanced = static_cast<gm::site::frmAdvanced*>(a);
                advanced->chkValityDate->click();
                advanced->cmdOK->click();
            }, &up);
            sheet.cmdAdvanced->click();
            EXPECT_TRUE(up);
        });
    }
    // The console ended and started again on the site's clock, logged in:
    // the log-in looks at the disable dates and offers what is owed.
    void restartConsole() {
        main.reset();
        link.reset();
        boxes.clear();
        openConsole(3, false);
    }
    // The employee window's command that sends the owed deletions, taken.
    void sendOwedFromTheEmployeeWindow() {
        owedAnswer = kva::vbOK;
        whenView(jobDone, [](frmView& v) { v.close(); });
        inWindow("mnuEmployee", "frmEmployee",
                 [](QDialog* d) { static_cast<gm::personnel::frmEmployee*>(d)->item("mnuDelOwed")->trigger(); });
        owedAnswer = kva::vbCancel;
    }
    void inGroup(std::function<void(gm::rights::frmTimeGroup&)> act) {
        inWindow("mnuTG", "frmTimeGroup", [&](QDialog* d) {
            auto* g = static_cast<gm::rights::frmTimeGroup*>(d);
            ASSERT_TRUE(g->selectGroup("1"));
            act(*g);
        });
    }

    // The question that offers the deletion of the card, naming its doors and why.
    static QString askedToDelete(const QString& doors, gm::cardrights::Bar why) {
        namespace cr = gm::cardrights;
        return gm::windowWord(gm::kWordDelFromControllers)
            .arg(cr::cardRightsWord(cr::kWordLostAt).arg(kCard, doors, cr::barText(why)));
    }
    // The card owed at the front door, at the lift.
    const QString frontOwed = QString(kCard) + "|001", liftOwed = QString(kCard) + "|002";

    bool pickerUp = false;
    QList<gm::LogRow> viewRows;  // the log of the last command window the picker led to
    // Its rows that say a card whose disable date has passed went so that
    // the controller refuses it, and the controller took it.
    int datePassedRows() const {
        namespace cr = gm::cardrights;
        int n = 0;
        for (const gm::LogRow& r : viewRows)
            n += r.barredWhy == cr::barText(cr::Bar::DatePassed) && r.barredSent && !r.failed;
        return n;
    }
    std::function<int()> onRetry;
    int deleteAnswer = kva::vbYes;
    int owedAnswer = kva::vbCancel;
    int uploadAnswer = kva::vbNo;
    int doorOwesAnswer = kva::vbCancel;
    int clockAnswer = kva::vbYes;  // is the computer's clock right?
};

TEST_F(CardLeavesTest, EveryWayACardLeavesEndsWithTheDoorsTheDatabaseAllows) {
    namespace cr = gm::cardrights;
    const QString both = "Front door, Lift A";
    auto stillOpens = [](const QString& card, const QString& doors) {
        return cr::cardRightsWord(cr::kWordStillOpens).arg(card, doors);
    };
    // The new card opens none of its doors yet: said when it was not sent.
    auto nowhere = [&](const QString& card) {
        return gm::windowWord(gm::kWordNewCardNowhere).section("%3", 0, 0).arg(card, both);
    };
    struct Row {
        const char* path;
        int deleteAnswer;   // to the question that offers the deletion
        std::optional<Pick> pick;  // how the picker is answered, when it comes
        std::function<void()> act;
        QString card;       // the card swiped afterwards
        QString swipes;     // at the front door and the lift: O opens, R refused
        QStringList owed;   // card|door
        QStringList told;   // boxes say these, each once
        bool complete;      // "Complete setting" was said
        QString newCard = {};    // a changed number's new card (one the controllers never had), and
        QString newSwipes = {};  // its swipes
        int uploadAnswer = kva::vbNo;  // to the offer of an upload where rights differ
        std::function<void()> then = {};  // what else the row checks
    };
    auto deletePersonHere = [this] { deletePerson(); };
    auto changeNumber = [&](const QString& to) {
        return [this, to] { editPerson([&](gm::personnel::frmEmpEdit& e) { e.txtID->setText(to); }); };
    };
    const QString front = QString(kCard) + "|001", lift = QString(kCard) + "|002";
    const std::optional<Pick> noPicker;
    auto rightsDiffer = [](const QString& doors) { return cr::cardRightsWord(cr::kWordRightsDiffer).arg(doors); };
    // A door's own save names what changed.
    const QString liftNowAccess = "Lift A (" + cr::cardRightsWord(cr::kWordDoorNowAccess) + ")";
    // The end box of an upload: how many cards went so that the controllers refuse them, and why.
    auto refusedSummary = [](cr::Bar why, int n) {
        return cr::cardRightsWord(cr::kWordSentRefused).arg(cr::barText(why) + ": " + QString::number(n));
    };
    auto lostAt = [](const QString& card, const QString& doors, cr::Bar why) {
        return cr::cardRightsWord(cr::kWordLostAt).arg(card, doors, cr::barText(why));
    };
    auto doorOwes = [&](const QString& doorNo, const QString& name, const QString& doors) {
        return gm::site::siteWord(gm::site::kWordDoorOwes).arg(doorNo, name, stillOpens(kCard, doors));
    };
    auto doorKeeps = [&](const QString& doorNo, const QString& name, const QString& doors) {
        return gm::site::siteWord(gm::site::kWordDoorKeepsCards).arg(doorNo, name, stillOpens(kCard, doors));
    };
    // The console's day (the site's clock).
    const QDate today = site.clock().now().date();
    const QDate nextMonth = today.addMonths(1);
    auto notChecked = [&](const QDate& day) {
        return cr::cardRightsWord(cr::kWordDateNotChecked).arg(kCard, day.toString("yyyy/MM/dd"), both);
    };
    const Row rows[] = {
        {"deleted, every controller", kva::vbYes, Pick::All, deletePersonHere, kCard, "RR", {}, {}, true},
        {"deleted, No", kva::vbNo, noPicker, deletePersonHere, kCard, "OO", {front, lift}, {stillOpens(kCard, both)},
         false},
        {"deleted, picker Cancel", kva::vbYes, Pick::Cancel, deletePersonHere, kCard, "OO", {front, lift},
         {stillOpens(kCard, both)}, false},
        {"deleted, nothing ticked", kva::vbYes, Pick::Nothing, deletePersonHere, kCard, "OO", {front, lift},
         {stillOpens(kCard, both)}, false},
        {"deleted, front door only", kva::vbYes, Pick::Front, deletePersonHere, kCard, "RO", {lift},
         {stillOpens(kCard, "Lift A")}, false},
        // A changed number: the old card goes and the new one comes in one job.
        // The new number keeps the old one's disable date: no date is new,
        // so no box speaks of one.
        {"card number changed, every controller", kva::vbYes, Pick::All, changeNumber("00067891"), kCard, "RR", {},
         {}, true, "00067891", "OO", kva::vbNo,
         [&] { EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordDateNotChecked).section("%1", 1, 1).section("%3", 0, 0)), 0); }},
        {"card number changed, No", kva::vbNo, noPicker, changeNumber("00067892"), kCard, "OO", {front, lift},
         {stillOpens(kCard, both), nowhere("00067892")}, false, "00067892", "RR"},
        {"card number changed, picker Cancel", kva::vbYes, Pick::Cancel, changeNumber("00067893"), kCard, "OO",
         {front, lift}, {stillOpens(kCard, both), nowhere("00067893")}, false, "00067893", "RR"},
        {"card number changed, front door only", kva::vbYes, Pick::Front, changeNumber("00067894"), kCard, "RO",
         {lift}, {stillOpens(kCard, "Lift A")}, false, "00067894", "OR"},
        {"removed from its group, picker Cancel", kva::vbYes, Pick::Cancel,
         [&] {
             inGroup([](gm::rights::frmTimeGroup& g) {
                 ASSERT_EQ(g.lsvEmployee->topLevelItemCount(), 1);
                 g.lsvEmployee->topLevelItem(0)->setCheckState(0, Qt::Checked);
                 g.mnuRemoveMembers_Click();
             });
         },
         kCard, "OO", {front, lift}, {stillOpens(kCard, both)}, false},
        {"group deleted, No", kva::vbNo, noPicker,
         [&] { inGroup([](gm::rights::frmTimeGroup& g) { g.mnuDelete_Click(); }); }, kCard, "OO", {front, lift},
         {stillOpens(kCard, both)}, false},
        {"the group's right at the lift taken away, No", kva::vbNo, noPicker,
         [&] {
             inGroup([](gm::rights::frmTimeGroup& g) {
                 g.setRight("002", gm::rights::frmTimeGroup::kColLegal, false);
                 ASSERT_TRUE(g.mnuSave_Click());
             });
         },
         kCard, "OO", {lift}, {stillOpens(kCard, "Lift A")}, false},
        {"moved to a group with no rights, every controller", kva::vbYes, Pick::All, [&] { moveToGroup("2"); }, kCard,
         "RR", {}, {}, true},
        // A partial loss goes only from the door where the card lost its
        // right: the front door still admits it.
        {"the group's right at the lift taken away, every controller", kva::vbYes, Pick::All,
         [&] {
             inGroup([](gm::rights::frmTimeGroup& g) {
                 g.setRight("002", gm::rights::frmTimeGroup::kColLegal, false);
                 ASSERT_TRUE(g.mnuSave_Click());
             });
         },
         kCard, "OR", {}, {}, true},
        // A card that gets its right back is no longer owed there; the
        // controllers hold it, on terms the upload offer names.
        {"deleted, No, then added again", kva::vbNo, noPicker,
         [&] {
             deletePerson();
             addPersonAgain();
         },
         kCard, "OO", {}, {stillOpens(kCard, both), rightsDiffer(both)}, false},
        {"moved to a group without rights, No, and back", kva::vbNo, noPicker,
         [&] {
             moveToGroup("2");
             moveToGroup("1");
         },
         kCard, "OO", {}, {stillOpens(kCard, both), rightsDiffer(both)}, false},
        // A controller deleted while it owes a deletion: sent first, or named
        // plainly as the controller that keeps the card.
        {"deleted, No, then the lift deleted after its deletion is sent", kva::vbNo, noPicker,
         [&] {
             deletePerson();
             deleteDoor("002", kva::vbYes);
         },
         kCard, "OR", {front}, {doorOwes("002", "Lift A", "Lift A")}, true},
        {"deleted, No, then the lift deleted as it is", kva::vbNo, noPicker,
         [&] {
             deletePerson();
             deleteDoor("002", kva::vbNo);
         },
         kCard, "OO", {front}, {doorKeeps("002", "Lift A", "Lift A")}, false},
        // Doors whose expiry check is off (the default) never get the disable
        // date: once it has passed the card is lost there like any other.
        {"disable date of yesterday, expiry check off, every controller", kva::vbYes, Pick::All,
         [&] { disableOn(today.addDays(-1)); }, kCard, "RR", {}, {}, true},
        {"disable date of yesterday, expiry check off, No", kva::vbNo, noPicker,
         [&] { disableOn(today.addDays(-1)); }, kCard, "OO", {front, lift}, {stillOpens(kCard, both)},
         false},
        {"disable date next month, expiry check off", kva::vbNo, noPicker, [&] { disableOn(nextMonth); }, kCard, "OO",
         {}, {notChecked(nextMonth)}, false},
        // A new PIN is a right the controllers do not hold yet.
        {"PIN changed, uploaded", kva::vbYes, Pick::All,
         [&] { editPerson([](gm::personnel::frmEmpEdit& e) { e.txtPassword->setText("1357"); }); }, kCard, "OO", {},
         {rightsDiffer(both)}, true, {}, {}, kva::vbYes,
         [&] {
             for (const char* door : {"front", "lift"}) EXPECT_EQ(sim->state(door).persons.at(kCard).pin, "1357");
         }},
        // A job that a controller did not take says so instead of "Complete
        // setting", and the person waits on the retry list for it.
        {"a person upload with the lift silent", kva::vbYes, Pick::All,
         [&] {
             sim->setFaults("lift", {.silent = true});
             inWindow("mnuEmployee", "frmEmployee", [](QDialog* d) {
                 auto* w = static_cast<gm::personnel::frmEmployee*>(d);
                 w->selectCard(kCard);
                 w->item("mnuEncode")->trigger();
             });
             sim->setFaults("lift", {});
             EXPECT_EQ(kva::db::scalar(kva::db::connection(), "SELECT ID || '|' || DoorNo FROM Upload_Temp").toString(),
                       QString(kCard) + "|002");
         },
         kCard, "OO", {}, {gm::ViewJobs::dispatchWord(gm::ViewJobs::kWordNotTaken).arg("Lift A (002)")}, false},
        // A card that leaves the site goes from every controller, also from
        // one that holds it without a right (an older upload left it there):
        // when the group is given that door later, the card opens nothing.
        {"held at the lift without a right, deleted, every controller, then the group given the lift", kva::vbYes,
         Pick::All,
         [&] {
             exec("UPDATE TGSetting SET Legal = 0 WHERE TGNo = '1' AND DoorNo = '002'");
             deletePerson();
             exec("UPDATE TGSetting SET Legal = 1 WHERE TGNo = '1' AND DoorNo = '002'");
             uploadThroughPicker("mnuTG", "frmTimeGroup", [](QDialog* d) {
                 auto* g = static_cast<gm::rights::frmTimeGroup*>(d);
                 ASSERT_TRUE(g->selectGroup("1"));
                 g->item("mnuEncodeAll")->trigger();
             }, true);
         },
         kCard, "RR", {}, {}, true},
        // A person upload brings the controllers back to what the database
        // says: a card whose disable date has passed goes so that they
        // refuse it (never with a right), which settles the deletion owed;
        // each row says why, and the end box says how many, once.
        {"disable date of yesterday, No, then every person uploaded", kva::vbNo, Pick::All,
         [&] {
             disableOn(today.addDays(-1));
             inWindow("mnuEmployee", "frmEmployee", [](QDialog* d) {
                 static_cast<gm::personnel::frmEmployee*>(d)->item("mnuEncodeAll")->trigger();
             });
         },
         kCard, "RR", {}, {refusedSummary(cr::Bar::DatePassed, 2)}, true, {}, {}, kva::vbNo,
         [&] { EXPECT_EQ(datePassedRows(), 2); }},
        {"disable date of yesterday, No, then the person's own upload", kva::vbNo, Pick::All,
         [&] {
             disableOn(today.addDays(-1));
             inWindow("mnuEmployee", "frmEmployee", [](QDialog* d) {
                 auto* w = static_cast<gm::personnel::frmEmployee*>(d);
                 w->selectCard(kCard);
                 w->item("mnuEncode")->trigger();
             });
         },
         kCard, "RR", {}, {refusedSummary(cr::Bar::DatePassed, 2)}, true, {}, {}, kva::vbNo,
         [&] { EXPECT_EQ(datePassedRows(), 2); }},
        // The lift silent at the upload; before the retry the card's date
        // passes (the day's look runs): the retry deletes it at the lift,
        // and the front door, which took the upload, still owes it (until
        // the console's own tick sends it there: held for the row).
        {"a failed upload retried after the disable date passed", kva::vbYes, Pick::All,
         [&] {
             holdTicks(true);
             sim->setFaults("lift", {.silent = true});
             onRetry = [&] {
                 sim->setFaults("lift", {});
                 exec("UPDATE Employee SET DisableDate = ? WHERE ID = ?",
                      {today.addDays(-1).toString("yyyy-MM-dd") + " 00:00:00", kCard});
                 exec("DELETE FROM DisableDateLook");
                 QString err;
                 EXPECT_TRUE(cr::lookAtCardDates(kva::db::connection(), today, &err)) << err.toStdString();
                 return int(kva::vbOK);
             };
             inWindow("mnuEmployee", "frmEmployee", [](QDialog* d) {
                 auto* w = static_cast<gm::personnel::frmEmployee*>(d);
                 w->selectCard(kCard);
                 w->item("mnuEncode")->trigger();
             });
             EXPECT_TRUE(kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Upload_Temp").toInt() == 0);
         },
         kCard, "OR", {front}, {gm::ViewJobs::dispatchWord(gm::ViewJobs::kWordNotTaken).arg("Lift A (002)")},
         false, {}, {}, kva::vbNo, [&] {
             EXPECT_EQ(datePassedRows(), 1);
             holdTicks(false);
         }},
        // A door whose save changes what its controller may hold is a change
        // of rights like any other: made an elevator without a floor group,
        // the lift owes the card; made an access door again, the card may
        // pass there and nothing deletes it.
        {"the lift made an elevator, No, then an access door again", kva::vbNo, noPicker,
         [&] {
             editDoor("002", [](gm::site::frmCtrProperty& s) { s.opElevator->click(); });
             EXPECT_EQ(owed(), QStringList{lift});
             editDoor("002", [](gm::site::frmCtrProperty& s) { s.opAccess->click(); });
         },
         kCard, "OO", {}, {lostAt(kCard, "Lift A", cr::Bar::NoFloorGroup), rightsDiffer(liftNowAccess)}, false},
        // Made an access door behind the console's back: the owed list is
        // read against the database before anything is offered or sent.
        {"the lift made an elevator, No, an access door elsewhere, then the owed deletions sent", kva::vbNo, noPicker,
         [&] {
             editDoor("002", [](gm::site::frmCtrProperty& s) { s.opElevator->click(); });
             exec("UPDATE Door SET IsElevator = 0, AnT = 1 WHERE DoorNo = '002'");
             // Nothing is left to offer: the card may pass there again.
             inWindow("mnuEmployee", "frmEmployee", [](QDialog* d) {
                 static_cast<gm::personnel::frmEmployee*>(d)->item("mnuDelOwed")->trigger();
             });
             EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordOwedOffer).section("%1", 1)), 0);
         },
         kCard, "OO", {}, {lostAt(kCard, "Lift A", cr::Bar::NoFloorGroup), rightsDiffer("Lift A")}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        onRetry = {};
        viewRows.clear();
        if (!kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Door WHERE DoorNo = '002'").toInt()) {
            addDoor("002", "01", 9, "127.0.0.3");
            exec("UPDATE Door SET Description = 'Lift A' WHERE DoorNo = '002'");
        }
        freshPerson();
        deleteAnswer = r.deleteAnswer;
        uploadAnswer = r.uploadAnswer;
        pickerUp = false;
        if (r.pick) answerPicker(*r.pick);
        r.act();
        EXPECT_EQ(pickerUp, r.pick.has_value());
        EXPECT_EQ(swipes(r.card), r.swipes);
        if (!r.newCard.isEmpty()) {
            EXPECT_EQ(swipes(r.newCard), r.newSwipes);
        }
        EXPECT_EQ(owed(), r.owed);
        for (const QString& t : r.told) EXPECT_EQ(boxesWith(t), 1) << t.toStdString() << ": " << boxes.join(" | ").toStdString();
        EXPECT_EQ(boxesWith(w(1220)) > 0, r.complete) << boxes.join(" | ").toStdString();
        if (r.then) r.then();
    }

}

// A card given an enable date of tomorrow in the employee window loses its
// doors like any loss: the deletions go, and the controllers, the online
// answer and the rule refuse it. At the day's change the look brings it in:
// the controllers take it with no operator, and it opens from its first day;
// a controller silent then takes it as soon as it answers again, the same
// day, and the owed box says meanwhile that an upload waits.
TEST_F(CardLeavesTest, ACardComesInOnItsEnableDayWithNoOperator) {
    namespace cr = gm::cardrights;
    freshPerson();
    const QDate day = site.clock().now().date();
    auto online = [&](const char* doorNo) {
        return gm::Module1::DecideOnline(doorNo, kCard, w(336), site.clock().now()).open;
    };
    auto held = [&] {
        QString out;
        for (const char* door : {"front", "lift"}) out += sim->state(door).persons.count(kCard) ? 'H' : '-';
        return out;
    };
    answerPicker(Pick::All);
    editPerson([&](gm::personnel::frmEmpEdit& e) { e.dtpEnable->setDate(day.addDays(1)); });
    EXPECT_TRUE(pickerUp);
    EXPECT_EQ(boxesWith(askedToDelete("Front door, Lift A", cr::Bar::NotYetValid)), 1) << boxes.join(" | ").toStdString();
    EXPECT_EQ(held(), "--");
    EXPECT_EQ(swipes(kCard), "RR");
    EXPECT_FALSE(online("001"));
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_EQ(cr::dueCount(kva::db::connection()), 0);

    // The ticks run once the start-up clock pass is over; the last second
    // of the day before changes nothing.
    site.clock().advance(16000);
    ASSERT_TRUE(kva::test::waitUntil([&] { return main->mainLoop().timer1Enabled(); }));
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    site.clock().setNow(QDateTime(day, QTime(23, 59, 58)));
    site.clock().advance(1000);
    ASSERT_TRUE(kva::test::waitUntil([&] { return main->panelText(3) == "23:59:59"; }));
    EXPECT_EQ(cr::dueCount(kva::db::connection()), 0);
    EXPECT_EQ(held(), "--");
    // Its first day: the front door takes it; the lift, silent then, stays
    // due, and the owed box says an upload waits.
    sim->setFaults("lift", {.silent = true});
    site.clock().advance(1000);
    ASSERT_TRUE(kva::test::waitUntil([&] { return held() == "H-"; })) << held().toStdString();
    ASSERT_TRUE(kva::test::waitUntil([&] { return !main->mainLoop().downloadPending(); }));
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(cr::dueCount(kva::db::connection()), 1);
    EXPECT_EQ(held(), "H-");
    const QString waits = cr::cardRightsWord(cr::kWordDueNow).arg(1).arg(cr::cardRightsWord(cr::kWordOwedCommand));
    ASSERT_GE(ticksUntil([&] { return main->owedText() == waits; }), 0) << main->owedText().toStdString();
    // The lift answers again the same day: the next pass that reaches it
    // hands it the card, with no restart and no operator.
    sim->setFaults("lift", {});
    settings.change("AutoRev", "True");
    ASSERT_TRUE(kva::test::waitUntil([&] {
        if (held() == "HH") return true;
        site.clock().advance(1000);
        return false;
    })) << held().toStdString();
    EXPECT_EQ(site.clock().now().date(), day.addDays(1));
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(cr::dueCount(kva::db::connection()), 0);
    ASSERT_GE(ticksUntil([&] { return main->owedText().isEmpty(); }), 0) << main->owedText().toStdString();
    EXPECT_EQ(swipes(kCard), "OO");
    EXPECT_TRUE(online("001"));
    EXPECT_TRUE(online("002"));
    QString err;
    EXPECT_EQ(cr::barAt(kva::db::connection(), kCard, "002", &err), cr::Bar::None);
    EXPECT_TRUE(owed().isEmpty());
}

// A card whose Encode rows another program wrote under two spellings of its
// number (0000abcd in group 4, 0000ABCD in group 3) counts in group 3 on
// every road: "upload all" sends its person frame naming group 03 and the
// rights of group 03 with it, never those of group 04.
TEST_F(CardLeavesTest, ACardNumberInTwoSpellingsCountsInOneGroupForItsFrameAndItsRights) {
    freshPerson();
    const QString card = "0000abcd";
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('3', '001', '00', 1, 1), "
         "('3', '002', '00', 1, 1), ('4', '001', '00', 1, 1), ('4', '002', '00', 1, 1)");
    exec("INSERT INTO Employee (ID, Name, Password, DisableDate) VALUES (?, 'Lin', '1357', '2030-12-31 00:00:00')",
         {card});
    exec("INSERT INTO Encode (ID, TGNo) VALUES ('0000abcd', '4'), ('0000ABCD', '3')");
    uploadThroughPicker("mnuEmployee", "frmEmployee",
                        [](QDialog* d) { static_cast<gm::personnel::frmEmployee*>(d)->item("mnuEncodeAll")->trigger(); },
                        true);
    for (const char* door : {"front", "lift"}) {
        SCOPED_TRACE(door);
        const auto state = sim->state(door);
        ASSERT_EQ(state.persons.count(card.toStdString()), 1u);
        EXPECT_EQ(state.persons.at(card.toStdString()).zone, "03");
        EXPECT_EQ(state.groupRights.count("03"), 1u);
        EXPECT_EQ(state.groupRights.count("04"), 0u);
    }
    EXPECT_EQ(swipes(card), "OO");
}

// While the console collects, panel 1 says so; the deletions the controllers
// still owe stay in sight beside it, in a panel of their own whose tool tip
// names the command that sends them. The count follows every change of the
// list, another program's included, and the panel goes once it is empty.
TEST_F(CardLeavesTest, OwedDeletionsStayInSightWhileTheConsoleCollects) {
    namespace cr = gm::cardrights;
    const QString command = cr::cardRightsWord(cr::kWordOwedCommand);
    // Never tried; tried, and waiting for their controllers to answer.
    auto owedNow = [](int n) { return cr::owedNowText({.untried = n}); };
    auto waitingNow = [](int n) { return cr::owedNowText({.waiting = n}); };
    const QString collecting = w(369);
    freshPerson();
    QWidget* panel = main->StatusBar1->findChild<QWidget*>("StatusBar1_owed");
    QWidget* panel1 = main->StatusBar1->findChild<QWidget*>("StatusBar1_panel1");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel1, nullptr);
    EXPECT_TRUE(panel->isHidden());
    // The text a panel shows (its picture, if any, aside).
    auto shown = [](QWidget* p) -> QLabel* {
        for (QLabel* l : p->findChildren<QLabel*>())
            if (l->pixmap().isNull() && !l->isHidden()) return l;
        return nullptr;
    };
    // The seconds go by as the operator waits: the ticks poll the doors and
    // count the owed deletions.
    auto untilShown = [&](const QString& owed) {
        return kva::test::waitUntil([&] {
            if (main->panelText(1) == collecting && main->owedText() == owed) return true;
            site.clock().advance(1000);
            return false;
        });
    };

    // Continuous polling on, as the initial settings turn it on.
    settings.change("AutoRev", "True");
    site.clock().advance(16000);  // the start-up clock pass is over
    ASSERT_TRUE(untilShown(QString())) << main->panelText(1).toStdString();
    EXPECT_TRUE(panel->isHidden());

    // The operator deletes the person and leaves the deletions to the
    // console: the count is there as the employee window closes. The
    // console sends them by itself; the controllers do not take them yet,
    // and they wait for them to answer.
    for (const char* door : {"front", "lift"}) ASSERT_TRUE(sim->setFaults(door, {.ignoreBodyFrom = kCard}));
    deleteAnswer = kva::vbNo;
    deletePerson();
    EXPECT_EQ(owed().size(), 2);
    EXPECT_EQ(main->owedText(), owedNow(2));
    ASSERT_TRUE(untilShown(waitingNow(2))) << main->panelText(1).toStdString() << " | " << main->owedText().toStdString();
    EXPECT_FALSE(panel->isHidden());
    ASSERT_NE(shown(panel), nullptr);
    EXPECT_EQ(shown(panel)->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // Both read at a roomy width; in the window's first size the owed text
    // is cut, with the whole of it and the command's place as its tool tip.
    // Panel 1 reads whole at either.
    for (const int width : {1280, 569}) {
        SCOPED_TRACE(width);
        main->resize(width, 480);
        QLabel* text = shown(panel);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(kva::test::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return main->StatusBar1->width() == main->client->width() &&
                   panel1->geometry().right() < panel->geometry().left() &&
                   (width < 1000 || text->text() == waitingNow(2));
        }));
        ASSERT_NE(shown(panel1), nullptr);
        EXPECT_EQ(shown(panel1)->text(), collecting);
        EXPECT_TRUE(text->toolTip().endsWith(command)) << text->toolTip().toStdString();
        if (text->text() != waitingNow(2)) {
            EXPECT_TRUE(text->text().endsWith(QChar(0x2026))) << text->text().toStdString();
            EXPECT_TRUE(text->toolTip().startsWith(waitingNow(2))) << text->toolTip().toStdString();
        }
    }

    // Sent again, and confirmed by both controllers: the panel goes;
    // collection goes on.
    for (const char* door : {"front", "lift"}) ASSERT_TRUE(sim->setFaults(door, {}));
    sendOwedFromTheEmployeeWindow();
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_EQ(swipes(kCard), "RR");
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(main->owedText(), QString());
    ASSERT_TRUE(untilShown(QString())) << main->panelText(1).toStdString();

    // Another program's rows (without the console's mark) show at the next
    // tick; the console sends them by itself, and the panel goes once both
    // controllers confirm.
    exec("INSERT INTO DelCode_Temp (ID, DoorNo) VALUES ('00055555', '002'), ('00055555', '001')");
    ASSERT_TRUE(untilShown(owedNow(2)));
    ASSERT_TRUE(untilShown(QString())) << main->owedText().toStdString();
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_TRUE(panel->isHidden());
}

// A disable date is a loss at every door once it has passed, whatever the
// doors check: what a door checks is what its controller was sent, which
// the console cannot know. The check turned on and only the parameters sent
// before the date passes: the log-in after it owes the card at both doors,
// and the console deletes it from both by itself.
TEST_F(CardLeavesTest, APassedDisableDateIsOwedAtEveryDoorWhateverTheDoorsCheck) {
    namespace cr = gm::cardrights;
    const QString both = "Front door, Lift A";
    const QDateTime start = site.clock().now();
    const QDate soon = start.date().addDays(3);
    freshPerson();

    // Stored while neither door checks dates: the box names both doors.
    uploadAnswer = kva::vbNo;
    disableOn(soon);
    EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordDateNotChecked).arg(kCard, soon.toString("yyyy/MM/dd"), both)), 1)
        << boxes.join(" | ").toStdString();
    // The check turned on at both doors in their sheets: the date is now part
    // of what the controllers should hold, and the upload is offered (not
    // taken); only the parameters go.
    boxes.clear();
    clickExpiryCheck("001");
    clickExpiryCheck("002");
    // The offer says why the rights differ: the check went on.
    const QString checkOn = " (" + cr::cardRightsWord(cr::kWordDoorCheckOn) + ")";
    EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordRightsDiffer).arg("Front door" + checkOn)), 1)
        << boxes.join(" | ").toStdString();
    EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordRightsDiffer).arg("Lift A" + checkOn)), 1);
    run("Setup", "001");
    run("Setup", "002");
    EXPECT_TRUE(owed().isEmpty());

    // The date passes: the controllers hold no end date and admit the card
    // until the deletions the log-in owes go, which the console sends by
    // itself.
    EXPECT_EQ(swipes(kCard), "OO");
    site.clock().setNow(QDateTime(soon.addDays(1), QTime(8, 0)));
    restartConsole();
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_EQ(swipes(kCard), "RR");
}

// A door that checks the date refuses the card once it has passed; turning
// its check off lets the card in again, so the save asks about the deletion
// the door still owes, naming why.
TEST_F(CardLeavesTest, TurningADoorsDateCheckOffAsksAboutTheDeletionsItOwes) {
    namespace cr = gm::cardrights;
    const QString lift = liftOwed;
    exec("UPDATE Door SET Ruzividu = '0100000000'");
    run("Setup", "001");
    run("Setup", "002");
    freshPerson();
    const QDate soon = site.clock().now().date().addDays(3);
    uploadAnswer = kva::vbYes;
    answerPicker(Pick::All);
    disableOn(soon);
    ASSERT_EQ(sim->state("lift").persons.at(kCard).number, soon.toString("yyMMdd").toStdString() + "00");
    // The date passes; the lift is silent at the log-in, so the deletion the
    // console sends by itself reaches only the front door.
    site.clock().setNow(QDateTime(soon.addDays(1), QTime(8, 0)));
    sim->setFaults("lift", {.silent = true});
    gm::LinkSession::setFakeSettle({40, 4, 3000});
    restartConsole();
    EXPECT_EQ(owed(), QStringList{lift});
    sim->setFaults("lift", {});
    EXPECT_EQ(swipes(kCard), "RR");

    boxes.clear();
    deleteAnswer = kva::vbNo;
    clickExpiryCheck("002");
    EXPECT_EQ(boxesWith(askedToDelete("Lift A", cr::Bar::DatePassed)), 1) << boxes.join(" | ").toStdString();
    EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordStillOpens).arg(kCard, "Lift A")), 1);
    // Sent its parameters, the lift admits the card again, as the box said.
    run("Setup", "002");
    EXPECT_EQ(swipes(kCard), "RO");
    EXPECT_EQ(owed(), QStringList{lift});
    sendOwedFromTheEmployeeWindow();
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_EQ(swipes(kCard), "RR");
}

// A clock that ran ahead at one look takes a card for expired, and the
// console deletes it from the controllers by itself. Put right, the clock
// reads a day before that look, which a clock that stopped reads too: the
// log-in asks whether it is right, naming both days, and once the operator
// says so the card is valid again and goes back to the controllers by
// itself, nothing is offered for deletion, and the dates in between are
// still looked at.
TEST_F(CardLeavesTest, AClockThatRanAheadDeletesACardOnlyUntilItIsPutRight) {
    namespace cr = gm::cardrights;
    freshPerson();
    const QDateTime now = site.clock().now();
    exec("UPDATE Employee SET DisableDate = ? WHERE ID = ?",
         {now.date().addDays(10).toString("yyyy-MM-dd") + " 00:00:00", kCard});
    site.clock().setNow(now.addDays(30));
    restartConsole();
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_EQ(swipes(kCard), "RR");
    // Put right: once the operator says so, the card may pass again and goes
    // back to both controllers; no deletion is offered.
    site.clock().setNow(now);
    restartConsole();
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(boxesWith(cr::siteDayQuestion(cr::DayStance::Behind, now.date(),
                                            {now.date().addDays(30), cr::LookConsole::self()})),
              1)
        << boxes.join(" | ").toStdString();
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordOwedOffer).section("%1", 1)), 0) << boxes.join(" | ").toStdString();
    EXPECT_EQ(cr::dueCount(kva::db::connection()), 0);
    EXPECT_EQ(swipes(kCard), "OO");
    // The date is still looked at when it passes.
    site.clock().setNow(now.addDays(11));
    restartConsole();
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_EQ(swipes(kCard), "RR");
}

// A floor group deleted: the persons who rode with it may no longer, so
// the elevator that holds them owes their deletion; the front door, where
// their right stands, keeps them.
TEST_F(CardLeavesTest, AFloorGroupDeletedIsALossAtTheElevatorThatUsedIt) {
    freshPerson();
    exec("UPDATE Door SET IsElevator = 1, AnT = 2 WHERE DoorNo = '002'");
    exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES ('03', 'Floors 3-5', '', '')");
    exec("UPDATE TGSetting SET EID = '03' WHERE DoorNo = '002'");
    uploadThroughPicker("mnuEmployee", "frmEmployee",
                        [](QDialog* d) { static_cast<gm::personnel::frmEmployee*>(d)->item("mnuEncodeAll")->trigger(); },
                        true);
    const auto held = sim->state("lift").persons;
    ASSERT_EQ(held.count(kCard), 1u);
    EXPECT_EQ(held.at(kCard).form, "elevator");
    EXPECT_EQ(held.at(kCard).zone, "03");
    EXPECT_EQ(swipes(kCard), "OO");  // the elevator admits the person it holds

    boxes.clear();
    pickerUp = false;
    answerPicker(Pick::All);
    inWindow("mnuElevatorSet", "frmElevatorSet", [](QDialog* d) {
        auto* groups = static_cast<gm::site::frmElevatorSet*>(d);
        ASSERT_EQ(groups->MSHFlexGrid1->rowCount(), 1);
        groups->MSHFlexGrid1_Click(0);
        groups->cmdDelete_Click();
    });
    EXPECT_TRUE(pickerUp);
    // The question names the door and why.
    EXPECT_EQ(boxesWith(askedToDelete("Lift A", gm::cardrights::Bar::NoFloorGroup)), 1)
        << boxes.join(" | ").toStdString();
    EXPECT_EQ(swipes(kCard), "OR");
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_EQ(boxesWith(w(1220)), 1);
}

// Group 1's floor group at the lift changed from 03 to 04 and saved, the
// upload offer taken with the lift silent and its retry declined: the lift
// holds the card under floor group 03 still, so its upload there is owed
// (the owed box says so). Once the lift answers, a start with its offer
// declined leaves it to the console, which sends it by itself: the lift
// holds the card under 04, and nothing is owed.
TEST_F(CardLeavesTest, ANarrowedRightAtASilentLiftIsOwedUntilItTakesIt) {
    namespace cr = gm::cardrights;
    freshPerson();
    exec("UPDATE Door SET IsElevator = 1, AnT = 2 WHERE DoorNo = '002'");
    exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES ('03', 'Floors 3-5', '', ''), "
         "('04', 'Floor 9', '', '')");
    exec("UPDATE TGSetting SET EID = '03' WHERE DoorNo = '002'");
    uploadThroughPicker("mnuEmployee", "frmEmployee",
                        [](QDialog* d) { static_cast<gm::personnel::frmEmployee*>(d)->item("mnuEncodeAll")->trigger(); },
                        true);
    auto zone = [&] {
        const auto held = sim->state("lift").persons;
        return held.count(kCard) ? held.at(kCard).zone : std::string("none");
    };
    ASSERT_EQ(zone(), "03");

    // The floor group changed and saved, the lift silent; the group's upload
    // from the editor's menu does not reach it, and a retry is declined.
    sim->setFaults("lift", {.silent = true});
    // A silent controller costs each of its frames a short real wait only.
    gm::LinkSession::setFakeSettle({40, 4, 3000});
    onRetry = [] { return int(kva::vbCancel); };
    uploadThroughPicker("mnuTG", "frmTimeGroup", [](QDialog* d) {
        auto* g = static_cast<gm::rights::frmTimeGroup*>(d);
        ASSERT_TRUE(g->selectGroup("1"));
        QComboBox* box = g->floorGroupBox("002");
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(box->findData("04"));
        ASSERT_TRUE(g->mnuSave_Click());
        g->item("mnuEncodeAll")->trigger();
    }, true);
    EXPECT_EQ(zone(), "03");
    EXPECT_TRUE(owed().isEmpty());
    // The lift holds the card on floor group 03: its upload is owed there,
    // and the owed box says so.
    EXPECT_EQ(cr::dueCount(kva::db::connection(), true), 1);
    const QString waits = cr::cardRightsWord(cr::kWordDueNow).arg(1).arg(cr::cardRightsWord(cr::kWordOwedCommand));
    EXPECT_TRUE(kva::test::waitUntil([&] { return main->owedText() == waits; })) << main->owedText().toStdString();

    // The lift answers again; a start may offer what is owed (declined
    // here), and the console sends it by itself.
    sim->setFaults("lift", {});
    restartConsole();
    ASSERT_NO_FATAL_FAILURE(startTicks());
    EXPECT_GE(ticksUntil([&] { return zone() == "04"; }), 0);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(cr::dueCount(kva::db::connection()), 0);
    EXPECT_GE(ticksUntil([&] { return main->owedText().isEmpty(); }), 0) << main->owedText().toStdString();
    onRetry = {};
}

// Continuous polling off, the console's default: the card is given an
// enable date of the next day, the day a New York clock change falls on,
// and that day comes with the lift silent. The front door takes the card by
// itself at midnight; the lift leaves its upload due, and the owed panel
// says so and names the command that sends it.
class EnableDayWithoutPollingTest : public CardLeavesTest {
protected:
    void SetUp() override {
        CardLeavesTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(freshPerson());
        ASSERT_FALSE(settings.AutoRev);
        site.clock().setNow(QDateTime(day.addDays(-1), QTime(9, 0)));
        answerPicker(Pick::All);
        editPerson([&](gm::personnel::frmEmpEdit& e) { e.dtpEnable->setDate(day); });
        ASSERT_TRUE(pickerUp);
        ASSERT_EQ(held(), "--");
        // The ticks run once the start-up clock pass is over.
        site.clock().advance(16000);
        ASSERT_TRUE(kva::test::waitUntil([&] { return main->mainLoop().timer1Enabled(); }));
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
        site.clock().setNow(QDateTime(day.addDays(-1), QTime(23, 59, 58)));
        site.clock().advance(1000);
        ASSERT_TRUE(kva::test::waitUntil([&] { return main->panelText(3) == "23:59:59"; }));
        sim->setFaults("lift", {.silent = true});
        // A silent controller costs each of its frames a short real wait only.
        gm::LinkSession::setFakeSettle({40, 4, 3000});
        site.clock().advance(1000);
        ASSERT_TRUE(kva::test::waitUntil([&] { return held() == "H-"; })) << held().toStdString();
        ASSERT_TRUE(kva::test::waitUntil([&] { return !main->mainLoop().downloadPending(); }));
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
        namespace cr = gm::cardrights;
        ASSERT_EQ(cr::dueCount(kva::db::connection()), 1);
        const QString waits =
            cr::cardRightsWord(cr::kWordDueNow).arg(1).arg(cr::cardRightsWord(cr::kWordOwedCommand));
        ASSERT_GE(ticksUntil([&] { return main->owedText() == waits; }), 0) << main->owedText().toStdString();
        boxes.clear();
    }

    // Whether each controller holds the card: front door, then lift.
    QString held() {
        QString out;
        for (const char* door : {"front", "lift"}) out += sim->state(door).persons.count(kCard) ? 'H' : '-';
        return out;
    }
    // The card may pass both doors from its first day on, and nothing waits.
    void passesEverywhere() {
        namespace cr = gm::cardrights;
        EXPECT_EQ(cr::dueCount(kva::db::connection()), 0);
        EXPECT_TRUE(owed().isEmpty());
        EXPECT_GE(ticksUntil([&] { return main->owedText().isEmpty(); }), 0) << main->owedText().toStdString();
        EXPECT_EQ(swipes(kCard), "OO");
    }

    const QDate day{2026, 3, 8};  // New York's clocks go forward that night
};

// The lift answers again and nothing polls: the console tries it again by
// itself within a few minutes, with no operator, the same day.
TEST_F(EnableDayWithoutPollingTest, TheSilentDoorTakesTheCardSoonAfterItAnswers) {
    sim->setFaults("lift", {});
    const qint64 back = site.clock().monotonicMs();
    ASSERT_TRUE(kva::test::waitUntil([&] {
        if (held() == "HH") return true;
        site.clock().advance(1000);
        return false;
    })) << held().toStdString();
    EXPECT_LE(site.clock().monotonicMs() - back, 2 * gm::ViewJobs::kDuePaceMs);
    EXPECT_EQ(site.clock().now().date(), day);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    passesEverywhere();
}

// The operator takes the command the owed panel names, at once: it sends
// the upload the panel counts (and says it will), instead of answering that
// nothing is owed.
TEST_F(EnableDayWithoutPollingTest, TheCommandThePanelNamesSendsWhatItCounts) {
    namespace cr = gm::cardrights;
    sim->setFaults("lift", {});
    sendOwedFromTheEmployeeWindow();
    EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordNothingOwed)), 0) << boxes.join(" | ").toStdString();
    EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordDueWaiting).arg(1)), 1) << boxes.join(" | ").toStdString();
    EXPECT_EQ(held(), "HH");
    passesEverywhere();
}

// A card whose last day passes while the console runs by itself: "upload
// all" gave it to both controllers of the site while it was valid, and
// neither checks dates. At midnight the day's look owes its deletion at
// both doors and the console sends it with no operator: the controller that
// answers refuses the card within minutes; the other, silent over midnight
// (the one each row is about: a serial door, the lift, a hub channel),
// refuses it minutes after it answers again, with continuous polling off
// (the console tries it again at its pace) and on (the pass that reaches
// it). The owed panel says meanwhile that one deletion waits for its
// controller. A card whose deletions the operator chose to keep owed stays
// the operator's: the console sends none of them, and the panel says they
// were never sent. The night is the one New York's clocks go forward; the
// silent controller answers again just before 02:00.
struct LastDaySite {
    const char* name;
    int mode;             // the console's link: 1 the serial line, 3 TCP
    const char* line;     // the serial line's kind
    const char* answers;  // the controller that answers over midnight (door 001 or 002)
    const char* silent;   // the one silent then
};
// Door 001 is the first controller named, 002 the second.
const LastDaySite kLastDaySites[] = {
    {"SerialDoor", 1, "485", "side", "front"},  // front: type 5 at 01; side: type 8 at 02; one RS-485 line
    {"Lift", 3, "232", "front", "lift"},        // type 9 on two converters; the lift is an elevator
    {"HubChannel", 1, "422", "one", "two"},     // type 8 at 01 on hub channels 1 and 2
};

class LastDayTest : public CardLeavesTest, public testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    static constexpr const char* kLeaving = "00067891";  // its last day is the day before `day`
    const LastDaySite& where() const { return kLastDaySites[std::get<0>(GetParam())]; }
    bool polling() const { return std::get<1>(GetParam()); }
    bool hub() const { return where().name == std::string("HubChannel"); }

    void SetUp() override {
        CommandWindowTest::SetUp();
        answerBoxes();
        site.clock().setNow(QDateTime(day.addDays(-1), QTime(9, 0)));
        kva::SaveSetting("DI-Roriz", "Startup", "ComInteface", where().line);
        if (where().mode == 3) {
            ASSERT_NO_FATAL_FAILURE(startTwoAddresses(9));
            openConsole(3, false);
            addDoor("001", "01", 9, "127.0.0.2");
            addDoor("002", "01", 9, "127.0.0.3");
            exec("UPDATE Door SET IsElevator = 1, AnT = 2 WHERE DoorNo = '002'");
            exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES ('03', 'Floors 3-5', '', '')");
        } else {
            ctlsim::SimConfig cfg;
            cfg.addPtyLine("com").hub = hub();
            auto on = [](const char* name, int type, const char* address, int channel) {
                return ctlsim::ControllerConfig{.name = name, .line = "com", .address = address, .readerType = type,
                                                .cardDigits = 8, .channel = channel};
            };
            cfg.addController(hub() ? on("one", 8, "01", 1) : on("front", 5, "01", -1));
            cfg.addController(hub() ? on("two", 8, "01", 2) : on("side", 8, "02", -1));
            sim = std::make_unique<ctlsim::Simulator>(cfg);
            std::string why;
            ASSERT_TRUE(sim->start(&why)) << why;
            qputenv("KVA_COM1", QByteArray::fromStdString(sim->ptyPath("com")));
            openConsole(1, false);
            addDoor("001", "01", hub() ? 8 : 5, QString());
            addDoor("002", hub() ? "01" : "02", 8, QString());
            exec("UPDATE Door SET Channel = 'A02' WHERE DoorNo = '002'");
        }
        // Both cards in group 1, with its right at both doors, on both
        // controllers.
        exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff')");
        exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, EID) VALUES ('1', '001', '00', 1, 1, ''), "
             "('1', '002', '00', 1, 1, '03')");
        exec("INSERT INTO Employee (ID, Name, Password, DisableDate) VALUES (?, 'Mei', '2468', '2030-12-31 00:00:00'), "
             "(?, 'Kai', '1357', ?)",
             {kCard, kLeaving, day.addDays(-1).toString("yyyy-MM-dd") + " 00:00:00"});
        exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1'), (?, '1')", {kCard, kLeaving});
        QList<gm::Controller> both;
        for (const char* doorNo : {"001", "002"}) {
            gm::Controller c;
            c.Use = true;
            c.KeyName = doorNo;
            c.IPphone = kva::db::scalar(kva::db::connection(), "SELECT IPphone FROM Door WHERE DoorNo = ?", {doorNo}).toString();
            both << c;
        }
        ASSERT_TRUE(link->waitFor(link->submit("upload all", [both](gm::JobContext& ctx) {
            gm::ViewJobs::EncodeEveryone(ctx, both, gm::ViewJobs::PersonEnv::fromSettings());
        }), kva::test::longEnough()));
        ASSERT_EQ(opens(kLeaving), "OO");
        ASSERT_EQ(opens(kCard), "OO");
        // The operator deletes the other person and does not send its
        // deletions at once: the console sends them by itself.
        deleteAnswer = kva::vbNo;
        deletePerson();
        ASSERT_EQ(owed(), (QStringList{QString(kCard) + "|001", QString(kCard) + "|002"}));
        boxes.clear();
    }

    // The controllers of doors 001 and 002.
    QStringList controllers() const {
        const LastDaySite& s = where();
        return std::string(s.name) == "SerialDoor" ? QStringList{s.silent, s.answers}
                                                    : QStringList{s.answers, s.silent};
    }
    // The card at each: O opens, R refused.
    QString opens(const QString& card) {
        QString out;
        for (const QString& c : controllers()) {
            ctlsim::Swipe made;
            EXPECT_TRUE(sim->swipeCard(c.toStdString(), card.toStdString(), {}, 0, &made));
            out += made.status == "00" ? 'O' : 'R';
        }
        return out;
    }
    bool holds(const char* controller, const QString& card) const {
        return sim->state(controller).persons.count(card.toStdString()) > 0;
    }
    QString silentDoor() const { return controllers().indexOf(where().silent) == 0 ? "001" : "002"; }
    void silence(bool on) {
        const bool done = hub() ? sim->setChannelSilent("com", 2, on)
                                : sim->setFaults(where().silent, on ? ctlsim::Faults{.silent = true} : ctlsim::Faults{});
        ASSERT_TRUE(done);
    }

    const QDate day{2026, 3, 8};  // New York's clocks go forward that night
};

TEST_P(LastDayTest, ACardPastItsLastDayIsRefusedAtEveryDoorWithNoOperator) {
    namespace cr = gm::cardrights;
    if (polling()) settings.change("AutoRev", "True");
    // The ticks run once the start-up clock pass is over.
    site.clock().advance(16000);
    ASSERT_TRUE(kva::test::waitUntil([&] { return main->mainLoop().timer1Enabled(); }));
    // The last second of the card's last day: nothing owed for it.
    ASSERT_TRUE(kva::test::waitUntil([&] { return !link->busy(); }));
    // The deleted person's card, refused at both by the console itself.
    ASSERT_GE(ticksUntil([&] { return owed().isEmpty(); }), 0) << owed().join(" ").toStdString();
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    site.clock().setNow(QDateTime(day.addDays(-1), QTime(23, 59, 58)));
    ASSERT_TRUE(tick());
    EXPECT_EQ(main->panelText(3), "23:59:59");
    EXPECT_TRUE(owed().isEmpty());
    // Midnight, the one controller silent: the other refuses the card
    // minutes later, by the console's clock.
    ASSERT_NO_FATAL_FAILURE(silence(true));
    // A silent controller costs each of its frames a short real wait only.
    gm::LinkSession::setFakeSettle({40, 4, 3000});
    ASSERT_TRUE(tick());
    const qint64 midnight = site.clock().monotonicMs();
    ASSERT_TRUE(kva::test::waitUntil([&] { return !holds(where().answers, kLeaving); }));
    EXPECT_LE(site.clock().monotonicMs() - midnight, gm::ViewJobs::kDuePaceMs);
    EXPECT_EQ(site.clock().now().date(), day);
    ASSERT_TRUE(kva::test::waitUntil([&] { return !main->mainLoop().downloadPending(); }));
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_TRUE(holds(where().silent, kLeaving));
    EXPECT_EQ(owed(), (QStringList{kLeaving + ("|" + silentDoor())}));
    // Whatever the midnight download said meanwhile, the panel tells the
    // deletion that waits for its controller.
    const QString waiting = cr::owedNowText({.waiting = 1});
    EXPECT_GE(ticksUntil([&] { return main->owedText() == waiting; }), 0) << main->owedText().toStdString();

    // The silent controller answers again at 01:58, while New York's clocks
    // are about to go to 03:00: minutes later it refuses the card too.
    site.clock().setNow(QDateTime(day, QTime(1, 58)));
    ASSERT_NO_FATAL_FAILURE(silence(false));
    const qint64 afterAnswer = ticksUntil([&] { return !holds(where().silent, kLeaving); });
    ASSERT_GE(afterAnswer, 0);
    EXPECT_LE(afterAnswer, 2 * gm::ViewJobs::kDuePaceMs);
    EXPECT_EQ(site.clock().now().date(), day);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(opens(kLeaving), "RR");
    EXPECT_EQ(opens(kCard), "RR");
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_GE(ticksUntil([&] { return main->owedText() == cr::owedNowText({}); }), 0)
        << main->owedText().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sites, LastDayTest, testing::Combine(testing::Range(0, 3), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<int, bool>>& i) {
                             return std::string(kLastDaySites[std::get<0>(i.param)].name) +
                                    (std::get<1>(i.param) ? "Polling" : "NotPolling");
                         });

// A card moved at 22:00 on its last day to a group without a right at the
// lift, and the deletion there declined: the operator declined the change
// of rights, not an expiry never shown to them. Once the day has passed,
// the console deletes the card at both doors by itself, the one kept for
// the operator too.
TEST_F(CardLeavesTest, ADeletionDeclinedForAChangeOfRightsGoesByItselfOnceTheLastDayHasPassed) {
    freshPerson();
    const QDate day = site.clock().now().date();
    exec("UPDATE Employee SET DisableDate = ? WHERE ID = ?", {day.toString("yyyy-MM-dd") + " 00:00:00", kCard});
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('2', '001', '00', 1, 1)");
    site.clock().advance(16000);
    ASSERT_TRUE(kva::test::waitUntil([&] { return main->mainLoop().timer1Enabled(); }));
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    site.clock().setNow(QDateTime(day, QTime(22, 0)));
    deleteAnswer = kva::vbNo;
    moveToGroup("2");
    ASSERT_EQ(owed(), QStringList{QString(kCard) + "|002"});
    ASSERT_EQ(swipes(kCard), "OO");
    boxes.clear();

    // Midnight: both doors refuse the card within minutes, by the console's
    // clock, with no operator.
    site.clock().setNow(QDateTime(day, QTime(23, 59, 59)));
    const qint64 midnight = site.clock().monotonicMs();
    ASSERT_TRUE(kva::test::waitUntil([&] {
        if (!sim->state("front").persons.count(kCard) && !sim->state("lift").persons.count(kCard)) return true;
        if (!link->busy()) site.clock().advance(1000);
        return false;
    }));
    EXPECT_LE(site.clock().monotonicMs() - midnight, gm::ViewJobs::kDuePaceMs);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(swipes(kCard), "RR");
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
}

// A card past its last day, refused at both doors by the console's own
// look, is given a last day 100 days ahead in the employee editor, "No" to
// uploading it now (and, the second time, a restart with Cancel to the
// log-in's offer of what is due): with no operator, within minutes both
// doors let it in again, and nothing stays due.
TEST_F(CardLeavesTest, ACardReEnabledWithNoToUploadingNowOpensEveryDoorWithinMinutes) {
    namespace cr = gm::cardrights;
    auto heldAt = [&](const char* controller) { return sim->state(controller).persons.count(kCard) > 0; };
    for (const bool cancelAtLogIn : {false, true}) {
        SCOPED_TRACE(cancelAtLogIn ? "No, then Cancel at the next log-in" : "No");
        ASSERT_NO_FATAL_FAILURE(freshPerson());
        ASSERT_NO_FATAL_FAILURE(startTicks());
        const QDate day = site.clock().now().date();
        exec("UPDATE Employee SET DisableDate = ? WHERE ID = ?",
             {day.addDays(-1).toString("yyyy-MM-dd") + " 00:00:00", kCard});
        ASSERT_GE(ticksUntil([&] { return !heldAt("front") && !heldAt("lift"); }), 0);
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
        ASSERT_TRUE(owed().isEmpty());

        uploadAnswer = kva::vbNo;
        disableOn(day.addDays(100));
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
        EXPECT_EQ(swipes(kCard), "RR");
        EXPECT_EQ(cr::dueCount(kva::db::connection()), 2);
        if (cancelAtLogIn) {
            owedAnswer = kva::vbCancel;
            // (The console may have sent them from its start, before the
            // log-in's offer.)
            restartConsole();
            ASSERT_NO_FATAL_FAILURE(startTicks());
        }
        const qint64 took = ticksUntil([&] { return heldAt("front") && heldAt("lift"); });
        EXPECT_GE(took, 0);
        EXPECT_LE(took, 2 * gm::ViewJobs::kDuePaceMs);
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
        EXPECT_EQ(swipes(kCard), "OO");
        EXPECT_EQ(cr::dueCount(kva::db::connection()), 0);
    }
}

// The lift refused a card past its last day; it is deleted from the
// controller tree and added again (the same number, the same controller),
// and its group's right there given back in the rights window, which
// loses what its controller confirmed. Another program then takes the
// card's last day off: with no operator, within minutes the lift lets it
// in, as the front door does.
TEST_F(CardLeavesTest, ADoorAddedAgainTakesACardAnotherProgramLetsPassAgain) {
    auto heldAt = [&](const char* controller) { return sim->state(controller).persons.count(kCard) > 0; };
    ASSERT_NO_FATAL_FAILURE(freshPerson());
    ASSERT_NO_FATAL_FAILURE(startTicks());
    const QDate day = site.clock().now().date();
    exec("UPDATE Employee SET DisableDate = ? WHERE ID = ?", {day.addDays(-1).toString("yyyy-MM-dd") + " 00:00:00", kCard});
    ASSERT_GE(ticksUntil([&] { return !heldAt("front") && !heldAt("lift"); }), 0);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));

    deleteDoor("002", kva::vbCancel);
    ASSERT_EQ(kva::db::scalar(kva::db::connection(), "SELECT COUNT(*) FROM Door WHERE DoorNo = '002'").toInt(), 0);
    addDoor("002", "01", type(), "127.0.0.3");
    exec("UPDATE Door SET Description = 'Lift A' WHERE DoorNo = '002'");
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('1', '002', '00', 0, 0), "
         "('2', '002', '00', 0, 0)");
    const QSqlDatabase db = kva::db::connection();
    QString err;
    QList<gm::rights::DoorRight> rights = gm::rights::groupRights(db, "1", &err);
    ASSERT_EQ(rights.size(), 2) << err.toStdString();
    rights[1].legal = rights[1].limits = true;  // the lift
    ASSERT_TRUE(gm::rights::storeGroup(db, {"1", "Staff"}, rights, &err)) << err.toStdString();
    {
        QSqlDatabase another = kva::db::open(kva::db::databasePath(), "another-program");
        ASSERT_TRUE(kva::db::exec(another, "UPDATE Employee SET DisableDate = NULL WHERE ID = ?", {kCard}, &err))
            << err.toStdString();
        another.close();
    }
    QSqlDatabase::removeDatabase("another-program");
    const qint64 took = ticksUntil([&] { return heldAt("front") && heldAt("lift"); });
    EXPECT_GE(took, 0);
    EXPECT_LE(took, gm::MainLoop::kRelookMs + 10000);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(swipes(kCard), "OO");
}

// A console that runs but that nobody has logged into (restarted by a
// power cut or an update and left at its window) looks at the cards' dates
// by itself from its start and at every change of day. At its start, on a
// site whose owed list an earlier release wrote (rows without the console's
// own mark) for a card whose last day has passed, those deletions go with
// no operator. Across midnight another program holds the database's write
// lock through the new day's first 30 s: the look waits, says so on panel 1
// and once in the error log, and the window's tick goes on every second
// meanwhile, never sitting in the lock's wait; once the lock goes, the card
// whose last day passed is refused at both doors and the one whose first
// day came opens at both.
class UnattendedTest : public CardLeavesTest {
protected:
    static constexpr const char* kLeaving = "00067891";  // its last day is the day before `day`
    static constexpr const char* kFirst = "00067892";    // its first day is `day`
    static constexpr const char* kOld = "00067893";      // its last day was three days before `day`
    static constexpr const char* kMoved = "00067897";    // valid, moved to a group without the lift

    void SetUp() override {
        CommandWindowTest::SetUp();
        answerBoxes();
        oldBusy_ = kva::db::busyTimeoutMs();
        site.clock().setNow(QDateTime(day.addDays(-5), QTime(9, 0)));
        ASSERT_NO_FATAL_FAILURE(startTwoAddresses(9));
        // A site the log-ins of earlier runs brought up to date.
        QString err;
        ASSERT_TRUE(kva::schema::upgradeSite(kva::db::connection(), "test", nullptr, &err)) << err.toStdString();
        addDoor("001", "01", 9, "127.0.0.2");
        addDoor("002", "01", 9, "127.0.0.3");
        exec("UPDATE Door SET Description = 'Front door' WHERE DoorNo = '001'");
        exec("UPDATE Door SET Description = 'Lift A', IsElevator = 1, AnT = 2 WHERE DoorNo = '002'");
        exec("INSERT INTO Elevator (ID, Name, Access, UploadCode) VALUES ('03', 'Floors 3-5', '', '')");
        exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Staff')");
        exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, EID) VALUES ('1', '001', '00', 1, 1, ''), "
             "('1', '002', '00', 1, 1, '03')");
        auto date = [&](int days) { return day.addDays(days).toString("yyyy-MM-dd") + " 00:00:00"; };
        exec("INSERT INTO Employee (ID, Name, Password, EnableDate, DisableDate) VALUES "
             "(?, 'Mei', '2468', NULL, ?), (?, 'Kai', '1357', NULL, ?), (?, 'Lan', '1122', ?, NULL), "
             "(?, 'Bo', '3344', NULL, ?), (?, 'Yu', '5566', NULL, NULL)",
             {kCard, date(1000), kLeaving, date(-1), kFirst, date(0), kOld, date(-3), kMoved});
        exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1'), (?, '1'), (?, '1'), (?, '1'), (?, '1')",
             {kCard, kLeaving, kFirst, kOld, kMoved});
        // An earlier run, five days before, sent every person.
        openConsole(3, false, false);
        QList<gm::Controller> both;
        for (const char* doorNo : {"001", "002"}) {
            gm::Controller c;
            c.Use = true;
            c.KeyName = doorNo;
            c.IPphone = doorNo == QLatin1String("001") ? "127.0.0.2" : "127.0.0.3";
            both << c;
        }
        ASSERT_TRUE(link->waitFor(link->submit("upload all", [both](gm::JobContext& ctx) {
            gm::ViewJobs::EncodeEveryone(ctx, both, gm::ViewJobs::PersonEnv::fromSettings());
        }), kva::test::longEnough()));
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
        main.reset();
        link.reset();
        ASSERT_EQ(opens(kCard), "OO");
        ASSERT_EQ(opens(kLeaving), "OO");
        ASSERT_EQ(opens(kOld), "OO");
        ASSERT_EQ(opens(kFirst), "RR");
        ASSERT_EQ(opens(kMoved), "OO");
        // What the earlier release left, in a list without the console's own
        // mark: its look two days before owed the card whose last day had
        // passed, and an operator who moved a valid card to a group without
        // the lift declined its deletion there.
        exec("DROP TABLE IF EXISTS DelCode_Temp");
        exec("CREATE TABLE DelCode_Temp (ID VARCHAR(50), DoorNo VARCHAR(10))");
        exec("INSERT INTO DelCode_Temp (ID, DoorNo) VALUES (?, '001'), (?, '002'), (?, '002')", {kOld, kOld, kMoved});
        exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('7', 'Front only')");
        exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, EID) VALUES ('7', '001', '00', 1, 1, '')");
        exec("UPDATE Encode SET TGNo = '7' WHERE ID = ?", {kMoved});
        exec("DELETE FROM DisableDateLook");
        exec("INSERT INTO DisableDateLook (LookedOn, Rule) VALUES (?, 'every door, both dates')",
             {day.addDays(-2).toString(Qt::ISODate)});
        exec("DROP TABLE IF EXISTS UploadDue");
        // Another program's lock is met within a short wait on the link's
        // connection (opened from here on), so the jobs there go on soon.
        kva::db::setBusyTimeoutMs(300);
        site.clock().setNow(QDateTime(day.addDays(-1), QTime(9, 0)));
    }
    void TearDown() override {
        CardLeavesTest::TearDown();
        kva::db::setBusyTimeoutMs(oldBusy_);
    }

    QString opens(const QString& card) { return swipes(card); }
    bool heldAnywhere(const QString& card) const {
        return sim->state("front").persons.count(card.toStdString()) || sim->state("lift").persons.count(card.toStdString());
    }
    bool heldAtBoth(const QString& card) const {
        return sim->state("front").persons.count(card.toStdString()) && sim->state("lift").persons.count(card.toStdString());
    }
    static int logLinesWith(const QString& text) {
        QFile log(kva::errorLogFile());
        if (!log.open(QIODevice::ReadOnly)) return 0;
        return int(QString::fromUtf8(log.readAll()).count(text));
    }

    const QDate day{2026, 3, 8};  // New York's clocks go forward that night
    int oldBusy_ = 0;
};

TEST_F(UnattendedTest, AConsoleNobodyLoggedIntoLooksAtCardDatesFromItsStartAndThroughALockedMidnight) {
    namespace cr = gm::cardrights;
    // The start: the earlier release's deletions go by themselves, the valid
    // card's at the lift too.
    openConsole(3, false, false);
    ASSERT_FALSE(main->menuItem("mnuFile")->isEnabled());
    EXPECT_EQ(main->panelText(1),
              cr::cardRightsWord(cr::kWordPassedDateOne).arg(cr::cardRightsWord(cr::kWordOwedCommand)));
    ASSERT_TRUE(kva::test::waitUntil(
        [&] { return !heldAnywhere(kOld) && !sim->state("lift").persons.count(kMoved) && !link->busy(); }));
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_EQ(opens(kOld), "RR");
    EXPECT_EQ(opens(kMoved), "OR");
    EXPECT_EQ(opens(kLeaving), "OO");

    // The ticks run once the start-up clock pass is over.
    site.clock().advance(16000);
    ASSERT_TRUE(kva::test::waitUntil([&] { return main->mainLoop().timer1Enabled(); }));
    ASSERT_TRUE(kva::test::waitUntil([&] { return !link->busy(); }));
    site.clock().setNow(QDateTime(day.addDays(-1), QTime(23, 59, 59)));
    main->mainLoop().heartbeat();
    // Another program takes the write lock and holds it through the first
    // 30 s of the new day, a tick each second of the console's clock.
    const QString waits = cr::cardRightsWord(cr::kWordLookWaits).section("%1", 0, 0);
    ASSERT_EQ(logLinesWith(waits), 0);
    {
        QSqlDatabase holder = kva::db::open(kva::db::databasePath(), "unattended-lock");
        ASSERT_TRUE(kva::db::exec(holder, "BEGIN IMMEDIATE"));
        qint64 longest = 0;
        int events = 0;
        QTimer counter;
        QObject::connect(&counter, &QTimer::timeout, [&] { ++events; });
        counter.start(0);
        for (int s = 0; s < 30; ++s) {
            site.clock().advance(1000);
            QElapsedTimer took;
            took.start();
            main->mainLoop().heartbeat();
            longest = qMax(longest, took.elapsed());
            const int before = events;
            // The window's own events run between the ticks.
            ASSERT_TRUE(kva::test::waitUntil([&] { return events > before; }));
        }
        counter.stop();
        EXPECT_EQ(site.clock().now().date(), day);
        EXPECT_EQ(main->panelText(2), day.toString("yyyy/MM/dd"));
        // Each tick took the lock's moment, never the database's busy wait.
        EXPECT_LT(longest, 1000);
        EXPECT_TRUE(main->mainLoop().datesLookWaiting());
        EXPECT_TRUE(main->panelText(1).startsWith(waits)) << main->panelText(1).toStdString();
        EXPECT_EQ(logLinesWith(waits), 1);
        EXPECT_TRUE(heldAtBoth(kLeaving));
        ASSERT_TRUE(kva::db::exec(holder, "ROLLBACK"));
        holder.close();
    }
    QSqlDatabase::removeDatabase("unattended-lock");

    // The lock gone, the look is made at the next tick: minutes later the
    // card whose last day passed is refused at both doors, and the one
    // whose first day came opens there.
    const qint64 released = site.clock().monotonicMs();
    ASSERT_TRUE(kva::test::waitUntil([&] {
        if (!heldAnywhere(kLeaving) && heldAtBoth(kFirst)) return true;
        if (!link->busy()) {
            site.clock().advance(1000);
            main->mainLoop().heartbeat();
        }
        return false;
    }));
    EXPECT_LE(site.clock().monotonicMs() - released, gm::ViewJobs::kDuePaceMs);
    EXPECT_EQ(main->mainLoop().datesLookedOn(), day);
    ASSERT_TRUE(kva::test::waitUntil([&] { return !link->busy(); }));
    EXPECT_EQ(opens(kLeaving), "RR");
    EXPECT_EQ(opens(kFirst), "OO");
    EXPECT_EQ(opens(kCard), "OO");
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_FALSE(main->panelText(1).startsWith(waits));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
}

// The console looked at card dates a minute after midnight (the card whose
// last day passed and the old one refused at both doors, the one whose
// first day came let in). After a power cut its clock reads a day and a
// year earlier, and nobody logs in: by that clock the first-day card would
// not be valid yet and the two others would be, so it deletes nothing,
// uploads nothing and sets no controller's clock, and panel 1 and the error
// log say why, naming both days. Someone at the window is asked whether the
// clock is right. Yes: the console does what that day asks. No: it goes on
// once the clock is put right.
class ClockBehindTest : public UnattendedTest, public testing::WithParamInterface<bool> {
protected:
    bool confirmed() const { return GetParam(); }
    std::size_t framesSent() const { return sim->state("front").frames.size() + sim->state("lift").frames.size(); }
};

TEST_P(ClockBehindTest, AConsoleActsOnlyOnceItsClockIsRight) {
    namespace cr = gm::cardrights;
    site.clock().setNow(QDateTime(day, QTime(0, 0, 30)));
    openConsole(3, false, false);
    ASSERT_TRUE(ticksUntil([&] {
        return !heldAnywhere(kLeaving) && !heldAnywhere(kOld) && heldAtBoth(kFirst);
    }) >= 0);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    main.reset();
    link.reset();

    const QDate behind = day.addYears(-1).addDays(-1);
    site.clock().setNow(QDateTime(behind, QTime(0, 1)));
    const std::size_t sent = framesSent();
    openConsole(3, false, false);
    // Its own look, before the power cut.
    const cr::SiteDay looked{day, cr::LookConsole::self()};
    const QString says = cr::siteDayText(cr::DayStance::Behind, behind, looked);
    EXPECT_EQ(main->panelText(1), says);
    // Past the start-up clock pass and the pace at which the console tries
    // the doors by itself.
    site.clock().advance(16000);
    ASSERT_TRUE(kva::test::waitUntil([&] { return main->mainLoop().timer1Enabled(); }));
    for (qint64 t = 0; t <= gm::ViewJobs::kDuePaceMs; t += 1000) ASSERT_TRUE(tick());
    EXPECT_EQ(framesSent(), sent);
    EXPECT_EQ(opens(kFirst), "OO");
    EXPECT_EQ(opens(kLeaving), "RR");
    EXPECT_EQ(opens(kOld), "RR");
    // The online answer reads the cards' dates as the last look did.
    auto online = [&](const QString& card) {
        return gm::Module1::DecideOnline("001", card, w(336), site.clock().now()).open;
    };
    EXPECT_TRUE(online(kFirst));
    EXPECT_FALSE(online(kLeaving));
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_EQ(cr::dueCount(kva::db::connection()), 0);
    EXPECT_EQ(main->panelText(1), says);
    EXPECT_EQ(logLinesWith(says), 1);

    // Someone at the window.
    const QString question = cr::siteDayQuestion(cr::DayStance::Behind, behind, looked);
    clockAnswer = confirmed() ? kva::vbYes : kva::vbNo;
    QSignalSpy passes(&main->mainLoop(), &gm::MainLoop::passEnded);
    QTest::keyClick(main.get(), Qt::Key_Shift);
    ASSERT_TRUE(kva::test::waitUntil([&] { return boxesWith(question) == 1; })) << boxes.join(" | ").toStdString();
    if (confirmed()) {
        EXPECT_GE(ticksUntil([&] { return !heldAnywhere(kFirst) && heldAtBoth(kLeaving) && heldAtBoth(kOld); }), 0);
        EXPECT_EQ(cr::lastLookDay(kva::db::connection()), behind);
    } else {
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(tick());
        EXPECT_EQ(framesSent(), sent);
        site.clock().setNow(QDateTime(day, QTime(10, 0)));
        EXPECT_GE(ticksUntil([&] { return !main->mainLoop().clockBehindOf().isValid(); }), 0);
    }
    // The start-up clock pass held for a clock that is right goes now.
    EXPECT_GE(ticksUntil([&] { return passes.count() > 0; }), 0);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(opens(kFirst), confirmed() ? "RR" : "OO");
    EXPECT_EQ(opens(kLeaving), confirmed() ? "OO" : "RR");
    EXPECT_EQ(opens(kOld), confirmed() ? "OO" : "RR");
    EXPECT_EQ(opens(kCard), "OO");
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_NE(main->panelText(1), says);
    EXPECT_EQ(boxesWith(question), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, ClockBehindTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "TheOperatorSaysItIsRight" : "TheClockIsPutRight");
                         });

// Another console, whose clock read a minute past midnight, looked at card
// dates for `day` and stopped before its controllers took what that look
// owed: the card whose last day was the day before is owed its deletion at
// both doors, the one whose first day is `day` its upload. This console's
// clock still reads the day before: started at 07:56 then, or running since
// the morning when the other's look comes at its 23:50; nobody logs in.
// What that day owes goes by itself (the old card's deletions, the moved
// card's at the lift), but the next day's rows wait on their lists past
// the pace of the sends and the five-minute look: the leaving card still
// opens both doors, the first-day card neither, and someone who logs in
// then is offered none of it, but asked which clock is right, naming both
// days and the other console. Once this clock reaches `day` they go, with
// nobody at the window.
class NextDaysLookTest : public UnattendedTest, public testing::WithParamInterface<bool> {
protected:
    bool running() const { return GetParam(); }
    void anotherConsoleLooks() {
        QString err;
        ASSERT_TRUE(gm::cardrights::lookAtCardDates(kva::db::connection(), day, &err, {}, {}, frontDesk))
            << err.toStdString();
    }
    const gm::cardrights::LookConsole frontDesk{"front-desk", "Asia/Taipei"};
    static QStringList due() { return listed("UploadDue"); }
};

TEST_P(NextDaysLookTest, ItsRowsWaitUntilThisClockReachesThatDay) {
    const QDate before = day.addDays(-1);
    if (running()) {
        site.clock().setNow(QDateTime(before, QTime(9, 0)));
        openConsole(3, false, false);
        startTicks();
        ASSERT_GE(ticksUntil([&] { return !heldAnywhere(kOld) && owed().isEmpty(); }), 0);
        site.clock().setNow(QDateTime(before, QTime(23, 50)));
        ASSERT_NO_FATAL_FAILURE(anotherConsoleLooks());
    } else {
        ASSERT_NO_FATAL_FAILURE(anotherConsoleLooks());
        site.clock().setNow(QDateTime(before, QTime(7, 56)));
        openConsole(3, false, false);
        startTicks();
    }
    const QStringList leavingOwed{QString(kLeaving) + "|001", QString(kLeaving) + "|002"};
    const QStringList firstDue{QString(kFirst) + "|001", QString(kFirst) + "|002"};
    ASSERT_EQ(due(), firstDue);
    for (const QString& row : leavingOwed) ASSERT_TRUE(owed().contains(row)) << row.toStdString();

    for (qint64 t = 0; t <= 400000; t += 1000) ASSERT_TRUE(tick());
    ASSERT_TRUE(link->waitIdle());
    EXPECT_EQ(site.clock().now().date(), before);
    EXPECT_EQ(main->mainLoop().clockBehindOf().isValid(), !running());
    EXPECT_EQ(opens(kOld), "RR");
    EXPECT_EQ(opens(kMoved), "OR");
    EXPECT_EQ(opens(kLeaving), "OO");
    EXPECT_EQ(opens(kFirst), "RR");
    EXPECT_EQ(owed(), leavingOwed);
    EXPECT_EQ(due(), firstDue);

    // Someone logs in (and, asked, does not say the clock is right): none
    // of it is offered to send now, and none of it goes.
    namespace cr = gm::cardrights;
    clockAnswer = kva::vbNo;
    ASSERT_TRUE(kva::test::logInThrough(main->menuItem("mnuLogin")));
    ASSERT_TRUE(link->waitIdle());
    EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordOwedOffer).section("%1", 0, 0)), 0) << boxes.join(" | ").toStdString();
    EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordDueOffer)), 0) << boxes.join(" | ").toStdString();
    EXPECT_EQ(boxesWith(cr::siteDayQuestion(cr::DayStance::Behind, before, {day, frontDesk})), 1)
        << boxes.join(" | ").toStdString();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(tick());
    ASSERT_TRUE(link->waitIdle());
    EXPECT_EQ(opens(kLeaving), "OO");
    EXPECT_EQ(opens(kFirst), "RR");
    boxes.clear();

    site.clock().setNow(QDateTime(day, QTime(0, 0, 30)));
    EXPECT_GE(ticksUntil([&] { return !heldAnywhere(kLeaving) && heldAtBoth(kFirst); }), 0);
    ASSERT_TRUE(link->waitIdle());
    EXPECT_EQ(opens(kLeaving), "RR");
    EXPECT_EQ(opens(kFirst), "OO");
    EXPECT_EQ(opens(kCard), "OO");
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_TRUE(due().isEmpty());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Consoles, NextDaysLookTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "RunningSinceTheMorning" : "StartedOnItsDay");
                         });

// Three cards whose last day was the day before, given to both controllers
// while valid; a console looked at card dates that day, with nothing to
// delete yet, and stopped. Before any console runs again, each card's last
// day is moved to three days before, each by another road: the employee
// window's store, an import of the employee table (another program had
// taken the row out), another program's own statement. The console that
// starts a minute after midnight, nobody logged in, deletes all three at
// both doors.
TEST_F(UnattendedTest, ALastDayMovedEarlierAfterItPassedIsDeletedAtEveryDoorItWasSentTo) {
    const QString store = "00067894", import = "00067895", other = "00067896";
    const QString lastDay = day.addDays(-1).toString("yyyy-MM-dd") + " 00:00:00";
    exec("INSERT INTO Employee (ID, Name, Password, DisableDate) VALUES (?, 'Ann', '1111', ?), (?, 'Ben', '2222', ?), "
         "(?, 'Cai', '3333', ?)",
         {store, lastDay, import, lastDay, other, lastDay});
    exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '1'), (?, '1'), (?, '1')", {store, import, other});
    openConsole(3, false, false);
    ASSERT_TRUE(link->waitFor(link->submit("upload all", [](gm::JobContext& ctx) {
        QList<gm::Controller> both;
        for (const char* ip : {"127.0.0.2", "127.0.0.3"}) {
            gm::Controller c;
            c.Use = true;
            c.KeyName = ip == QLatin1String("127.0.0.2") ? "001" : "002";
            c.IPphone = ip;
            both << c;
        }
        gm::ViewJobs::EncodeEveryone(ctx, both, gm::ViewJobs::PersonEnv::fromSettings());
    }), kva::test::longEnough()));
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    for (const QString& card : {store, import, other}) ASSERT_EQ(opens(card), "OO") << card.toStdString();
    ASSERT_EQ(gm::cardrights::lastLookDay(kva::db::connection()), day.addDays(-1));
    main.reset();
    link.reset();

    site.clock().setNow(QDateTime(day, QTime(0, 0, 30)));
    const QDate earlier = day.addDays(-3);
    const QSqlDatabase db = kva::db::connection();
    QString err;
    gm::personnel::EmployeeValues v;
    ASSERT_TRUE(gm::personnel::loadEmployee(db, store, &v, &err)) << err.toStdString();
    v.disableDate = earlier;
    ASSERT_TRUE(gm::personnel::storeEmployee(db, v, store, &err)) << err.toStdString();
    const QString file = site.path("employees.txt");
    ASSERT_TRUE(gm::ExportTableText(db, "Employee", file, false).ok);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n");
        f.close();
        for (QString& line : lines)
            if (line.contains(import)) line.replace(day.addDays(-1).toString("yyyy/MM/dd"), earlier.toString("yyyy/MM/dd"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.join("\r\n").toUtf8());
    }
    {
        QSqlDatabase another = kva::db::open(kva::db::databasePath(), "another-program");
        ASSERT_TRUE(kva::db::exec(another, "DELETE FROM Employee WHERE ID = ?", {import}, &err)) << err.toStdString();
        ASSERT_TRUE(kva::db::exec(another, "UPDATE Employee SET DisableDate = ? WHERE ID = ?",
                                  {earlier.toString("yyyy-MM-dd") + " 00:00:00", other}, &err))
            << err.toStdString();
        another.close();
    }
    QSqlDatabase::removeDatabase("another-program");
    const gm::TableTextOutcome imported = gm::ImportTableText(db, "Employee", file, false);
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    ASSERT_EQ(imported.rows, 1);
    for (const QString& card : {store, import, other}) {
        const gm::Module1::CardDate d = gm::Module1::CardDate::read(
            kva::db::scalar(db, "SELECT DisableDate FROM Employee WHERE ID = ?", {card}));
        ASSERT_EQ(d.day(), earlier) << card.toStdString();
    }

    site.clock().setNow(QDateTime(day, QTime(0, 1)));
    openConsole(3, false, false);
    EXPECT_GE(ticksUntil([&] { return !heldAnywhere(store) && !heldAnywhere(import) && !heldAnywhere(other); }), 0);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    for (const QString& card : {store, import, other}) EXPECT_EQ(opens(card), "RR") << card.toStdString();
    EXPECT_EQ(opens(kCard), "OO");
    EXPECT_TRUE(owed().isEmpty());
}

// The console looked at card dates at its start, nobody logged in. Later
// that day another program gives a valid card a last day already past, and
// takes the last day off a card both controllers confirmed they refuse: with
// nobody at the console, within minutes the first is refused at both doors
// and the second opens both again. Another console whose clock passed
// midnight first records the next day's look: this one says so at once,
// naming both days and that console, once in the error log, and holds no
// rule day (its own look for today stands).
TEST_F(UnattendedTest, AnotherProgramsDatesDuringTheDayAreActedOnWithinMinutes) {
    site.clock().setNow(QDateTime(day, QTime(9, 0)));
    openConsole(3, false, false);
    ASSERT_GE(ticksUntil([&] { return !heldAnywhere(kLeaving) && !heldAnywhere(kOld) && heldAtBoth(kFirst); }), 0);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    {
        QString err;
        QSqlDatabase another = kva::db::open(kva::db::databasePath(), "another-program");
        ASSERT_TRUE(kva::db::exec(another, "UPDATE Employee SET DisableDate = ? WHERE ID = ?",
                                  {day.addDays(-1).toString("yyyy-MM-dd") + " 00:00:00", kCard}, &err))
            << err.toStdString();
        ASSERT_TRUE(kva::db::exec(another, "UPDATE Employee SET DisableDate = NULL WHERE ID = ?", {kLeaving}, &err))
            << err.toStdString();
        another.close();
    }
    QSqlDatabase::removeDatabase("another-program");
    const qint64 took = ticksUntil([&] { return !heldAnywhere(kCard) && heldAtBoth(kLeaving); });
    EXPECT_GE(took, 0);
    EXPECT_LE(took, gm::MainLoop::kRelookMs + 10000);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(opens(kCard), "RR");
    EXPECT_EQ(opens(kLeaving), "OO");

    site.clock().setNow(QDateTime(day, QTime(23, 50)));
    exec("UPDATE DisableDateLook SET LookedOn = ?, Console = 'front-desk', Zone = 'Asia/Taipei'",
         {day.addDays(1).toString(Qt::ISODate)});
    ASSERT_TRUE(tick());
    EXPECT_FALSE(main->mainLoop().clockBehindOf().isValid());
    namespace cr = gm::cardrights;
    const QString says =
        cr::siteDayText(cr::DayStance::Behind, day, {day.addDays(1), {"front-desk", "Asia/Taipei"}});
    EXPECT_EQ(main->panelText(1), says);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(tick());
    EXPECT_EQ(logLinesWith(says), 1);
}

// This console looked at card dates at its start and runs, nobody logged
// in. Another console, on another machine in a zone ahead, looks for the
// next day: its rows owe the deletion of the card whose last day is today
// and of a card another program gave a last day long past, and the upload
// of the one whose first day is tomorrow. This console says so at its next
// tick, naming both days and that console, once in the error log, and
// sends only what the two days judge alike. Panel 1, clicked, asks which
// clock is right: closed, nothing changes; at log-in, "the other" leaves
// everything waiting and says to put this clock right; "this one" makes
// today the site's day, confirmed here, and the lists are settled by
// today's truth. The other console's next look takes today; this one's
// look at its midnight keeps the confirmation.
TEST_F(UnattendedTest, AnotherConsolesLaterDayIsSaidAndSettledByTheOperatorsAnswer) {
    namespace cr = gm::cardrights;
    const QDate today = day.addDays(-1);
    const cr::LookConsole other{"front-desk", "Asia/Taipei"};
    openConsole(3, false, false);
    startTicks();
    ASSERT_GE(ticksUntil([&] { return !heldAnywhere(kOld) && owed().isEmpty(); }), 0);
    exec("UPDATE Employee SET DisableDate = ? WHERE ID = ?", {day.addDays(-10).toString("yyyy-MM-dd"), kCard});
    QString err;
    ASSERT_TRUE(cr::lookAtCardDates(kva::db::connection(), day, &err, {}, {}, other)) << err.toStdString();
    const cr::SiteDay later{day, other};
    const QString says = cr::siteDayText(cr::DayStance::Behind, today, later);
    ASSERT_TRUE(tick());
    EXPECT_EQ(main->panelText(1), says);
    EXPECT_FALSE(main->mainLoop().clockBehindOf().isValid());
    for (qint64 t = 0; t <= gm::ViewJobs::kDuePaceMs + 10000; t += 1000) ASSERT_TRUE(tick());
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(opens(kCard), "RR");
    EXPECT_EQ(opens(kLeaving), "OO");
    EXPECT_EQ(opens(kFirst), "RR");
    const QStringList leavingOwed{QString(kLeaving) + "|001", QString(kLeaving) + "|002"};
    const QStringList firstDue{QString(kFirst) + "|001", QString(kFirst) + "|002"};
    EXPECT_EQ(owed(), leavingOwed);
    EXPECT_EQ(listed("UploadDue"), firstDue);
    EXPECT_EQ(logLinesWith(says), 1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();

    const QString question = cr::siteDayQuestion(cr::DayStance::Behind, today, later);
    auto* panel = main->findChild<QWidget*>("StatusBar1_panel1");
    ASSERT_NE(panel, nullptr);
    auto clickPanel = [&](int answer, int asked) {
        clockAnswer = answer;
        QTest::mouseClick(panel, Qt::LeftButton);
        ASSERT_TRUE(kva::test::waitUntil([&] { return boxesWith(question) == asked; }))
            << boxes.join(" | ").toStdString();
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(tick());
        ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
        EXPECT_EQ(boxesWith(question), asked);
    };
    ASSERT_NO_FATAL_FAILURE(clickPanel(kva::vbCancel, 1));
    EXPECT_EQ(main->panelText(1), says);
    EXPECT_EQ(owed(), leavingOwed);
    clockAnswer = kva::vbNo;
    ASSERT_TRUE(kva::test::logInThrough(main->menuItem("mnuLogin")));
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(boxesWith(question), 2) << boxes.join(" | ").toStdString();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(tick());
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(main->panelText(1), cr::siteDayText(cr::DayStance::Behind, today, later, true));
    EXPECT_EQ(opens(kLeaving), "OO");
    EXPECT_EQ(owed(), leavingOwed);
    EXPECT_EQ(listed("UploadDue"), firstDue);

    ASSERT_NO_FATAL_FAILURE(clickPanel(kva::vbYes, 3));
    EXPECT_GE(ticksUntil([&] { return owed().isEmpty() && listed("UploadDue").isEmpty(); }), 0);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(opens(kLeaving), "OO");
    EXPECT_EQ(opens(kFirst), "RR");
    EXPECT_EQ(opens(kCard), "RR");
    std::optional<cr::SiteDay> recorded = cr::readSiteDay(kva::db::connection(), &err);
    ASSERT_TRUE(recorded) << err.toStdString();
    EXPECT_EQ(recorded->day, today);
    EXPECT_TRUE(recorded->by.sameAs(cr::LookConsole::self()));
    EXPECT_TRUE(recorded->confirmed);
    EXPECT_EQ(recorded->aheadTo, day);
    EXPECT_NE(main->panelText(1), says);
    EXPECT_FALSE(main->mainLoop().disagreement().valid());
    // Asked about a day that is no longer the site's, the answer changes nothing.
    main->mainLoop().confirmClock(day);
    EXPECT_EQ(cr::readSiteDay(kva::db::connection(), &err)->day, today);

    // The other console looks again: it takes today.
    const std::optional<cr::DatesLook> again = cr::lookAtCardDates(kva::db::connection(), day, &err, {}, {}, other);
    ASSERT_TRUE(again) << err.toStdString();
    EXPECT_EQ(again->stance, cr::DayStance::Ahead);
    EXPECT_EQ(cr::readSiteDay(kva::db::connection(), &err)->day, today);

    // This console's midnight: its look keeps the confirmation, and the
    // day's changes go.
    site.clock().setNow(QDateTime(day, QTime(0, 0, 40)));
    EXPECT_GE(ticksUntil([&] { return !heldAnywhere(kLeaving) && heldAtBoth(kFirst); }), 0);
    recorded = cr::readSiteDay(kva::db::connection(), &err);
    ASSERT_TRUE(recorded) << err.toStdString();
    EXPECT_EQ(recorded->day, day);
    EXPECT_TRUE(recorded->confirmed);
    EXPECT_EQ(recorded->aheadTo, day.addDays(1));
    EXPECT_EQ(cr::stanceOf(*recorded, day.addDays(1), other), cr::DayStance::Ahead);
}

// Two consoles' clocks a few seconds apart at midnight: the other's look
// for the next day comes 25 s before this one's midnight. This console
// says nothing of it, neither on panel 1 nor in the error log, and looks
// for its own day once it comes; the other's look waits there as it
// would for a clock further behind.
TEST_F(UnattendedTest, ClocksSecondsApartAtMidnightSayNothing) {
    namespace cr = gm::cardrights;
    const QDate today = day.addDays(-1);
    site.clock().setNow(QDateTime(today, QTime(23, 58)));
    openConsole(3, false, false);
    startTicks();
    ASSERT_GE(ticksUntil([&] { return !heldAnywhere(kOld) && owed().isEmpty(); }), 0);
    site.clock().setNow(QDateTime(today, QTime(23, 59, 35)));
    QString err;
    const cr::LookConsole other{"front-desk", "Europe/Dublin"};
    ASSERT_TRUE(cr::lookAtCardDates(kva::db::connection(), day, &err, {}, {}, other)) << err.toStdString();
    const QString says = cr::siteDayText(cr::DayStance::Behind, today, {day, other});
    QStringList shown;
    while (site.clock().now().addSecs(1).date() == today) {
        ASSERT_TRUE(tick());
        shown << main->panelText(1);
        EXPECT_EQ(opens(kLeaving), "OO");
    }
    ASSERT_TRUE(tick());
    EXPECT_FALSE(shown.contains(says));
    QFile log(site.path("kva-errors-" + today.toString("yyyyMMdd") + ".log"));
    EXPECT_FALSE(log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains(says));
    EXPECT_FALSE(main->mainLoop().disagreement().valid());
    EXPECT_GE(ticksUntil([&] { return !heldAnywhere(kLeaving) && heldAtBoth(kFirst); }), 0);
    EXPECT_EQ(main->mainLoop().datesLookedOn(), day);
}

// This console's clock reads a day ahead of the day an operator at another
// console confirmed (which found it among the days ahead). Started, nobody
// logged in, it takes that day: panel 1 and the error log say so, naming
// both days and that console; what the confirmed day owes the doors and
// its own clock's day would not (the upload of the card whose last day is
// the confirmed day, the deletion of the one whose first day is tomorrow)
// waits on the lists, neither sent nor dropped, past the pace of the sends;
// someone at the window is asked whether this clock is right, naming both.
TEST_F(UnattendedTest, AConsoleFoundAheadKeepsToTheConfirmedDay) {
    namespace cr = gm::cardrights;
    const QDate confirmed = day.addDays(-1);
    const cr::LookConsole there{"desk-b", "Europe/Dublin"};
    exec("DELETE FROM DisableDateLook");
    exec("INSERT INTO DisableDateLook (LookedOn, Rule) VALUES (?, 'every door, both dates')",
         {confirmed.toString(Qt::ISODate)});
    QString err;
    ASSERT_TRUE(cr::lookAtCardDates(kva::db::connection(), confirmed, &err, {}, {}, there)) << err.toStdString();
    exec("UPDATE DisableDateLook SET Confirmed = 1, AheadTo = ?", {day.toString(Qt::ISODate)});
    exec("DELETE FROM DelCode_Temp");
    exec("CREATE TABLE IF NOT EXISTS UploadDue (ID VARCHAR(50), DoorNo VARCHAR(10), HeldOlder INTEGER, Marked INTEGER)");
    exec("DELETE FROM UploadDue");
    exec("INSERT INTO UploadDue (ID, DoorNo) VALUES (?, '001'), (?, '002')", {kLeaving, kLeaving});
    exec("INSERT INTO DelCode_Temp (ID, DoorNo) VALUES (?, '001'), (?, '002')", {kFirst, kFirst});
    const QStringList due = listed("UploadDue"), owes = owed();

    site.clock().setNow(QDateTime(day, QTime(9, 0)));
    openConsole(3, false, false);
    const std::optional<cr::SiteDay> site0 = cr::readSiteDay(kva::db::connection(), &err);
    ASSERT_TRUE(site0) << err.toStdString();
    const QString says = cr::siteDayText(cr::DayStance::Ahead, day, *site0);
    EXPECT_EQ(main->panelText(1), says);
    EXPECT_EQ(main->mainLoop().clockAheadOf(), confirmed);
    EXPECT_EQ(cr::ruleDay(), confirmed);
    startTicks();
    for (qint64 t = 0; t <= gm::ViewJobs::kDuePaceMs + 10000; t += 1000) ASSERT_TRUE(tick());
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(listed("UploadDue"), due);
    EXPECT_EQ(owed(), owes);
    EXPECT_EQ(opens(kFirst), "RR");
    EXPECT_EQ(opens(kLeaving), "OO");
    EXPECT_EQ(cr::readSiteDay(kva::db::connection(), &err)->day, confirmed);
    EXPECT_EQ(logLinesWith(says), 1);
    clockAnswer = kva::vbCancel;
    QTest::keyClick(main.get(), Qt::Key_Shift);
    EXPECT_TRUE(kva::test::waitUntil(
        [&] { return boxesWith(cr::siteDayQuestion(cr::DayStance::Ahead, day, *site0)) == 1; }))
        << boxes.join(" | ").toStdString();
}

// Two consoles on one site, this one's clock right, the other's, on
// another machine, ahead of it by 3 minutes, an hour or a day, or right
// but reading its days in a zone ahead; the site's zone Europe/Dublin or
// Asia/Taipei. The other console, run as the built program and never
// logged in, makes its look for the next day as it starts (at its midnight,
// this one's 23:57 or 23:00; at 10:00 a day ahead; an hour or two past its
// zone's midnight): the card whose last day is this console's today is
// deleted at both doors and the one whose first day is tomorrow let in. It
// is killed.
// Within a minute this console names the disagreement, both days and the
// other console, and the doors stay as they are until an operator here,
// clicking panel 1, says this clock is right: then within two minutes the
// first card opens both doors again and the second neither. The other
// console, started again with its clock as wrong as before, takes the
// confirmed day: it says so in its own error log, records no look of its
// own, and leaves the doors right.
class ClockAheadTest : public UnattendedTest, public testing::WithParamInterface<gmtest::AheadCell> {
protected:
    void SetUp() override {
        zone_.emplace(GetParam().siteZone);
        UnattendedTest::SetUp();
    }
    void TearDown() override {
        UnattendedTest::TearDown();
        zone_.reset();
    }
    // The other console, started with its clock as wrong as the cell says.
    void startOther(QProcess& p) {
        const gmtest::AheadCell& c = GetParam();
        QStringList env{"KVA_HOSTNAME=front-desk"};
        env << QString("TZ=") + c.zoneOfOther();
        gmtest::startConsole(p, site.clock().now().addSecs(c.aheadSecs), site.path("no-such-tty"), env);
        ASSERT_TRUE(p.waitForStarted(kva::test::longEnough())) << p.errorString().toStdString();
    }
    static bool kill(QProcess& p) {
        ::kill(pid_t(p.processId()), SIGKILL);
        return p.waitForFinished(kva::test::longEnough());
    }
    std::optional<LocalZone> zone_;
};

TEST_P(ClockAheadTest, TheOtherConsolesDayIsNamedAndUndoneOnTheAnswer) {
    namespace cr = gm::cardrights;
    const gmtest::AheadCell& c = GetParam();
    const QDate today = day.addDays(-1);
    site.clock().setNow(QDateTime(today, c.at).addSecs(-30));
    openConsole(3, false, false);
    startTicks();
    ASSERT_GE(ticksUntil([&] { return !heldAnywhere(kOld) && owed().isEmpty(); }), 0);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    ASSERT_EQ(opens(kLeaving), "OO");
    ASSERT_EQ(opens(kFirst), "RR");
    site.clock().setNow(QDateTime(today, c.at));

    QProcess other;
    ASSERT_NO_FATAL_FAILURE(startOther(other));
    const bool sent = kva::test::waitUntil([&] {
        const std::optional<cr::SiteDay> d = cr::readSiteDay(kva::db::connection(), nullptr);
        return d && d->day == day && !heldAnywhere(kLeaving) && heldAtBoth(kFirst);
    });
    ASSERT_TRUE(kill(other));
    ASSERT_TRUE(sent);
    const cr::SiteDay later{day, {"front-desk", c.zoneOfOther()}};
    const QString says = cr::siteDayText(cr::DayStance::Behind, today, later);
    const qint64 named = ticksUntil([&] { return main->panelText(1) == says && logLinesWith(says) == 1; });
    EXPECT_GE(named, 0);
    EXPECT_LE(named, 60000);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(tick());
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(opens(kLeaving), "RR");
    EXPECT_EQ(opens(kFirst), "OO");

    clockAnswer = kva::vbYes;
    QTest::mouseClick(main->findChild<QWidget*>("StatusBar1_panel1"), Qt::LeftButton);
    ASSERT_TRUE(kva::test::waitUntil(
        [&] { return boxesWith(cr::siteDayQuestion(cr::DayStance::Behind, today, later)) == 1; }))
        << boxes.join(" | ").toStdString();
    const qint64 putRight = ticksUntil([&] { return heldAtBoth(kLeaving) && !heldAnywhere(kFirst); });
    EXPECT_GE(putRight, 0);
    EXPECT_LE(putRight, 120000);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(site.clock().now().date(), today);
    EXPECT_EQ(opens(kLeaving), "OO");
    EXPECT_EQ(opens(kFirst), "RR");
    EXPECT_EQ(opens(kCard), "OO");
    EXPECT_TRUE(owed().isEmpty());

    // Started again, as wrong as before.
    const cr::LookConsole here = cr::LookConsole::self();
    const QString taken = cr::siteDayWord(cr::kWordSiteDayConfirmed)
                              .arg(day.toString("yyyy/MM/dd"), today.toString("yyyy/MM/dd"),
                                   cr::siteDayWord(cr::kWordConsoleOn).arg(here.host, here.zone));
    auto saidThere = [&] {
        QFile log(site.path("kva-errors-" + day.toString("yyyyMMdd") + ".log"));
        return log.open(QIODevice::ReadOnly) ? int(QString::fromUtf8(log.readAll()).count(taken)) : 0;
    };
    ASSERT_NO_FATAL_FAILURE(startOther(other));
    // It decides before it says so: no look, nothing sent by that day.
    const bool took = kva::test::waitUntil([&] { return saidThere() == 1; });
    ASSERT_TRUE(kill(other));
    EXPECT_TRUE(took);
    QString err;
    const std::optional<cr::SiteDay> recorded = cr::readSiteDay(kva::db::connection(), &err);
    ASSERT_TRUE(recorded) << err.toStdString();
    EXPECT_EQ(recorded->day, today);
    EXPECT_TRUE(recorded->by.sameAs(here));
    EXPECT_EQ(opens(kLeaving), "OO");
    EXPECT_EQ(opens(kFirst), "RR");
    ASSERT_TRUE(tick());
    EXPECT_FALSE(main->mainLoop().disagreement().valid());
}

INSTANTIATE_TEST_SUITE_P(Sites, ClockAheadTest, testing::ValuesIn(gmtest::kAheadCells), gmtest::aheadCellName);

// A card whose last day passed at midnight, held at both doors, and, before
// the day's look, a change that leaves it no right at the front door
// whatever its dates: its group changed in the employee window, or the
// group's right there taken away. The console that starts then, nobody
// logged in, deletes the card at both doors: the front door holds it as
// much as the lift does.
class RightsGoneBeforeTheLookTest : public UnattendedTest, public testing::WithParamInterface<int> {};

TEST_P(RightsGoneBeforeTheLookTest, TheCardIsDeletedAtEveryDoorThatHoldsIt) {
    exec("INSERT INTO TimeGroup (TGNo, Description) VALUES ('2', 'Visitors')");
    exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits, EID) VALUES ('2', '002', '00', 1, 1, '03')");
    site.clock().setNow(QDateTime(day, QTime(0, 0, 30)));
    const QSqlDatabase db = kva::db::connection();
    QString err;
    if (GetParam() == 0) {
        gm::personnel::EmployeeValues v;
        ASSERT_TRUE(gm::personnel::loadEmployee(db, kLeaving, &v, &err)) << err.toStdString();
        v.group = "2";
        ASSERT_TRUE(gm::personnel::storeEmployee(db, v, kLeaving, &err)) << err.toStdString();
    } else {
        QList<gm::rights::DoorRight> rights = gm::rights::groupRights(db, "1", &err);
        ASSERT_EQ(rights.size(), 2) << err.toStdString();
        rights[0].legal = false;  // the front door
        ASSERT_TRUE(gm::rights::storeGroup(db, {"1", "Staff"}, rights, &err)) << err.toStdString();
    }
    site.clock().setNow(QDateTime(day, QTime(0, 1)));
    openConsole(3, false, false);
    EXPECT_GE(ticksUntil([&] { return !heldAnywhere(kLeaving); }), 0);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(opens(kLeaving), "RR");
}

INSTANTIATE_TEST_SUITE_P(Roads, RightsGoneBeforeTheLookTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& i) {
                             return std::string(i.param == 0 ? "ItsGroupChanged" : "ItsGroupsRightTakenAway");
                         });

// A card number changed in the employee editor while the lift is silent,
// the upload's retry declined: the old number's deletion and the new
// number's upload wait for the lift (the owed panel counts both). Once the
// lift answers, the console sends both by itself after a start: the new
// number opens there and the old one is refused, nobody logged in.
TEST_F(CardLeavesTest, ANewCardNumberAtASilentLiftIsOwedLikeANarrowedRight) {
    namespace cr = gm::cardrights;
    freshPerson();
    const QString newCard = "00067891";
    sim->setFaults("lift", {.silent = true});
    gm::LinkSession::setFakeSettle({40, 4, 3000});
    onRetry = [] { return int(kva::vbCancel); };
    answerPicker(Pick::All);
    editPerson([&](gm::personnel::frmEmpEdit& e) { e.txtID->setText(newCard); });
    EXPECT_TRUE(pickerUp);
    EXPECT_EQ(swipes(kCard), "RO");
    EXPECT_EQ(swipes(newCard), "OR");
    EXPECT_EQ(owed(), QStringList{liftOwed});
    EXPECT_EQ(cr::dueCount(kva::db::connection(), true), 1);
    const QString waits = cr::owedNowText({.waiting = 1}) + "; " +
                          cr::cardRightsWord(cr::kWordDueNow).arg(1).arg(cr::cardRightsWord(cr::kWordOwedCommand));
    EXPECT_TRUE(kva::test::waitUntil([&] { return main->owedText() == waits; })) << main->owedText().toStdString();

    sim->setFaults("lift", {});
    restartConsole();
    ASSERT_NO_FATAL_FAILURE(startTicks());
    EXPECT_GE(ticksUntil([&] {
                  return sim->state("lift").persons.count(newCard.toStdString()) > 0 && owed().isEmpty();
              }),
              0);
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    EXPECT_EQ(swipes(kCard), "RR");
    EXPECT_EQ(swipes(newCard), "OO");
    EXPECT_TRUE(owed().isEmpty());
    EXPECT_EQ(cr::dueCount(kva::db::connection()), 0);
    EXPECT_GE(ticksUntil([&] { return main->owedText().isEmpty(); }), 0) << main->owedText().toStdString();
    onRetry = {};
}

// A lift that does not answer keeps its deletion owed across a restart of
// the console; the console sends it by itself once the lift answers, before
// anyone logs in, though the person is gone: nothing is left to offer.
TEST_F(CardLeavesTest, OwedDeletionsOutliveARestartAndGoWhenTheLiftAnswers) {
    freshPerson();
    sim->setFaults("lift", {.silent = true});
    answerPicker(Pick::All);
    deletePerson();
    EXPECT_EQ(swipes(kCard), "RO");
    EXPECT_EQ(owed(), QStringList{QString(kCard) + "|002"});
    EXPECT_EQ(boxesWith(w(1220)), 0);

    main.reset();
    link.reset();
    sim->setFaults("lift", {});
    boxes.clear();
    // Started again, nobody logged in: the console sends it by itself.
    openConsole(3, false, false);
    EXPECT_TRUE(kva::test::waitUntil([&] { return owed().isEmpty(); })) << owed().join(" ").toStdString();
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    // The operator logs in after that: nothing is left to offer. (A login
    // that came while the deletion was still owed would rightly offer it.)
    ASSERT_TRUE(kva::test::logInThrough(main->menuItem("mnuLogin")));
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    namespace cr = gm::cardrights;
    const QString stillOpens = cr::cardRightsWord(cr::kWordStillOpens).arg(kCard, "Lift A");
    EXPECT_EQ(boxesWith(stillOpens), 0) << boxes.join(" | ").toStdString();
    EXPECT_EQ(swipes(kCard), "RR");
}

// A controller that did not take its cards is named at the end of the job
// also while deletions are owed at another one: the operator sees both.
TEST_F(CardLeavesTest, ADoorThatMissedItsCardsIsNamedWhileDeletionsAreOwedElsewhere) {
    namespace cr = gm::cardrights;
    freshPerson();
    QString err;
    ASSERT_TRUE(cr::stillOwed(kva::db::connection(), "00099999", "002", &err)) << err.toStdString();
    sim->setFaults("front", {.silent = true});
    answerPicker(Pick::All);
    inWindow("mnuEmployee", "frmEmployee", [](QDialog* d) {
        static_cast<gm::personnel::frmEmployee*>(d)->item("mnuEncodeAll")->trigger();
    });
    sim->setFaults("front", {});
    EXPECT_EQ(boxesWith(gm::ViewJobs::dispatchWord(gm::ViewJobs::kWordNotTaken).arg("Front door (001)")), 1)
        << boxes.join(" | ").toStdString();
    EXPECT_EQ(boxesWith(w(1220)), 0);
    // The deletion still owed at the lift is offered, and kept.
    EXPECT_EQ(owed(), QStringList{"00099999|002"});
    EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordStillOpens).arg("00099999", "Lift A")), 1)
        << boxes.join(" | ").toStdString();
}

// A controller may hold a card with a right the database no longer gives
// there, and the console know nothing of it: the right taken away by
// another program while the console was closed, an older copy of the
// database put back, a controller that held the card before the site was
// set up, the person moved to another group by another program. A person
// upload brings the controller back to what the database says: the card
// goes so that the lift refuses it (never with a right), the front door
// keeps it, nothing stays owed, and the end box says how many went so and
// why. The same holds for an elevator whose floor group was cleared
// elsewhere, and for a card another program left in two groups, where the
// group that counts decides for the rule, the upload and the online answer
// alike. The online answer lets the card through exactly where a swipe
// opens.
class UploadBringsBackTest : public CardLeavesTest, public testing::WithParamInterface<int> {
protected:
    int type() const override { return GetParam(); }

    // `act` done while the console is closed, as another program or the
    // operator's file manager would; the console is started again after.
    void whileClosed(const std::function<void()>& act) {
        main.reset();
        link.reset();
        act();
        boxes.clear();
        openConsole(3, false);
    }
    // The lift given the card from outside the console: its own person
    // frame, with a right at any time, on a connection of its own.
    void preloadLift() {
        const QByteArray card(kCard);
        const QByteArray frame = type() == 9 ? "\x14PM01" + card + "0111" "2468" "00000000" "Mei     " "GGGGGGG\r\n"
                                             : "\x12PM01" + card + "0011" "2468" "G\r\n";
        QTcpSocket s;
        s.connectToHost(QHostAddress("127.0.0.3"), quint16(sim->tcpEndpoint("lift").port));
        ASSERT_TRUE(s.waitForConnected(kva::test::longEnough()));
        s.write(frame);
        ASSERT_TRUE(s.waitForReadyRead(kva::test::longEnough()));
    }
    void uploadAll() {
        answerPicker(Pick::All);
        inWindow("mnuEmployee", "frmEmployee", [](QDialog* d) {
            static_cast<gm::personnel::frmEmployee*>(d)->item("mnuEncodeAll")->trigger();
        });
    }
    void ownUpload() {
        answerPicker(Pick::All);
        inWindow("mnuEmployee", "frmEmployee", [](QDialog* d) {
            auto* w = static_cast<gm::personnel::frmEmployee*>(d);
            w->selectCard(kCard);
            w->item("mnuEncode")->trigger();
        });
    }
    // The console's online answer to the card asking at a door now.
    bool online(const QString& doorNo) {
        return gm::Module1::DecideOnline(doorNo, kCard, w(336), site.clock().now()).open;
    }
    // The lift an elevator whose floor group the card's group lacks, so
    // that "upload all" deletes the card there; then given floor group 03,
    // with its expiry check on, and the card the disable date `date`.
    void liftWithoutDate(const QVariant& date) {
        exec("UPDATE Door SET IsElevator = 1, AnT = 2, Ruzividu = '010000000' WHERE DoorNo = '002'");
        uploadAll();
        exec("UPDATE TGSetting SET EID = '03' WHERE DoorNo = '002'");
        exec("UPDATE Employee SET DisableDate = ? WHERE ID = ?", {date, kCard});
    }
    // Rows of the last command window that name the card's two groups.
    int twoGroupRows(const gm::cardrights::CardGroup& g) const {
        int n = 0;
        for (const gm::LogRow& r : viewRows) n += r.result == gm::cardrights::twoGroupsText(kCard, g);
        return n;
    }
};

TEST_P(UploadBringsBackTest, APersonUploadPutsRightWhatAControllerHoldsAgainstTheDatabase) {
    namespace cr = gm::cardrights;
    const QString backup = site.path("older.db");
    auto summary = [](cr::Bar why, int n) {
        return cr::cardRightsWord(cr::kWordSentRefused).arg(cr::barText(why) + ": " + QString::number(n));
    };
    struct Row {
        const char* way;
        bool type9Only;
        std::function<void()> make;    // leaves the lift holding the card against the database
        std::function<void()> upload;  // what the operator runs then
        QString swipes;                // at the front door and the lift afterwards
        QString told;                  // the end box says this
        std::function<void()> then = {};
        QString before = "OO";         // the swipes once `make` is done
    };
    auto all = [this] { uploadAll(); };
    auto own = [this] { ownUpload(); };
    auto rightTakenWhileClosed = [this] {
        whileClosed([] { exec("DELETE FROM TGSetting WHERE TGNo = '1' AND DoorNo = '002'"); });
    };
    auto olderCopyPutBack = [&] {
        // The copy was made while the lift gave the group no right.
        exec("UPDATE TGSetting SET Legal = 0 WHERE TGNo = '1' AND DoorNo = '002'");
        QFile::remove(backup);
        exec("VACUUM INTO ?", {backup});
        exec("UPDATE TGSetting SET Legal = 1 WHERE TGNo = '1' AND DoorNo = '002'");
        whileClosed([&] {
            gm::DataKVA::instance().reset();
            kva::db::closeAll();
            const QString db = kva::db::databasePath();
            for (const QString& f : {db, db + "-wal", db + "-shm"}) QFile::remove(f);
            ASSERT_TRUE(QFile::copy(backup, db));
        });
    };
    auto heldBeforeTheSite = [this] {
        exec("UPDATE TGSetting SET Legal = 0 WHERE TGNo = '1' AND DoorNo = '002'");
        preloadLift();
    };
    auto movedWhileClosed = [this] {
        whileClosed([] {
            exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('2', '001', '00', 1, 1), "
                 "('2', '002', '00', 0, 0)");
            exec("UPDATE Encode SET TGNo = '2' WHERE ID = ?", {kCard});
        });
    };
    const Row rows[] = {
        {"the right taken away by another program, every person uploaded", false, rightTakenWhileClosed, all, "OR",
         summary(cr::Bar::NoRight, 1)},
        {"the right taken away by another program, the person's own upload", false, rightTakenWhileClosed, own, "OR",
         summary(cr::Bar::NoRight, 1)},
        {"an older copy of the database put back, every person uploaded", false, olderCopyPutBack, all, "OR",
         summary(cr::Bar::NoRight, 1)},
        {"held by the lift before the site was set up, every person uploaded", false, heldBeforeTheSite, all, "OR",
         summary(cr::Bar::NoRight, 1)},
        {"moved to another group by another program, every person uploaded", false, movedWhileClosed, all, "OR",
         summary(cr::Bar::NoRight, 1)},
        {"moved to another group by another program, the person's own upload", false, movedWhileClosed, own, "OR",
         summary(cr::Bar::NoRight, 1)},
        // The lift an elevator with floor group 03, uploaded; the floor
        // group cleared by another program.
        {"an elevator's floor group cleared by another program", true,
         [&] {
             exec("UPDATE Door SET IsElevator = 1, AnT = 2 WHERE DoorNo = '002'");
             exec("UPDATE TGSetting SET EID = '03' WHERE DoorNo = '002'");
             uploadAll();
             ASSERT_EQ(sim->state("lift").persons.at(kCard).form, "elevator");
             whileClosed([] { exec("UPDATE TGSetting SET EID = NULL WHERE DoorNo = '002'"); });
         },
         all, "OR", summary(cr::Bar::NoFloorGroup, 1)},
        // Another program left the card in two groups: the lowest counts,
        // and every row that meets the card says so.
        {"in groups 1 and 2, group 1 gives the lift", false,
         [&] {
             exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('2', '001', '00', 1, 1), "
                  "('2', '002', '00', 0, 0)");
             exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '2')", {kCard});
         },
         all, "OO", QString(),
         [&] {
             EXPECT_EQ(twoGroupRows({"1", {"2"}}), 2);
             gm::personnel::frmEmpEdit editor(kCard);
             EXPECT_FALSE(editor.lblGroups->isHidden());
             EXPECT_EQ(editor.lblGroups->text(), cr::twoGroupsText(kCard, {"1", {"2"}}));
         }},
        {"in groups 2 and 3, group 2 bars the lift that group 3 gives", false,
         [&] {
             exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('2', '001', '00', 1, 1), "
                  "('2', '002', '00', 0, 0), ('3', '002', '00', 1, 1)");
             exec("UPDATE Encode SET TGNo = '3' WHERE ID = ?", {kCard});
             exec("INSERT INTO Encode (ID, TGNo) VALUES (?, '2')", {kCard});
         },
         all, "OR", summary(cr::Bar::NoRight, 1), [&] { EXPECT_EQ(twoGroupRows({"2", {"3"}}), 2); }},
        // The card went to the lift refused (its group 3 had no right there);
        // another program then gave group 3 the lift. The person's own
        // upload sends the rights of group 3, the group its frame names.
        {"its group given the lift by another program after it went refused, the person's own upload", false,
         [&] {
             exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('3', '001', '00', 1, 1)");
             exec("UPDATE Encode SET TGNo = '3' WHERE ID = ?", {kCard});
             uploadAll();
             exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('3', '002', '00', 1, 1)");
         },
         own, "OO", QString(), {}, "OR"},
        // The lift silent at the person's own upload: neither the person nor
        // its group's rights arrive; the retry sends both.
        {"moved to a new group by another program, the lift silent at the own upload, then the retry", false,
         [&] {
             exec("INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('3', '001', '00', 1, 1), "
                  "('3', '002', '00', 1, 1)");
             exec("UPDATE Encode SET TGNo = '3' WHERE ID = ?", {kCard});
             sim->setFaults("lift", {.silent = true});
             onRetry = [&] {
                 sim->setFaults("lift", {});
                 return int(kva::vbOK);
             };
         },
         own, "OO", QString(), [&] { EXPECT_EQ(boxesWith(w(1622)), 1); }},
        // An elevator and a card without an end date (Null or an empty
        // text): its frame must carry a date; it goes with the console's
        // "no end", so the lift opens as the rule and the online answer say.
        {"an elevator, a card without an end date", true,
         [&] { liftWithoutDate(QVariant()); }, all, "OO", QString(), [&] { exec("UPDATE Door SET Ruzividu = ''"); },
         "OR"},
        {"an elevator, a card whose end date is an empty text", true,
         [&] { liftWithoutDate(QString("")); }, all, "OO", QString(), [&] { exec("UPDATE Door SET Ruzividu = ''"); },
         "OR"},
    };
    for (const Row& r : rows) {
        if (r.type9Only && type() != 9) continue;
        SCOPED_TRACE(r.way);
        viewRows.clear();
        freshPerson();
        r.make();
        // The lift admits the card: the console knows nothing of it.
        if (std::string(r.way).find("groups") == std::string::npos) {
            EXPECT_EQ(swipes(kCard), r.before);
            EXPECT_TRUE(owed().isEmpty());
        }
        boxes.clear();
        r.upload();
        EXPECT_EQ(swipes(kCard), r.swipes);
        EXPECT_TRUE(owed().isEmpty());
        EXPECT_EQ(boxesWith(w(1220)), 1) << boxes.join(" | ").toStdString();
        if (!r.told.isEmpty()) {
            EXPECT_EQ(boxesWith(r.told), 1) << boxes.join(" | ").toStdString();
        }
        for (const gm::LogRow& row : viewRows) EXPECT_FALSE(row.failed) << row.event.toStdString();
        // The online answer follows the same rule.
        EXPECT_EQ(online("001"), r.swipes[0] == 'O');
        EXPECT_EQ(online("002"), r.swipes[1] == 'O');
        if (r.then) r.then();
        onRetry = {};
        exec("UPDATE Door SET IsElevator = 0, AnT = 1");
    }
}

// One reading of a card's dates for the rule, the person frames, the online
// answer and the end of an upload, whatever text another program wrote
// there: after "upload all", what each controller holds, a swipe at each
// door, the online answer and the rule agree. A text that names no day bars
// the card everywhere, as a passed date does, and the end box and the error
// log name the card and the text; so does a card before its enable date.
TEST_P(UploadBringsBackTest, EveryRoadReadsACardsDatesAlike) {
    namespace cr = gm::cardrights;
    using Bar = cr::Bar;
    freshPerson();
    exec("UPDATE Door SET Ruzividu = '010000000'");  // both doors check the date the frame carries
    const QDate today = site.clock().now().date();
    const QString tomorrow = today.addDays(1).toString("yyyy-MM-dd");
    const struct {
        QVariant disable, enable = {};
        Bar bar = Bar::None;
        const char* held = "";  // type 9: the date field the controllers hold
    } dates[] = {
        {"2099-12-31T08:00:00Z", {}, Bar::None, "99123100"},
        {"2099-12-31 08:00:00+08:00"},
        {"2099-12-31 08:00:00.123456"},
        {"2099/12/31 8:00"},
        {"2099-12-31"},
        {"2100-12-31 00:00:00", {}, Bar::None, "12310099"},
        {QVariant()},
        {""},
        {"2099-1-5", {}, Bar::None, "99010500"},
        {"2099/1/5 0:00:00", {}, Bar::None, "99010500"},
        {"20990105", {}, Bar::None, "99010500"},
        {20990105.0, {}, Bar::None, "99010500"},  // another program's real number
        {"2001-01-01 00:00:00", {}, Bar::DatePassed},
        {"2001/01/01", {}, Bar::DatePassed},
        {"2001-01-01T08:00:00Z", {}, Bar::DatePassed},
        {"2020-1-1", {}, Bar::DatePassed},
        {"2020/1/1 0:00:00", {}, Bar::DatePassed},
        {"20200101", {}, Bar::DatePassed},
        {"20-01-01", {}, Bar::DateUnreadable},
        {"01/01/2020", {}, Bar::DateUnreadable},
        {"soon", {}, Bar::DateUnreadable},
        // The enable date, read alike.
        {"2099-12-31", "2020-1-1"},
        {"2099-12-31", today.toString("yyyy/M/d") + " 8:00:00"},
        {"2099-12-31", tomorrow, Bar::NotYetValid},
        {"2099-12-31", today.addDays(1).toString("yyyyMMdd"), Bar::NotYetValid},
        {"2099-12-31", "01/01/2020", Bar::DateUnreadable},
        {QVariant(), "20-01-01", Bar::DateUnreadable},
    };
    for (const auto& d : dates) {
        SCOPED_TRACE((d.disable.isNull() ? QString("Null") : d.disable.toString()).toStdString() + " / " +
                     (d.enable.isNull() ? QString("Null") : d.enable.toString()).toStdString());
        exec("UPDATE Employee SET DisableDate = ?, EnableDate = ? WHERE ID = ?", {d.disable, d.enable, kCard});
        QFile::remove(kva::errorLogFile());
        boxes.clear();
        uploadAll();
        const bool opens = d.bar == Bar::None;
        EXPECT_EQ(swipes(kCard), opens ? "OO" : "RR");
        for (const char* door : {"front", "lift"}) {
            const auto held = sim->state(door).persons;
            EXPECT_EQ(held.count(kCard), opens ? 1u : 0u) << door;
            if (opens && type() == 9 && *d.held) {
                EXPECT_EQ(held.at(kCard).number, d.held) << door;
            }
        }
        for (const char* door : {"001", "002"}) {
            EXPECT_EQ(online(door), opens) << door;
            QString err;
            EXPECT_EQ(cr::barAt(kva::db::connection(), kCard, door, &err, today), d.bar) << door;
        }
        // The end box says why the controllers were sent the card's
        // deletion; for a date that names no day, the card and the text,
        // which the error log names too.
        const QString why =
            d.bar == Bar::DateUnreadable
                ? cr::unreadableDatesText(kCard, gm::Module1::CardDate::read(d.enable), gm::Module1::CardDate::read(d.disable))
                : cr::barText(d.bar);
        if (!opens) {
            EXPECT_EQ(boxesWith(cr::cardRightsWord(cr::kWordSentRefused).arg(why + ": 2")), 1)
                << boxes.join(" | ").toStdString();
        }
        QFile log(kva::errorLogFile());
        const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        EXPECT_EQ(logged.contains(cr::cardRightsWord(cr::kWordDateNamesNoDay).section("%1", 0, 0) + kCard),
                  d.bar == Bar::DateUnreadable);
        if (d.bar == Bar::DateUnreadable) {
            EXPECT_TRUE(logged.contains(why)) << logged.toStdString();
        }
        // A card barred for its dates has nothing left owed once deleted;
        // given dates that admit it again, the next row's upload brings it back.
        EXPECT_TRUE(owed().isEmpty());
    }
}

// A card barred by its dates (past, naming no day, not yet come), uploaded
// while the lift is silent and the retry declined: its deletion there is
// owed until the lift confirms it, whatever road sent it; "Send Owed Card
// Deletions" sends it once the lift answers, and the lift refuses the card.
TEST_P(UploadBringsBackTest, ABarredCardsDeletionThatDidNotArriveIsOwedUntilConfirmed) {
    const QDate today = site.clock().now().date();
    const struct {
        const char* what;
        QVariant disable, enable;
    } bars[] = {
        {"a disable date three days ago", today.addDays(-3).toString("yyyy-MM-dd"), QVariant()},
        {"a disable date that names no day", "soon", QVariant()},
        {"an enable date tomorrow", "2030-12-31 00:00:00", today.addDays(1).toString("yyyy-MM-dd")},
    };
    const struct {
        const char* what;
        std::function<void()> upload;
    } roads[] = {{"every person uploaded", [&] { uploadAll(); }}, {"the person's own upload", [&] { ownUpload(); }}};
    for (const auto& road : roads) {
        for (const auto& bar : bars) {
            // Every bar on one road; the other road with one of them.
            if (&road != &roads[0] && &bar != &bars[0]) continue;
            SCOPED_TRACE(std::string(road.what) + ", " + bar.what);
            freshPerson();
            exec("UPDATE Employee SET DisableDate = ?, EnableDate = ? WHERE ID = ?", {bar.disable, bar.enable, kCard});
            sim->setFaults("lift", {.silent = true});
            int retries = 0;
            onRetry = [&] {
                ++retries;
                return int(kva::vbCancel);
            };
            road.upload();
            EXPECT_EQ(retries, 1);
            EXPECT_EQ(swipes(kCard), "RO");
            EXPECT_EQ(owed(), QStringList{QString(kCard) + "|002"});
            sim->setFaults("lift", {});
            sendOwedFromTheEmployeeWindow();
            EXPECT_EQ(swipes(kCard), "RR");
            EXPECT_TRUE(owed().isEmpty());
            onRetry = {};
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, UploadBringsBackTest, testing::Values(5, 9),
                         [](const testing::TestParamInfo<int>& i) { return "Type" + std::to_string(i.param); });

// The free-access upload of a reader, from its node in the controller tree:
// a reader stored at no position 0-3 gets one red row naming it and nothing
// is sent; a reader at position 1 gets its eight periods.
TEST_F(CommandWindowTest, AReaderAtNoPositionGetsNoFreeAccessZone) {
    startSim({{.name = "multi", .line = "net", .address = "01", .readerType = 10, .cardDigits = 8}});
    openConsole(3);
    addDoor("001", "01", 10, "127.0.0.1");
    QVariantList zone{"1"};
    for (int i = 0; i < 8; ++i) zone << "08001700";
    for (int i = 0; i < 8; ++i) zone << "1111100";
    exec("INSERT INTO TimeZone (TimeZone, time1, time2, time3, time4, time5, time6, time7, time8, week1, week2, "
         "week3, week4, week5, week6, week7, week8) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         zone);
    exec("INSERT INTO Reader (DoorNo, RdsNo, Address, Description, FreeAccessTZ) VALUES "
         "('001', '0001', '-1', 'Loading bay', '1'), ('001', '0002', '1', 'Side', '1')");
    auto upload = [&](int reader) {
        QList<gm::LogRow> rows;
        bool treeUp = false;
        whenUp("frmCtr", [&](QDialog* d) {
            auto* tree = static_cast<gm::site::frmCtr*>(d);
            QTreeWidgetItem* door = tree->doorNode("001");
            for (int i = 0; i < door->childCount(); ++i)
                if (door->child(i)->text(0) == (reader == 1 ? "Loading bay" : "Side"))
                    tree->TreeView1_NodeClick(door->child(i));
            whenView(jobDone, [&](frmView& v) {
                rows = v.log()->entries();
                v.close();
            });
            tree->item("mnuFreeAccessTZbyReader")->trigger();
            d->reject();
        }, &treeUp);
        main->menuItem("mnuCtr")->trigger();
        EXPECT_TRUE(treeUp);
        return rows;
    };

    QList<gm::LogRow> refused;
    for (const gm::LogRow& r : upload(1))
        if (r.event.startsWith(w(1523))) refused << r;
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].failed);
    EXPECT_EQ(refused[0].event, w(1523) + ":Loading bay");
    EXPECT_EQ(refused[0].result,
              gm::ViewJobs::calendarWord(gm::ViewJobs::kWordReaderPosition).arg("0001", "Loading bay", "-1"));
    EXPECT_TRUE(sim->state("multi").calendar.zones.empty());

    const QList<gm::LogRow> sent = upload(2);
    EXPECT_GE(sent.size(), 8);
    for (const gm::LogRow& r : sent) EXPECT_FALSE(r.failed) << r.event.toStdString() << " " << r.result.toStdString();
    const auto zones = sim->state("multi").calendar.zones;
    EXPECT_EQ(zones.size(), 8u);
    EXPECT_EQ(zones.count("61"), 1u);
}

// The hint row about unanswered steps follows a step that got no reply, and
// only such a step; a job whose steps were all answered has none.
TEST_F(CommandWindowTest, TheNoReplyHintFollowsOnlyAnUnansweredStep) {
    startSim({{.name = "net9", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8}});
    openConsole(3);
    addDoor("001", "01", 9, "127.0.0.1");
    QStringList events;
    for (const gm::LogRow& r : run("Time", "001")) {
        EXPECT_FALSE(r.failed);
        events << r.event;
    }
    EXPECT_EQ(events.size(), 2);
    EXPECT_FALSE(events.contains(w(1366)));

    sim->setFaults("net9", {.silent = true});
    const QList<gm::LogRow> rows = run("Time", "001");  // newest first
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].failed);
    EXPECT_EQ(rows[1].event, w(1366));
    EXPECT_FALSE(rows[1].failed);
    EXPECT_TRUE(rows[2].failed);
    EXPECT_EQ(rows[2].result, w(395));
}

// The toolbar's Play fetches once, as the console's toolbar always did; the
// status bar says that continuous polling is off and where it is turned on.
// A swipe the controller refused shows in red with its word in the live
// panel, the stored row and the inquiry.
TEST_F(CommandWindowTest, PlayFetchesOnceAndARefusedSwipeShowsRed) {
    startSim({{.name = "net9", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8}});
    openConsole(3);
    addDoor("001", "01", 9, "127.0.0.1");
    const QString pollingOff = gm::frmMain::pollingOffText();
    EXPECT_EQ(main->panelText(1), pollingOff);

    ASSERT_TRUE(sim->swipeCard("net9", "00099999"));  // a card the controller does not hold
    main->toolButton("start")->trigger();
    ASSERT_TRUE(link->waitIdle(kva::test::longEnough()));
    QApplication::processEvents();
    EXPECT_EQ(main->txtStatus->text(), w(476));
    EXPECT_EQ(main->txtStatus->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(kva::db::scalar(kva::db::connection(), "SELECT Status FROM Access WHERE ID = '00099999'").toString(),
              w(476));
    EXPECT_EQ(main->panelText(1), pollingOff);  // the pass is over; polling stays off
    EXPECT_EQ(sim->state("net9").readPointer, 1);

    bool shown = false;
    QColor statusColour;
    QString statusText;
    whenUp("frmShowData", [&](QDialog* d) {
        auto* grid = static_cast<gm::frmShowData*>(d)->MSHFlexGrid1;
        for (int c = 1; c < grid->Cols(); ++c) {
            if (grid->TextMatrix(1, c) != w(476)) continue;
            statusText = grid->TextMatrix(1, c);
            statusColour = grid->model()->index(0, c - 1).data(Qt::ForegroundRole).value<QColor>();
        }
        d->reject();
    }, &shown);
    main->menuItem("mnuInquiryAll")->trigger();
    kva::test::waitUntil([&] { return shown; });
    ASSERT_TRUE(shown);
    EXPECT_EQ(statusText, w(476));
    EXPECT_EQ(statusColour, QColor(Qt::red));

    // Polling turned on: the status bar has nothing to say.
    settings.change("AutoRev", "True");
    EXPECT_EQ(main->panelText(1), QString());
}

} // namespace
