// kva-demo-site: makes the site folder and settings folder named by KVA_HOME
// and XDG_CONFIG_HOME into a small demo site whose doors point at the
// controllers of scripts/demo.sh's simulator, with continuous polling on.
//
//   kva-demo-site tcp      the console talks TCP: doors 001 and 002 are polled
//   kva-demo-site serial   the console talks to the serial line: doors 003 and 004
//
// Then it uploads the demo's persons and their group's rights to the polled
// doors, as Personal Setting's "Auto re-upload personal access map" does, so
// the simulator's controllers know the cards and the first swipes show with
// names rather than as "Card Error". The simulator must be running, and
// KVA_CTL_PORT / KVA_COM1 must point at it as they will for the console.
#include "common/schema.h"
#include "gatemind/commands/personupload.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksettings.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

struct DemoDoor {
    const char* doorNo;
    const char* description;
    const char* address;
    const char* ip;  // empty: on the serial line
    int readerType;
    int cardDigits;
};

// The simulator's controllers (scripts/demo.sh writes the same ones).
// The simulator answers at once; each person upload waits this long for it
// instead of the console's default three seconds.
constexpr int kUploadWaitMs = 300;

const DemoDoor kDoors[] = {
    {"001", "Front door", "01", "127.0.0.2", 9, 8},   // newer: pointer memory, TCP
    {"002", "Loading bay", "01", "127.0.0.3", 5, 6},  // older: record by record, TCP
    {"003", "Office", "01", "", 8, 8},                 // newer, serial line
    {"004", "Workshop", "02", "", 2, 6},               // older, serial line
};

const struct {
    const char* id;
    const char* name;
    const char* empId;
    const char* department;
} kPeople[] = {
    {"00012345", "Lin Mei", "E0012", "Sales"},   {"00054321", "Chen Wei", "E0031", "Stores"},
    {"00077777", "Sara Holm", "E0044", "Lab"},   {"00123456", "Tom Berg", "E0051", "Stores"},
    {"00234567", "Ana Ruiz", "E0060", "Office"}, {"00088888", "Kim Park", "E0072", "Office"},
    {"00099999", "Ola Dahl", "E0080", "Workshop"}, {"00345678", "Mia Lund", "E0091", "Workshop"},
};

// Says on standard error which upload step failed.
class UploadObserver : public gm::LinkObserver {
public:
    void logRow(const gm::LogRow& row) override {
        if (!row.failed) return;
        ++failed;
        QTextStream(stderr) << "upload: " << row.event << ": " << row.result << "\n";
    }
    void message(const QString& text, int, const QString&) override { QTextStream(stderr) << text << "\n"; }
    std::atomic<int> failed{0};
};

// Every demo person and the demo group's rights into each polled door.
bool uploadPersons(bool tcp, QString* error) {
    gm::ConsoleSettings& settings = gm::consoleSettings();
    settings.load();
    UploadObserver observer;
    gm::Link link(&observer);
    gm::applyLinkSettings(link, settings);
    QList<gm::Controller> controllers;
    for (const DemoDoor& d : kDoors)
        if ((QString(d.ip).size() > 0) == tcp)
            controllers.push_back({true, QString::fromLatin1(d.description), QString::fromLatin1(d.doorNo),
                                   QString::fromLatin1(d.ip), d.readerType});
    const gm::ViewJobs::PersonEnv env = gm::ViewJobs::PersonEnv::fromSettings();
    bool reached = true;
    link.submit(QStringLiteral("demo-upload"), [&](gm::JobContext& ctx) {
        reached = tcp ? gm::Module1::ConnectNow(ctx) : gm::Module1::OpenPort(ctx, 1);
        if (reached) gm::ViewJobs::EncodeEveryone(ctx, controllers, env);
    });
    if (!link.waitIdle(120000)) {
        *error = QStringLiteral("the upload did not end within two minutes");
        return false;
    }
    if (!reached) {
        *error = QStringLiteral("the controllers could not be reached");
        return false;
    }
    if (observer.failed > 0) {
        *error = QStringLiteral("%1 upload steps failed").arg(observer.failed.load());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tcp");
    if (mode != "tcp" && mode != "serial") {
        err << "usage: kva-demo-site [tcp|serial]\n";
        return 2;
    }
    // The site folder is made as the console makes one, its owner's only, so
    // the console's first start finds nothing to warn about.
    if (!kva::makePrivateFolder(kva::siteFolder())) {
        err << "cannot make the demo site folder " << kva::siteFolder() << "\n";
        return 1;
    }
    QString e;
    if (!kva::schema::ensureSiteDatabase(&e) || !gm::UpgradeAtLogin(&e)) {
        err << "cannot prepare the demo database " << kva::db::databasePath() << ": " << e << "\n";
        return 1;
    }
    gm::Module1::UpgradeDb(&e);
    QSqlDatabase db = kva::db::connection();
    // The uploads keep their retry list in the table a login makes.
    if (!kva::schema::ensureLoginTables(db, &e)) {
        err << "cannot prepare the demo database " << kva::db::databasePath() << ": " << e << "\n";
        return 1;
    }
    kva::db::Transaction tx(db);
    bool ok = kva::db::exec(db, "DELETE FROM Door", {}, &e) && kva::db::exec(db, "DELETE FROM IPAddress", {}, &e) &&
              kva::db::exec(db, "DELETE FROM TGSetting", {}, &e) && kva::db::exec(db, "DELETE FROM Encode", {}, &e) &&
              kva::db::exec(db, "DELETE FROM TimeGroup WHERE TGNo = '1'", {}, &e) &&
              kva::db::exec(db, "INSERT INTO TimeGroup (TGNo, Description) VALUES ('1', 'Demo staff')", {}, &e);
    for (const DemoDoor& d : kDoors) {
        const bool tcp = QString(d.ip).size() > 0;
        const int polled = (tcp == (mode == "tcp")) ? 1 : 0;
        ok = ok && kva::db::exec(db,
                                 "INSERT INTO Door (DoorNo, Description, Address, IPphone, ReaderType, CardDigits,"
                                 " Polling, AnT, MultiController, Holiday, IsElevator, UploadTimeOut) VALUES (?, ?, ?,"
                                 " ?, ?, ?, ?, 0, 0, '00', 0, ?)",
                                 {d.doorNo, d.description, d.address, d.ip, d.readerType, d.cardDigits, polled,
                                  kUploadWaitMs},
                                 &e);
        // The demo group passes every door at any time.
        ok = ok && kva::db::exec(db,
                                 "INSERT INTO TGSetting (TGNo, DoorNo, ZZ, Legal, Limits) VALUES ('1', ?, '00', 1, 1)",
                                 {d.doorNo}, &e);
        if (tcp)
            ok = ok && kva::db::exec(db, "INSERT INTO IPAddress (IPAddress, Description) VALUES (?, ?)",
                                     {d.ip, d.description}, &e);
    }
    for (const auto& p : kPeople) {
        ok = ok && kva::db::exec(db, "DELETE FROM Employee WHERE ID = ?", {p.id}, &e) &&
             kva::db::exec(db, "INSERT INTO Employee (ID, Name, EmpID, Department, Password) VALUES (?, ?, ?, ?, '0000')",
                           {p.id, p.name, p.empId, p.department}, &e) &&
             kva::db::exec(db, "INSERT INTO Encode (ID, TGNo) VALUES (?, '1')", {p.id}, &e);
    }
    if (!ok || !tx.commit()) {
        err << "cannot write the demo site: " << e << "\n";
        return 1;
    }

    // The console's settings: the link, continuous polling, no scheduled clock adjustment.
    const char* app_ = "DI-Roriz";
    kva::SaveSetting(app_, "Startup", "UseMode", mode == "tcp" ? "3" : "1");
    kva::SaveSetting(app_, "Startup", "iPort", "1");
    kva::SaveSetting(app_, "Startup", "ComInteface", "232");
    kva::SaveSetting(app_, "Startup", "AutoRev", "True");
    kva::SaveSetting(app_, "Startup", "AutoAdjustTime", "0");
    kva::SaveSetting(app_, "Startup", "Online", "False");
    kva::SaveSetting("Tavrik", "Startup", "MSC", "9600");
    QTextStream(stdout) << "demo site ready in " << kva::siteFolder() << " (" << mode << ")\n";
    QTextStream(stdout).flush();
    if (!uploadPersons(mode == "tcp", &e)) {
        err << "the demo persons were not uploaded (" << e << "); swipes show as \"Card Error\" until Personal"
            << " Setting's upload sends them\n";
        return 3;
    }
    QTextStream(stdout) << "demo persons uploaded to the controllers\n";
    return 0;
}
