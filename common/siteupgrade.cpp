/*
 * Brings a site database up to the layout the program expects, by probing for tables, columns and
 * rows and adding what is absent. upgradeSite runs the whole sequence on one Upgrader, which
 * carries the connection, the place name for the log and the changed and failed flags. The account
 * step comes first and is the one that can stop the run; later failures are logged and the run
 * goes on. Work that must not be left half done shares a transaction, because the next run's probe
 * would take it as finished.
 */
#include "common/siteupgrade.h"

#include "common/clsaccu.h"
#include "common/schema.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/settings.h"

#include <QSet>
#include <QSqlQuery>
#include <utility>

namespace kva::schema {
namespace {

using Col = Upgrader::Col;

const QString kIntType = kInt;
const QString kDateType = kDate;

QString charType(int width) { return QString("CHAR(%1) COLLATE NOCASE").arg(width); }

QString seed(const char* key, const char* def) { return GetSetting(kSeedApp, kSeedSection, key, def); }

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
    // Null is skipped because toLongLong() would turn it into 0. A number stored twice still
    // counts once as present.
    QSet<qint64> have;
    while (q.next())
        if (!q.value(0).isNull()) have.insert(q.value(0).toLongLong());
    q.finish();
    QList<int> missing;
    for (int i = 1; i <= 96; ++i)
        if (!have.contains(i)) missing << i;
    // A complete table opens no transaction. With 1 to 90 stored, missing holds 91 to 96 and six
    // rows are inserted.
    if (missing.isEmpty()) return;
    db::Transaction tx(d);
    if (tx.busy()) {
        u.logError("RelayDefine rows", tx.error());
        return;
    }
    // The missing rows go in together: the first failed insert, already logged by exec, leaves
    // before the commit.
    for (int i : missing)
        if (!u.exec("RelayDefine rows", "INSERT INTO RelayDefine (RelayID, RelayName) VALUES (?, ?)", {i, QString("")}))
            return;
    if (tx.ok() && !tx.commit()) u.logError("RelayDefine rows", "commit failed: " + tx.error());
}

} // namespace

Upgrader::Upgrader(QSqlDatabase d, QString place) : db_(std::move(d)), place_(std::move(place)) {}

bool Upgrader::exec(const QString& step, const QString& sql, const QVariantList& values) {
    QString err;
    if (db::exec(db_, sql, values, &err)) return true;
    logError(step, err);
    return false;
}

void Upgrader::logError(const QString& step, const QString& text) {
    // The qualified name is needed: plain logError would find this member and call itself without
    // end.
    kva::logError(place_ + " / " + step, text);
    failed_ = true;
}

void Upgrader::addColumns(const QString& step, const QString& table, const std::vector<Col>& cols) {
    for (const Col& c : cols) {
        // Each column is probed by itself, so a step that stopped halfway goes on with the columns
        // still absent.
        if (db::columnExists(db_, table, c.name)) continue;
        // Names cannot be bound as values, so they are quoted. The type goes in as it stands and
        // must be valid SQL from the caller.
        if (exec(step, "ALTER TABLE " + db::quoteIdent(table) + " ADD COLUMN " + db::quoteIdent(c.name) + " " + c.type))
            changed_ = true;
    }
}

void Upgrader::addColumnAndFill(const QString& step, const QString& table, const Col& col, const QString& fillSql,
                                const QVariantList& fillValues) {
    // The fill belongs to the run that adds the column, so values edited since then are not
    // overwritten.
    if (db::columnExists(db_, table, col.name)) return;
    // If the column were kept without its fill, the probe above would skip the step in later runs
    // and the old rows would stay unfilled.
    db::Transaction tx(db_);
    if (tx.busy()) {
        logError(step, tx.error());
        return;
    }
    if (!exec(step, "ALTER TABLE " + db::quoteIdent(table) + " ADD COLUMN " + db::quoteIdent(col.name) + " " +
                        col.type))
        return;
    if (!exec(step, fillSql, fillValues)) return;
    if (tx.ok() && !tx.commit()) {
        logError(step, "commit failed: " + tx.error());
        return;
    }
    changed_ = true;
}

void Upgrader::createTable(const QString& step, const QString& table, const std::vector<Col>& cols,
                           const QString& uniqueIndex, const QString& uniqueColumn) {
    // A table that exists is left as it is, whatever its columns or indexes. A column put into a
    // caller's list later does not reach such a site and needs an addColumns step as well, as
    // Pincode8 of DoorKey has.
    if (db::tableExists(db_, table)) return;
    QStringList defs;
    for (const Col& c : cols) defs << db::quoteIdent(c.name) + " " + c.type;
    // Table and index are committed together, since a table without its index would be taken as
    // done next time.
    db::Transaction tx(db_);
    if (tx.busy()) {
        logError(step, tx.error());
        return;
    }
    if (!exec(step, "CREATE TABLE " + db::quoteIdent(table) + " (" + defs.join(", ") + ")")) return;
    if (!uniqueIndex.isEmpty() &&
        !exec(step, "CREATE UNIQUE INDEX " + db::quoteIdent(uniqueIndex) + " ON " + db::quoteIdent(table) + " (" +
                        db::quoteIdent(uniqueColumn) + ")"))
        return;
    if (tx.ok() && !tx.commit()) {
        logError(step, "commit failed: " + tx.error());
        return;
    }
    changed_ = true;
}

bool ensureFirstAccount(Upgrader& u, QString* mainError) {
    QSqlDatabase& d = u.db();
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
    // The seed settings are read only for an empty table. A failure to create the account is
    // logged but the result stays true, so the other steps still run.
    if (users == 0) {
        clsAccu accu(d);
        if (!accu.NewUser(seed("FirstUser", "corvane"), seed("FirstPassword", "wumbat"), kAllRights))
            u.logError("first account", "the first account could not be created");
    }
    return true;
}

void createOnTimeRev(Upgrader& u) {
    u.createTable("OnTimeRev", "OnTimeRev",
                  {{"ScheduleNo", kIntType}, {"starttime", varchar(4)}, {"endtime", varchar(4)}});
}

void createDoorConnect(Upgrader& u) {
    u.createTable("DoorConnect", "DoorConnect",
                  {{"DoorNo", varchar(3) + " NOT NULL"}, {"DoorName", varchar(50)}, {"State", kIntType},
                   {"StartTime", kDateType}},
                  "DoorNoKey", "DoorNo");
}

// The order matters in places: the fill of User.AccessItem2 reads AccessItem, so that column must
// be there first, and DoorKey must be created before Pincode8 is added to it.
void upgradeTables(Upgrader& u) {
    u.addColumns("Door.MultiController", "Door", {{"MultiController", kIntType}});
    u.addColumns("Door.Polling", "Door", {{"Polling", kIntType}});

    // Menu rights of the older layout: existing accounts get them all.
    u.addColumnAndFill("User.AccessItem", "User", {"AccessItem", varchar(25) + " DEFAULT '" + QString(25, '0') + "'"},
                       "UPDATE \"User\" SET AccessItem = ?", {QString(25, '1')});
    // The 27-position rights string: each account keeps its own rights
    // and gets the two newer positions.
    u.addColumnAndFill("User.AccessItem2", "User",
                       {"AccessItem2", varchar(100) + " DEFAULT '" + QString(27, '1') + "'"},
                       "UPDATE \"User\" SET AccessItem2 = COALESCE(AccessItem, '') || ?", {QString("111")});

    u.createTable("SwitchCard", "SwitchCard", {{"ttime", varchar(4)}, {"CardMode", varchar(50)}});
    u.addColumns("Employee dates", "Employee",
                 {{"Startdate", kDateType}, {"EnableDate", kDateType}, {"DisableDate", kDateType}});
    u.addColumns("Door.AnT", "Door", {{"AnT", kIntType}});
    u.addColumns("Access.AnT", "Access", {{"AnT", kIntType}});
    u.addColumns("Door.cardTZ", "Door", {{"cardTZ", charType(50)}});
    u.addColumns("Door.UploadTimeOut", "Door", {{"UploadTimeOut", kIntType}});
    u.addColumns("Door.RevTimeOut", "Door", {{"RevTimeOut", kIntType}});
    u.addColumns("Door.ShowName", "Door", {{"ShowName", kIntType}});
    u.addColumns("Door.ReaderType", "Door", {{"ReaderType", kIntType}, {"CardDigits", kIntType}});
    u.addColumns("Employee.ClassID", "Employee", {{"ClassID", varchar(50)}});
    u.createTable("Lang", "Lang", {{"LagNo", varchar(50)}, {"LagWord", varchar(200)}});
    u.addColumns("Door.ValidityDate", "Door", {{"ValidityDate", kIntType}});
    u.addColumns("Door.Ruzividu", "Door", {{"Ruzividu", varchar(50)}});
    u.addColumns("Door.alarmTZ", "Door", {{"alarmTZ", varchar(50)}});
    u.addColumns("Door.FreeAccessTZ", "Door", {{"FreeAccessTZ", varchar(50)}});
    createOnTimeRev(u);
    u.createTable("AlarmTZ", "AlarmTZ",
                  {{"TZno", varchar(50) + " NOT NULL"},
                   {"tzData1", varchar(150)},
                   {"tzData2", varchar(150)},
                   {"Duration", kIntType}},
                  "AlarmTZKey", "TZno");
    createDoorConnect(u);
    u.addColumns("Door.8700", "Door", {{"8700", kIntType}});
    u.addColumns("TGSetting.AntiMode", "TGSetting", {{"AntiMode", kIntType}});
    {
        std::vector<Col> cols{{"DoorNo", varchar(3) + " NOT NULL"}};
        for (int i = 1; i <= 7; ++i) cols.push_back({QString("Pincode%1").arg(i), varchar(4)});
        u.createTable("DoorKey", "DoorKey", cols, "DooNoNoKey", "DoorNo");
    }
    // Kept out of the list above so that a DoorKey table already holding seven codes gets the
    // eighth; a table created just now gets it here too.
    u.addColumns("DoorKey.Pincode8", "DoorKey", {{"Pincode8", varchar(4)}});
    // RelayDefine.RelayID is NOT NULL and the widths of Elevator.Access and
    // Elevator.UploadCode are set where those base tables are created; what
    // is left is the key and the 96 relay rows.
    ensureRelayRows(u);
    u.addColumns("TGSetting.D1", "TGSetting", {{"D1", kIntType}, {"D2", kIntType}, {"D3", kIntType}, {"D4", kIntType}});
    u.addColumns("Reader.FreeAccess", "Reader", {{"FreeAccess", kIntType}});
    u.addColumns("Reader.FreeAccessTZ", "Reader", {{"FreeAccessTZ", varchar(50)}});
    u.addColumns("Door.Safety", "Door", {{"Safety", kIntType}});
    u.addColumns("Door.TrialError", "Door", {{"TrialError", varchar(50)}});
}

bool addAccessInOut(const QSqlDatabase& d, bool* added, QString* error) {
    if (added) *added = false;
    if (db::columnExists(d, "Access", "in_out")) return true;
    // Only a connection is at hand here, so this goes through db::exec and not Upgrader::exec:
    // nothing is logged, and the caller must report the text in error.
    if (!db::exec(d, "ALTER TABLE \"Access\" ADD COLUMN \"in_out\" " + charType(50), {}, error)) return false;
    if (added) *added = true;
    return true;
}

bool upgradeSite(QSqlDatabase d, const QString& place, bool* changed, QString* mainError) {
    if (changed) *changed = false;
    Upgrader u(std::move(d), place);
    if (!ensureFirstAccount(u, mainError)) return false;
    bool inOut = false;
    QString err;
    if (!addAccessInOut(u.db(), &inOut, &err)) u.logError("Access.in_out", err);
    upgradeTables(u);
    // addAccessInOut does not set the Upgrader's flag, so its result is joined in here. A new
    // first account or new relay rows alone do not count as a change.
    const bool any = inOut || u.changed();
    if (any) db::schemaChanged();
    if (changed) *changed = any;
    // True even when later steps failed; those show in the log, not in the result.
    return true;
}

} // namespace kva::schema
