#include "gatemind/core/upgrade.h"

#include "common/cipher.h"
#include "common/schema.h"
#include "common/siteupgrade.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/words.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/settings.h"

#include <QSqlQuery>

namespace gm {
namespace {

namespace db = kva::db;
using kva::schema::Upgrader;
using kva::schema::varchar;

QString seed(const char* key, const char* def) { return kva::GetSetting(kSeedApp, kSeedSection, key, def); }

// The words of Language.txt go into Lang when it is empty; the older name of
// the table stands in when Lang could not be made.
void fillLang(Upgrader& u) {
    QSqlDatabase& d = u.db();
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
    if (!kva::schema::ensureFirstAccount(u, mainError)) return false;

    // 2. The plain login accounts, holding the password's salted digest.
    u.createTable("PatchSlide", "PatchSlide",
                  {{"ShiltAlias", varchar(50)}, {"ShiftFlex", varchar(50)}, {"ShiftLevel", varchar(50)}});
    if (db::tableExists(d, "PatchSlide")) {
        const QVariant n = db::scalar(d, "SELECT COUNT(*) FROM PatchSlide");
        if (n.isValid() && n.toLongLong() == 0)
            u.exec("PatchSlide row", "INSERT INTO PatchSlide (ShiltAlias, ShiftFlex, ShiftLevel) VALUES (?, ?, ?)",
                   {seed("PatchUser", "corvane"), kva::Hash(seed("PatchPassword", "wumbat")), QString("admin")});
    }

    // 3 - 34: the tables and columns both programs rely on.
    kva::schema::upgradeTables(u);
    fillLang(u);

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
    kva::schema::createOnTimeRev(u);
    kva::schema::createDoorConnect(u);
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
    {
        QString err;
        if (!kva::schema::addAccessInOut(d, nullptr, &err)) fail("Access.in_out", err);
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
