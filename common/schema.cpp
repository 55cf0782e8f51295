#include "common/schema.h"

#include "platform/db.h"
#include "common/wordtable.h"
#include "platform/errorlog.h"
#include "platform/sitefolder.h"
#include "platform/spreadsheet.h"
#include "platform/walltime.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <vector>

namespace kva::schema {
namespace {

struct Column {
    QString name;
    QString type;
};

struct Table {
    QString name;
    std::vector<Column> columns;
};

// Keys that must stay unique. Declared NOT NULL as a key always was.
QString textKey() { return QString(kText) + " NOT NULL PRIMARY KEY"; }
// A self-numbering counter (the engine's row number).
QString counter() { return "INTEGER NOT NULL PRIMARY KEY"; }

std::vector<Column> textColumns(std::initializer_list<const char*> names) {
    std::vector<Column> out;
    for (const char* n : names) out.push_back({n, kText});
    return out;
}

void append(std::vector<Column>& to, const std::vector<Column>& more) { to.insert(to.end(), more.begin(), more.end()); }

// Tallyclock's totals of a period, one row per employee: the hours texts
// the statistics write ("1.0" for 58 minutes, "8" for 480), kept as written.
const Table& summaryTable() {
    static const Table t{"Summary",
                         textColumns({"Name", "ID", "wHour", "Empty", "Over", "Late", "LateCounter", "Early",
                                      "EarlyCounter", "Sick", "Personal", "Special", "Marry", "Maternity", "Firm",
                                      "Firm2", "Injured", "Funeral", "Train", "Maternity2", "OverWork", "ForgetCard",
                                      "Deferred1", "Other"})};
    return t;
}

// The base tables, columns in table order. Columns the login-time upgrade
// adds are not here. Access starts with its counter and holds ID, EmpID, Name
// in that order, and Employee has ID second: the comma-text and spreadsheet
// import and export of those tables go by column position.
const std::vector<Table>& baseTables() {
    static const std::vector<Table> tables = [] {
        std::vector<Table> t;
        t.push_back({"Access",
                     {{"serial", counter()},
                      {"ID", kText},
                      {"EmpID", kText},
                      {"Name", kText},
                      {"DoorNo", kText},
                      {"DoorDsc", kText},
                      {"Date", kDate},
                      {"Status", kText},
                      {"CarNo", kText}}});
        t.push_back({"Akind", textColumns({"KindNbr", "KindName", "KindMone", "Siralnum"})});
        t.push_back({"ClassData", textColumns({"CsNum", "CsName", "CsTs", "CsTe", "CsWh", "CsLm", "CsEm", "Cs2d",
                                               "CsAs", "CsAe", "CsBs", "CsBe", "CsCs", "CsCe"})});
        {
            Table ct{"ClassType", textColumns({"ID", "Month"})};
            for (int w = 1; w <= 5; ++w)
                for (int d = 1; d <= 7; ++d) ct.columns.push_back({QString("w%1w%2").arg(w).arg(d), kText});
            ct.columns.push_back({"w6w1", kText});
            ct.columns.push_back({"w6w2", kText});
            t.push_back(ct);
        }
        t.push_back({"Department", textColumns({"Dep"})});
        t.push_back({"Door",
                     {{"DoorNo", textKey()},
                      {"Description", kText},
                      {"Channel", kText},
                      {"Address", kText},
                      {"IPphone", kText},
                      {"Password", kInt},
                      {"ConnectMode", kFlag},
                      {"CompareID", kFlag},
                      {"CompareTG", kFlag},
                      {"IsElevator", kFlag},
                      {"Watch", kText},
                      {"Holiday", kText},
                      {"X", kInt},
                      {"Y", kText},
                      {"DoorOpenSec", kText},
                      {"TimeZone", kText},
                      {"EID", kText}}});
        t.push_back({"Elevator",
                     {{"ID", textKey()}, {"Name", kText}, {"Access", varchar(200)}, {"UploadCode", varchar(50)}}});
        t.push_back({"Employee",
                     {{"EmpID", kText},
                      {"ID", textKey()},
                      {"Name", kText},
                      {"Department", kText},
                      {"Password", kText},
                      {"PhotoPath", kText}}});
        t.push_back({"Encode", textColumns({"ID", "TGNo"})});
        t.push_back({"History", {{"History", kText}, {"Time", kDate}}});
        t.push_back({"Holiday", textColumns({"Holiday"})});
        t.push_back({"IPAddress", textColumns({"IPAddress", "Description"})});
        t.push_back({"Keyin",
                     {{"KeyinEntryNbr", counter()},
                      {"CardNumber", kText},
                      {"LeaveNumber", kText},
                      {"LeaveName", kText},
                      {"ClerkName", kText},
                      {"STime", kText},
                      {"ETime", kText},
                      {"StartDate", kDate},
                      {"EndDate", kDate}}});
        t.push_back({"LoginData", {{"LoginID", kText}, {"LoginDate", kDate}}});
        t.push_back({"Phone", textColumns({"PhoneNo", "Description"})});
        {
            Table p{"Process", textColumns({"ID", "Name", "Dep", "Status"})};
            p.columns.push_back({"ProcDate", kDate});
            append(p.columns, textColumns({"ClassWS", "ClassWE"}));
            p.columns.push_back({"StartTime", kDate});
            p.columns.push_back({"EndTime", kDate});
            p.columns.push_back({"KeyinName", kText});
            for (const char* n : {"wHour", "OverTime", "LateMinute", "TotEmptyTime", "EarlyMinute", "Sick", "Personal",
                                  "Special", "Marry", "Maternity", "Firm", "Firm2", "Injured", "Funeral", "Train",
                                  "Maternity2", "OverWork", "ForgetCard", "Deferred1", "Other", "LateCounter",
                                  "EarlyCounter"})
                p.columns.push_back({n, kNumber});
            t.push_back(p);
        }
        t.push_back({"Reader",
                     {{"DoorNo", kText},
                      {"RdsNo", textKey()},
                      {"Address", kText},
                      {"Description", kText},
                      {"Alarm", kText},
                      {"DoorMonitor", kText},
                      {"TrialErrorTimes", kInt},
                      {"OpenDoorMode", kInt},
                      {"RealBatch", kInt},
                      {"OpenDoorSec", kText},
                      {"SecurityZone", kText},
                      {"funWatch", kText}}});
        t.push_back({"RelayDefine", {{"RelayID", "INTEGER NOT NULL"}, {"RelayName", kText}}});
        t.push_back(summaryTable());
        {
            Table g{"TGSetting", textColumns({"TGNo", "DoorNo", "ZZ", "IPphone"})};
            g.columns.push_back({"Legal", kFlag});
            g.columns.push_back({"Limits", kFlag});
            for (int i = 1; i <= 8; ++i) g.columns.push_back({QString("Time%1").arg(i), kFlag});
            g.columns.push_back({"EID", kText});
            t.push_back(g);
        }
        t.push_back({"TimeGroup", {{"TGNo", textKey()}, {"Description", kText}}});
        {
            Table z{"TimeZone", {{"TimeZone", textKey()}}};
            for (int i = 1; i <= 8; ++i) z.columns.push_back({QString("time%1").arg(i), kText});
            for (int i = 1; i <= 8; ++i) z.columns.push_back({QString("week%1").arg(i), kText});
            t.push_back(z);
        }
        t.push_back({"User", {{"LoginID", textKey()}, {"Password", kText}, {"Rights", kInt}}});
        // Shipped with the empty database; nothing reads it.
        t.push_back({"uploadword", textColumns({"HardWord", "position"})});
        return t;
    }();
    return tables;
}

QString createTableSql(const Table& t) {
    QStringList cols;
    for (const Column& c : t.columns) cols << db::quoteIdent(c.name) + " " + c.type;
    return "CREATE TABLE IF NOT EXISTS " + db::quoteIdent(t.name) + " (" + cols.join(", ") + ")";
}

bool run(QSqlDatabase& d, const QString& sql, QString* error) {
    QString err;
    if (db::exec(d, sql, {}, &err)) return true;
    if (error) *error = err + " [" + sql + "]";
    return false;
}

} // namespace

QString varchar(int width) { return QString("VARCHAR(%1) COLLATE NOCASE").arg(width); }

QStringList baseTableNames() {
    QStringList out;
    for (const Table& t : baseTables()) out << t.name;
    return out;
}

namespace {
// The settlement replaces a day's rows at a time, and the statistics read a
// range of days.
const char* const kProcessDateIndex = "CREATE INDEX IF NOT EXISTS \"Process_ProcDate\" ON \"Process\" (\"ProcDate\")";
// Events are exported by their time and purged in short chunks by it: each
// chunk finds its rows by the index instead of reading the whole log.
const char* const kHistoryTimeIndex = "CREATE INDEX IF NOT EXISTS \"History_Time\" ON \"History\" (\"Time\")";
// A card's group, a group's members and a group's rights at a door are
// looked up one at a time by every person upload and every change of
// rights: without these each look-up reads the whole table.
const char* const kRightsIndexes[] = {
    "CREATE INDEX IF NOT EXISTS \"Encode_ID\" ON \"Encode\" (\"ID\")",
    "CREATE INDEX IF NOT EXISTS \"Encode_TGNo\" ON \"Encode\" (\"TGNo\")",
    "CREATE INDEX IF NOT EXISTS \"TGSetting_TGNo_DoorNo\" ON \"TGSetting\" (\"TGNo\", \"DoorNo\")",
    "CREATE INDEX IF NOT EXISTS \"TGSetting_DoorNo\" ON \"TGSetting\" (\"DoorNo\")",
};
bool ensureRightsIndexes(QSqlDatabase& db, QString* error) {
    for (const char* sql : kRightsIndexes)
        if (!run(db, sql, error)) return false;
    return true;
}
} // namespace

bool createBaseTables(QSqlDatabase db, QString* error) {
    if (!db.isOpen()) {
        if (error) *error = "database is not open";
        return false;
    }
    db::Transaction tx(db);
    if (tx.busy()) {
        if (error) *error = tx.error();
        return false;
    }
    for (const Table& t : baseTables())
        if (!run(db, createTableSql(t), error)) return false;
    if (!ensureAccessIndexes(db, error)) return false;
    if (!ensureEmployeeIndexes(db, error)) return false;
    // Calendars are looked up by their key (twelve rows per employee).
    if (!run(db, "CREATE INDEX IF NOT EXISTS \"ClassType_ID\" ON \"ClassType\" (\"ID\")", error)) return false;
    if (!run(db, kProcessDateIndex, error)) return false;
    if (!run(db, kHistoryTimeIndex, error)) return false;
    if (!ensureRightsIndexes(db, error)) return false;
    if (tx.ok() && !tx.commit()) {
        if (error) *error = tx.error();
        return false;
    }
    return true;
}

bool ensureAccessIndexes(QSqlDatabase db, QString* error) {
    const QStringList indexes[] = {{"Date"}, {"ID"}, {"DoorNo"}, {"ID", "Date"}};
    for (const QStringList& cols : indexes) {
        QStringList quoted;
        for (const QString& c : cols) quoted << db::quoteIdent(c);
        const QString sql = QString("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                .arg(db::quoteIdent("Access_" + cols.join('_')), db::quoteIdent("Access"),
                                     quoted.join(", "));
        if (!run(db, sql, error)) return false;
    }
    return true;
}

QString cardTailSql() {
    return QStringLiteral("substr(\"ID\", length(\"ID\") - %1) COLLATE NOCASE").arg(kCardTail - 1);
}

bool ensureEmployeeIndexes(QSqlDatabase db, QString* error) {
    return run(db, "CREATE INDEX IF NOT EXISTS \"Employee_CardTail\" ON \"Employee\" (" + cardTailSql() + ")", error);
}

bool ensureSiteDatabase(QString* error) {
    QSqlDatabase d = db::connection();
    if (!d.isOpen()) {
        if (error) *error = "cannot open " + db::databasePath() + ": " + d.lastError().text();
        return false;
    }
    if (d.tables(QSql::Tables).isEmpty() && !createBaseTables(d, error)) return false;
    // An older site gains the indexes added since (once; a site of a
    // million swipes takes a second or two). Without them the inquiries are
    // slower, never wrong: a failure is logged and the site opens.
    if (db::tableExists(d, "Access")) {
        QString err;
        if (!ensureAccessIndexes(d, &err)) logError("ensureSiteDatabase / Access indexes", err);
    }
    if (db::tableExists(d, "Employee")) {
        QString err;
        if (!ensureEmployeeIndexes(d, &err)) logError("ensureSiteDatabase / Employee index", err);
    }
    if (db::tableExists(d, "Process")) {
        QString err;
        if (!run(d, kProcessDateIndex, &err)) logError("ensureSiteDatabase / Process index", err);
    }
    if (db::tableExists(d, "History")) {
        QString err;
        if (!run(d, kHistoryTimeIndex, &err)) logError("ensureSiteDatabase / History index", err);
    }
    if (db::tableExists(d, "Encode") && db::tableExists(d, "TGSetting")) {
        QString err;
        if (!ensureRightsIndexes(d, &err)) logError("ensureSiteDatabase / rights indexes", err);
    }
    return ensureOwnTables(d, error);
}

bool noteOpenSiteFolder() {
    const QString folder = siteFolder();
    const int mode = openToOthers(folder);
    if (mode == 0) return false;
    const QString bits = QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0'));
    QString text;
    switch (currentLanguage()) {
    case Language::Traditional:
        text = QString::fromUtf8("其他使用者可以讀取站點資料夾 %1（權限 %2），其中的資料庫存有帳號密碼摘要與門禁密碼。"
                                 "請只讓擁有者使用：chmod 700 \"%1\"");
        break;
    case Language::Simplified:
        text = QString::fromUtf8("其他用户可以读取站点文件夹 %1（权限 %2），其中的数据库存有账号密码摘要与门禁密码。"
                                 "请只让所有者使用：chmod 700 \"%1\"");
        break;
    case Language::English:
        text = QStringLiteral("Other users can read the site folder %1 (mode %2), and its database holds the "
                              "account digests and door PINs. Make it its owner's only: chmod 700 \"%1\"");
        break;
    }
    logError(QStringLiteral("Start-up / site folder"), text.arg(folder, bits));
    return true;
}

bool ensureOwnTables(QSqlDatabase db, QString* error) {
    // Columns added since the table first was: a site from before the older
    // models' record file was marked, before the mark kept the line that
    // ends there, before it counted the lines past it that the download
    // wrote itself, before the answers a controller still owes were kept
    // here, before the mark named the process those lines are of, before
    // the record stored last was kept, before the records a download
    // left undecided were kept, or before the lengths its records are
    // written in were kept, gains them.
    const std::pair<const char*, QString> later[] = {{"OriginalAt", "BIGINT"},
                                                     {"OriginalLineLength", kInt},
                                                     {"OriginalLineHash", "BIGINT"},
                                                     {"OriginalOwnLines", kInt},
                                                     {"OwedAnswers", kInt},
                                                     {"OwedOn", varchar(60)},
                                                     {"OwedUntil", varchar(19)},
                                                     {"NotesSweptAt", "BIGINT"},
                                                     {"OriginalOwner", varchar(300)},
                                                     {"LastRecord", varchar(120)},
                                                     {"HeldRepeats", varchar(1000)},
                                                     {"RecordLengths", "TEXT"}};
    if (!db::tableExists(db, "DoorCounter")) {
        Table t{"DoorCounter",
                {{"DoorNo", varchar(10) + " NOT NULL PRIMARY KEY"},
                 {"GetCounter", QString(kInt) + " NOT NULL DEFAULT 0"},
                 {"RecordBase", kInt}}};
        for (const auto& [name, type] : later) t.columns.push_back({name, type});
        if (!run(db, createTableSql(t), error)) return false;
    } else {
        for (const auto& [name, type] : later) {
            if (db::columnExists(db, "DoorCounter", name)) continue;
            const QString sql =
                "ALTER TABLE " + db::quoteIdent("DoorCounter") + " ADD COLUMN " + db::quoteIdent(name) + " " + type;
            if (!run(db, sql, error)) return false;
        }
    }
    if (db::tableExists(db, "AccessRecord")) return true;
    return run(db,
               createTableSql({"AccessRecord",
                               {{"serial", counter()}, {"DoorNo", varchar(10)}, {"Date", kDate}, {"Record", "TEXT"}}}),
               error);
}

bool ensureLoginTables(QSqlDatabase db, QString* error) {
    struct Late {
        const char* name;
        std::vector<Column> cols;
    };
    const Late late[] = {
        {"Upload_Temp", {{"ID", varchar(12)}, {"DoorNo", varchar(10)}}},
        {"Upload_Error", {{"ID", varchar(12)}, {"DoorNo", varchar(10)}}},
        {"Person", {{"ID", varchar(50)}, {"DoorNo", varchar(50)}, {"Mode", varchar(2)}}},
    };
    bool ok = true;
    for (const Late& l : late) {
        if (db::tableExists(db, l.name)) continue;
        QString err;
        if (!run(db, createTableSql({l.name, l.cols}), &err)) {
            logError(QString("ensureLoginTables / %1").arg(l.name), err);
            if (error) *error = err;
            ok = false;
        }
    }
    return ok;
}

bool ensureSummary2(QSqlDatabase db, QString* error) {
    if (db::tableExists(db, "Summary2")) return true;
    return run(db,
               createTableSql({"Summary2",
                               {{"ID", varchar(10)}, {"Name", varchar(30)}, {"cType", varchar(50)},
                                {"TotalTime", varchar(50)}}}),
               error);
}

namespace {

// Whether the engine turns a text that reads as a number into a number in a
// column of this declared type (its integer, real or numeric affinity).
bool convertsTexts(const QString& declared) {
    const QString t = declared.toUpper();
    if (t.contains("INT")) return true;
    if (t.contains("CHAR") || t.contains("CLOB") || t.contains("TEXT")) return false;
    if (t.isEmpty() || t.contains("BLOB")) return false;
    return true;
}

// A CREATE TABLE statement as stored, cut into what lies before its column
// list, each definition in it (column or table constraint, as written) and
// what follows it. False when the statement has no list this can read.
struct TableSql {
    QString head, tail;
    QStringList definitions;
};

// The end of the token of sql that starts at i: a quoted name or text, a
// comment, a word, or one character.
qsizetype tokenEnd(const QString& sql, qsizetype i) {
    const QChar c = sql[i];
    auto closing = [&](QChar close) {
        qsizetype j = i + 1;
        for (; j < sql.size(); ++j)
            if (sql[j] == close) {
                // A doubled quote stands for itself.
                if (close != u']' && j + 1 < sql.size() && sql[j + 1] == close) ++j;
                else return j + 1;
            }
        return j;
    };
    if (c == u'"' || c == u'\'' || c == u'`') return closing(c);
    if (c == u'[') return closing(u']');
    if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
        const qsizetype j = sql.indexOf(u'\n', i);
        return j < 0 ? sql.size() : j + 1;
    }
    if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
        const qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
        return j < 0 ? sql.size() : j + 2;
    }
    if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
        qsizetype j = i;
        while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$')) ++j;
        return j;
    }
    return i + 1;
}

bool isSpaceOrComment(const QString& token) {
    return token.trimmed().isEmpty() || token.startsWith(QLatin1String("--")) || token.startsWith(QLatin1String("/*"));
}

bool splitTableSql(const QString& sql, TableSql* out) {
    qsizetype depth = 0, from = 0;
    for (qsizetype i = 0; i < sql.size();) {
        const qsizetype end = tokenEnd(sql, i);
        const QChar c = sql[i];
        if (end == i + 1 && c == u'(') {
            if (depth++ == 0) {
                from = i + 1;
                out->head = sql.left(i + 1);
            }
        } else if (end == i + 1 && c == u')') {
            if (--depth == 0) {
                out->definitions << sql.mid(from, i - from);
                out->tail = sql.mid(i);
                return true;
            }
        } else if (end == i + 1 && c == u',' && depth == 1) {
            out->definitions << sql.mid(from, i - from);
            from = i + 1;
        }
        i = end;
    }
    return false;
}

// The column a definition names, unquoted; "" for a table constraint.
QString definedColumn(const QString& def, qsizetype* nameEnd) {
    qsizetype i = 0;
    while (i < def.size()) {
        const qsizetype end = tokenEnd(def, i);
        const QString token = def.mid(i, end - i);
        if (isSpaceOrComment(token)) {
            i = end;
            continue;
        }
        *nameEnd = end;
        static const QStringList constraints{"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"};
        if (constraints.contains(token, Qt::CaseInsensitive)) return QString();
        const QChar q = token[0];
        if (q == u'"' || q == u'\'' || q == u'`' || q == u'[') {
            const QString inner = token.mid(1, token.size() - 2);
            return q == u'[' ? inner : QString(inner).replace(QString(2, q), QString(q));
        }
        return token;
    }
    return QString();
}

// A column definition with its declared type made text, its other clauses
// as written; text columns compare without regard to case unless the
// definition names its own collation.
QString asTextColumn(const QString& def, qsizetype nameEnd) {
    static const QStringList clauses{"CONSTRAINT", "PRIMARY", "NOT",     "NULL", "UNIQUE",    "CHECK",
                                     "DEFAULT",    "COLLATE", "REFERENCES", "GENERATED", "AS"};
    qsizetype typeEnd = def.size();
    bool collation = false;
    int depth = 0;  // words inside brackets (a check, a default) are not clauses
    for (qsizetype i = nameEnd; i < def.size();) {
        const qsizetype end = tokenEnd(def, i);
        const QString token = def.mid(i, end - i);
        if (token == u"(") ++depth;
        else if (token == u")") --depth;
        else if (depth == 0 && clauses.contains(token, Qt::CaseInsensitive)) {
            if (typeEnd == def.size()) typeEnd = i;
            if (token.compare(QLatin1String("COLLATE"), Qt::CaseInsensitive) == 0) collation = true;
        }
        i = end;
    }
    const QString type = collation ? QStringLiteral("VARCHAR(255)") : QString::fromLatin1(kText);
    return def.left(nameEnd) + u' ' + type + u' ' + def.mid(typeEnd).trimmed();
}

// A value of a column made text, as the engine held it: a whole number in
// its digits, any other number in the shortest text that reads back as the
// same number. Texts, bytes and Null stay as they are.
QVariant asStoredText(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return v;
    }
}

} // namespace

bool ensureSummaryTexts(QSqlDatabase db, QString* error) {
    if (db.driverName() != QLatin1String("QSQLITE") || !db::tableExists(db, "Summary")) return true;
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // The declared types: the engine keeps a number in a numeric column and
    // the driver reports "DOUBLE PRECISION" as text. Generated columns are
    // listed too, and are not written.
    QList<QSqlRecord> info;
    if (!db::selectRows(db, "PRAGMA table_xinfo(\"Summary\")", {}, &info, error)) return false;
    const Table& known = summaryTable();
    auto isKnown = [&known](const QString& column) {
        return std::any_of(known.columns.cbegin(), known.columns.cend(),
                           [&](const Column& c) { return c.name.compare(column, Qt::CaseInsensitive) == 0; });
    };
    QStringList stored, retyped;  // the columns written; those of ours that read texts as numbers
    bool numeric = false;
    for (const QSqlRecord& r : info) {
        const QString name = r.value("name").toString();
        if (r.value("hidden").toInt() == 0) stored << name;
        if (isKnown(name) && convertsTexts(r.value("type").toString())) {
            retyped << name.toLower();
            numeric = true;
        }
    }
    if (!numeric) return true;

    db::Transaction tx(db, db::Transaction::Write);
    if (!tx.ok()) return fail(tx.error());
    // The table as the site made it, with its indexes and triggers: it is
    // made again the same, only our columns of a numeric type made text.
    QSqlRecord table;
    bool found = false;
    if (!db::selectFirst(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'Summary'", {}, &table,
                         &found, error))
        return false;
    const QString tableSql = table.value(0).toString();
    TableSql parts;
    if (!splitTableSql(tableSql, &parts)) return fail("Summary: its definition cannot be read: " + tableSql);
    int changed = 0;
    for (QString& def : parts.definitions) {
        qsizetype nameEnd = 0;
        const QString column = definedColumn(def, &nameEnd);
        if (column.isEmpty() || !retyped.contains(column.toLower())) continue;
        def = asTextColumn(def, nameEnd);
        ++changed;
    }
    if (changed != retyped.size()) return fail("Summary: its definition cannot be read: " + tableSql);
    QList<QSqlRecord> others;
    if (!db::selectRows(db,
                        "SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = 'Summary'"
                        " AND sql IS NOT NULL ORDER BY type, name",
                        {}, &others, error))
        return false;

    QStringList quoted;
    for (const QString& c : stored) quoted << db::quoteIdent(c);
    QList<QSqlRecord> rows;
    if (!db::selectRows(db, "SELECT " + quoted.join(", ") + " FROM \"Summary\"", {}, &rows, error)) return false;
    if (!run(db, "DROP TABLE \"Summary\"", error)) return false;
    if (!run(db, parts.head + parts.definitions.join(u',') + parts.tail, error)) return false;
    // Our columns the site's table lacks, so that the statistics can write.
    for (const Column& c : known.columns)
        if (!stored.contains(c.name, Qt::CaseInsensitive) &&
            !run(db, "ALTER TABLE \"Summary\" ADD COLUMN " + db::quoteIdent(c.name) + " " + c.type, error))
            return false;
    QSqlQuery insert(db);
    if (!insert.prepare("INSERT INTO \"Summary\" (" + quoted.join(", ") + ") VALUES (" +
                        QStringList(stored.size(), QStringLiteral("?")).join(", ") + ")"))
        return fail(insert.lastError().text());
    for (const QSqlRecord& r : rows) {
        for (int i = 0; i < r.count(); ++i)
            insert.bindValue(i, retyped.contains(stored[i].toLower()) ? asStoredText(r.value(i)) : r.value(i));
        if (!insert.exec()) return fail(insert.lastError().text());
    }
    insert.finish();
    for (const QSqlRecord& r : others)
        if (!run(db, r.value(0).toString(), error)) return false;
    if (!tx.commit()) return fail(tx.error());
    return true;
}

QString dateText(const QDateTime& when) {
    // The date and time the value shows: a local time of an hour a clock
    // change skips is invalid as an instant but names a minute of the wall.
    const QDate d = when.date();
    const QTime t = when.time();
    if (!d.isValid() || !t.isValid()) return QString();
    // Every stored swipe passes here: the digits by hand, not through the
    // locale's date formatter.
    if (d.year() < 0 || d.year() > 9999) return wallTime(d, t).toString("yyyy-MM-dd HH:mm:ss");
    char16_t out[19];
    auto put = [&out](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) out[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, d.year(), 4);
    out[4] = u'-';
    put(5, d.month(), 2);
    out[7] = u'-';
    put(8, d.day(), 2);
    out[10] = u' ';
    put(11, t.hour(), 2);
    out[13] = u':';
    put(14, t.minute(), 2);
    out[16] = u':';
    put(17, t.second(), 2);
    return QString(reinterpret_cast<const QChar*>(out), 19);
}

QString dateText(const QDate& day) { return day.isValid() ? day.toString("yyyy-MM-dd") + " 00:00:00" : QString(); }

QDateTime parseDateText(const QVariant& stored) {
    if (stored.metaType().id() == QMetaType::QDateTime) return wallOf(stored.toDateTime());
    if (stored.metaType().id() == QMetaType::QDate) return wallTime(stored.toDate(), QTime(0, 0));
    QString s = stored.toString().trimmed();
    if (s.isEmpty()) return {};
    s.replace('T', ' ').replace('/', '-');
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime t = parseWall(s, QString::fromLatin1(f));
        if (t.isValid()) return t;
    }
    return {};
}

namespace {

// A "+" anywhere, or a "-" not between two digits: a sign, which no form of
// a date holds ("2024-03-05" has none, "-2024-03-05" and "3/5/-2024" do).
bool holdsSign(const QString& s) {
    auto digit = [&s](qsizetype i) { return i >= 0 && i < s.size() && s[i] >= u'0' && s[i] <= u'9'; };
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'+') return true;
        if (s[i] == u'-' && !(digit(i - 1) && digit(i + 1))) return true;
    }
    return false;
}

} // namespace

QDateTime readFileDate(const QVariant& value, std::initializer_list<const char*> forms) {
    QDateTime t;
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        t = value.toDateTime();
        // A time of some zone (a workbook's typed date "...Z", "...+08:00")
        // would be stored as its clock time here, eight hours apart read
        // alike: refused as the same text is.
        if (t.timeSpec() != Qt::LocalTime) return {};
        t = wallOf(t);
        break;
    case QMetaType::QDate:
        t = wallTime(value.toDate(), QTime(0, 0));
        break;
    case QMetaType::Double:
        t = wallOf(dateFromSerial(value.toDouble()));
        break;
    default: {
        const QString s = value.toString().trimmed();
        if (holdsSign(s)) return {};
        t = parseDateText(s);
        for (auto f = forms.begin(); !t.isValid() && f != forms.end(); ++f)
            t = parseWall(s, QString::fromLatin1(*f));
    }
    }
    if (!t.isValid() || t.date().year() < kFirstFileYear || t.date().year() > kLastFileYear) return {};
    return t;
}

QVariant toDbValue(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
        const QString t = dateText(v.toDateTime());
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? QVariant(dateText(d)) : QVariant();
    }
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

} // namespace kva::schema
