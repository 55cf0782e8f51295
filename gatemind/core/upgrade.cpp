#include "gatemind/core/upgrade.h"

#include "common/cipher.h"
#include "common/clsaccu.h"
#include "common/schema.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/words.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/settings.h"

#include <QSet>
#include <QSqlQuery>
#include <utility>
#include <vector>

namespace gm {
namespace {

namespace db = kva::db;
using kva::schema::varchar;

const QString kInt = kva::schema::kInt;
const QString kDate = kva::schema::kDate;

QString charType(int width) { return QString("CHAR(%1) COLLATE NOCASE").arg(width); }

struct Col {
    QString name;
    QString type;
};

// One run of the upgrade on one connection. Every statement is fixed DDL or
// carries its values bound.
class Upgrader {
public:
    explicit Upgrader(QSqlDatabase d, QString place) : db_(std::move(d)), place_(std::move(place)) {}

    bool changed() const { return changed_; }

    bool exec(const QString& step, const QString& sql, const QVariantList& values = {}) {
        QString err;
        if (db::exec(db_, sql, values, &err)) return true;
        logError(step, err);
        return false;
    }

    void logError(const QString& step, const QString& text) {
        kva::logError(place_ + " / " + step, text);
        failed_ = true;
    }

    // Adds each column that the table lacks, one statement each.
    void addColumns(const QString& step, const QString& table, const std::vector<Col>& cols) {
        for (const Col& c : cols) {
            if (db::columnExists(db_, table, c.name)) continue;
            if (exec(step, "ALTER TABLE " + db::quoteIdent(table) + " ADD COLUMN " + db::quoteIdent(c.name) + " " +
                               c.type))
                changed_ = true;
        }
    }

    // Adds one column and fills it for the rows already there, both or neither.
    void addColumnAndFill(const QString& step, const QString& table, const Col& col, const QString& fillSql,
                          const QVariantList& fillValues) {
        if (db::columnExists(db_, table, col.name)) return;
        db::Transaction tx(db_);
        if (!exec(step, "ALTER TABLE " + db::quoteIdent(table) + " ADD COLUMN " + db::quoteIdent(col.name) + " " +
                            col.type))
            return;
        if (!exec(step, fillSql, fillValues)) return;
        if (tx.ok() && !tx.commit()) {
            logError(step, "commit failed");
            return;
        }
        changed_ = true;
    }

    // Creates a missing table, with its unique key index when it has one
    // (the key column then refuses Null, as the index always did).
    void createTable(const QString& step, const QString& table, const std::vector<Col>& cols,
                     const QString& uniqueIndex = {}, const QString& uniqueColumn = {}) {
        if (db::tableExists(db_, table)) return;
        QStringList defs;
        for (const Col& c : cols) defs << db::quoteIdent(c.name) + " " + c.type;
        db::Transaction tx(db_);
        if (!exec(step, "CREATE TABLE " + db::quoteIdent(table) + " (" + defs.join(", ") + ")")) return;
        if (!uniqueIndex.isEmpty() &&
            !exec(step, "CREATE UNIQUE INDEX " + db::quoteIdent(uniqueIndex) + " ON " + db::quoteIdent(table) + " (" +
                            db::quoteIdent(uniqueColumn) + ")"))
            return;
        if (tx.ok() && !tx.commit()) {
            logError(step, "commit failed");
            return;
        }
        changed_ = true;
    }

    QSqlDatabase& db() { return db_; }
    bool failed() const { return failed_; }

private:
    QSqlDatabase db_;
    QString place_;
    bool changed_ = false;
    bool failed_ = false;
};

QString seed(const char* key, const char* def) { return kva::GetSetting(kSeedApp, kSeedSection, key, def); }

// Relay names 1 to 96 always exist, once each; other rows stay.
void ensureRelayRows(Upgrader& u) {
    QSqlDatabase& d = u.db();
    // The unique key, made every time it is missing (it fails, and is tried
    // again next time, while duplicate or Null relay numbers are stored).
    u.exec("RelayDefine key",
           "CREATE UNIQUE INDEX IF NOT EXISTS \"RelayIDKey\" ON \"RelayDefine\" (\"RelayID\")");
    QSqlQuery q(d);
    QString err;
    if (!db::exec(q, "SELECT RelayID FROM RelayDefine ORDER BY RelayID", {}, &err)) {
        u.logError("RelayDefine rows", err);
        return;
    }
    QSet<qint64> have;
    while (q.next())
        if (!q.value(0).isNull()) have.insert(q.value(0).toLongLong());
    q.finish();
    QList<int> missing;
    for (int i = 1; i <= 96; ++i)
        if (!have.contains(i)) missing << i;
    if (missing.isEmpty()) return;
    db::Transaction tx(d);
    for (int i : missing)
        if (!u.exec("RelayDefine rows", "INSERT INTO RelayDefine (RelayID, RelayName) VALUES (?, ?)", {i, QString("")}))
            return;
    if (tx.ok() && !tx.commit()) u.logError("RelayDefine rows", "commit failed");
}

// The receive windows (read at every tick of the main loop) and the door
// link states (written by every polling pass).
void createOnTimeRev(Upgrader& u) {
    u.createTable("OnTimeRev", "OnTimeRev", {{"ScheduleNo", kInt}, {"starttime", varchar(4)}, {"endtime", varchar(4)}});
}

void createDoorConnect(Upgrader& u) {
    u.createTable("DoorConnect", "DoorConnect",
                  {{"DoorNo", varchar(3) + " NOT NULL"}, {"DoorName", varchar(50)}, {"State", kInt}, {"StartTime", kDate}},
                  "DoorNoKey", "DoorNo");
}

void ensureLang(Upgrader& u) {
    QSqlDatabase& d = u.db();
    u.createTable("Lang", "Lang", {{"LagNo", varchar(50)}, {"LagWord", varchar(200)}});
    // The older name of the table stands in when Lang cannot be made.
    QString table;
    if (db::tableExists(d, "Lang"))
        table = "Lang";
    else if (db::tableExists(d, "Language"))
        table = "Language";
    bool empty = true;
    if (!table.isEmpty()) {
        const QVariant n = db::scalar(d, "SELECT COUNT(*) FROM " + db::quoteIdent(table));
        empty = !n.isValid() || n.toLongLong() == 0;
    }
    if (empty) gm::LoadWord();
}

} // namespace

bool UpgradeAtLogin(QString* mainError) {
    QSqlDatabase d = DataKVA::instance().Connection1();
    Upgrader u(d, "frmLogin.Form_Activate");

    // 1. The first account. Nothing else runs when User cannot be read.
    {
        QSqlQuery q(d);
        QString err;
        if (!db::exec(q, "SELECT COUNT(*) FROM \"User\"", {}, &err) || !q.next()) {
            if (err.isEmpty()) err = "table User cannot be read";
            u.logError("first account", err);
            if (mainError) *mainError = err;
            return false;
        }
        const qint64 users = q.value(0).toLongLong();
        q.finish();
        if (users == 0) {
            kva::clsAccu accu(d);
            if (!accu.NewUser(seed("FirstUser", "corvane"), seed("FirstPassword", "wumbat"), kva::kAllRights))
                u.logError("first account", "the first account could not be created");
        }
    }

    // 2. The plain login accounts, holding the password's salted digest.
    u.createTable("PatchSlide", "PatchSlide",
                  {{"ShiltAlias", varchar(50)}, {"ShiftFlex", varchar(50)}, {"ShiftLevel", varchar(50)}});
    if (db::tableExists(d, "PatchSlide")) {
        const QVariant n = db::scalar(d, "SELECT COUNT(*) FROM PatchSlide");
        if (n.isValid() && n.toLongLong() == 0)
            u.exec("PatchSlide row", "INSERT INTO PatchSlide (ShiltAlias, ShiftFlex, ShiftLevel) VALUES (?, ?, ?)",
                   {seed("PatchUser", "corvane"), kva::Hash(seed("PatchPassword", "wumbat")), QString("admin")});
    }

    // 3, 4.
    u.addColumns("Door.MultiController", "Door", {{"MultiController", kInt}});
    u.addColumns("Door.Polling", "Door", {{"Polling", kInt}});

    // 5. Menu rights of the older layout: existing accounts get them all.
    u.addColumnAndFill("User.AccessItem", "User", {"AccessItem", varchar(25) + " DEFAULT '" + QString(25, '0') + "'"},
                       "UPDATE \"User\" SET AccessItem = ?", {QString(25, '1')});
    // 6. The 27-position rights string: each account keeps its own rights
    // and gets the two newer positions.
    u.addColumnAndFill("User.AccessItem2", "User",
                       {"AccessItem2", varchar(100) + " DEFAULT '" + QString(27, '1') + "'"},
                       "UPDATE \"User\" SET AccessItem2 = COALESCE(AccessItem, '') || ?", {QString("111")});

    // 7.
    u.createTable("SwitchCard", "SwitchCard", {{"ttime", varchar(4)}, {"CardMode", varchar(50)}});
    // 8.
    u.addColumns("Employee dates", "Employee", {{"Startdate", kDate}, {"EnableDate", kDate}, {"DisableDate", kDate}});
    // 9 - 16.
    u.addColumns("Door.AnT", "Door", {{"AnT", kInt}});
    u.addColumns("Access.AnT", "Access", {{"AnT", kInt}});
    u.addColumns("Door.cardTZ", "Door", {{"cardTZ", charType(50)}});
    u.addColumns("Door.UploadTimeOut", "Door", {{"UploadTimeOut", kInt}});
    u.addColumns("Door.RevTimeOut", "Door", {{"RevTimeOut", kInt}});
    u.addColumns("Door.ShowName", "Door", {{"ShowName", kInt}});
    u.addColumns("Door.ReaderType", "Door", {{"ReaderType", kInt}, {"CardDigits", kInt}});
    u.addColumns("Employee.ClassID", "Employee", {{"ClassID", varchar(50)}});
    // 17.
    ensureLang(u);
    // 18 - 21.
    u.addColumns("Door.ValidityDate", "Door", {{"ValidityDate", kInt}});
    u.addColumns("Door.Ruzividu", "Door", {{"Ruzividu", varchar(50)}});
    u.addColumns("Door.alarmTZ", "Door", {{"alarmTZ", varchar(50)}});
    u.addColumns("Door.FreeAccessTZ", "Door", {{"FreeAccessTZ", varchar(50)}});
    // 22 - 24.
    createOnTimeRev(u);
    u.createTable("AlarmTZ", "AlarmTZ",
                  {{"TZno", varchar(50) + " NOT NULL"},
                   {"tzData1", varchar(150)},
                   {"tzData2", varchar(150)},
                   {"Duration", kInt}},
                  "AlarmTZKey", "TZno");
    createDoorConnect(u);
    // 25, 26.
    u.addColumns("Door.8700", "Door", {{"8700", kInt}});
    u.addColumns("TGSetting.AntiMode", "TGSetting", {{"AntiMode", kInt}});
    // 27, 28.
    {
        std::vector<Col> cols{{"DoorNo", varchar(3) + " NOT NULL"}};
        for (int i = 1; i <= 7; ++i) cols.push_back({QString("Pincode%1").arg(i), varchar(4)});
        u.createTable("DoorKey", "DoorKey", cols, "DooNoNoKey", "DoorNo");
    }
    u.addColumns("DoorKey.Pincode8", "DoorKey", {{"Pincode8", varchar(4)}});
    // 29. RelayDefine.RelayID is NOT NULL and the widths of Elevator.Access
    // and Elevator.UploadCode are set where those base tables are created;
    // what is left is the key and the 96 relay rows.
    ensureRelayRows(u);
    // 30 - 34.
    u.addColumns("TGSetting.D1", "TGSetting", {{"D1", kInt}, {"D2", kInt}, {"D3", kInt}, {"D4", kInt}});
    u.addColumns("Reader.FreeAccess", "Reader", {{"FreeAccess", kInt}});
    u.addColumns("Reader.FreeAccessTZ", "Reader", {{"FreeAccessTZ", varchar(50)}});
    u.addColumns("Door.Safety", "Door", {{"Safety", kInt}});
    u.addColumns("Door.TrialError", "Door", {{"TrialError", varchar(50)}});

    // Sets the forms hold open see the new columns, and so do the other
    // threads' connections (the link's opened before the login).
    if (u.changed()) {
        db::schemaChanged();
        DataKVA::instance().requeryOpen();
    }
    return true;
}

bool CreateMainLoopTables(const QSqlDatabase& d) {
    Upgrader u(d, "frmMain.Form_Load");
    createOnTimeRev(u);
    createDoorConnect(u);
    return !u.failed();
}

namespace Module1 {

bool UpgradeDb(QString* error) {
    DataKVA& dk = DataKVA::instance();
    QSqlDatabase d = dk.Connection1();
    QString first;
    auto fail = [&](const QString& step, const QString& text) {
        kva::logError("Module1.UpgradeDb / " + step, text);
        if (first.isEmpty()) first = step + ": " + text;
    };

    // The swipe direction column, looked for by name. Added before the
    // shared sets open, so rsAccess carries it from the start.
    if (!db::columnExists(d, "Access", "in_out")) {
        QString err;
        if (!db::exec(d, "ALTER TABLE \"Access\" ADD COLUMN \"in_out\" " + charType(50), {}, &err))
            fail("Access.in_out", err);
    }

    // The shared sets, opened when closed. Each source is checked now; its
    // rows are read when a form first uses the set (the append-only sets of
    // Access and History never read any), so a large site starts as fast as
    // an empty one.
    const char* const names[] = {"Access",   "AccuEnum",      "CountAdmin",     "Department", "Door",
                                 "Employee", "Encode",        "History",        "Holiday",    "Inquiry",
                                 "IPAddress", "Phone",        "ShowEmpoloyee",  "TGProperty", "TimeGroup",
                                 "TimeZone", "UpdateSetting", "User",           "TGsetting",  "ClassType",
                                 "SelectEmployee", "SearchEmp", "FindHead"};
    for (const char* n : names) {
        DataKVA::Command* c = dk.Commands(n);
        kva::Recordset* rs = c ? c->recordset() : nullptr;
        if (!rs || rs->isOpen()) continue;
        if (!rs->OpenDeferred()) fail(QString("rs") + n, rs->lastError());
    }
    if (error) *error = first;
    return first.isEmpty();
}

} // namespace Module1
} // namespace gm
