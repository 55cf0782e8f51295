/*
 * Holds the console's named SQL commands and runs them against the site database. The constructor
 * declares each command once through add(), which turns its text into positional form and, for a
 * command that returns rows, ties it to a record set owned by this object. A typed wrapper such as
 * SelAdr() passes its name and arguments to run(), which looks the command up, stores the
 * arguments as values and calls Execute(). That either reopens the record set or sends the
 * statement straight to the connection. Texts, values and open sets stay as the last caller left
 * them until reset().
 */
#include "gatemind/core/datakva.h"

#include "common/schema.h"
#include "platform/db.h"

#include <QSqlQuery>

namespace gm {

using kva::Recordset;

// Scans the text once and copies it to the result, putting "?" in place of each "@name" outside
// quotes. For example, WHERE LoginID = @ID AND Name = '@x' becomes WHERE LoginID = ? AND Name =
// '@x', with the list holding just "@ID". A name used twice is listed twice, since each "?" needs
// its own value. The list may be null when only the text is wanted.
QString bindMarks(const QString& text, QStringList* names) {
    QString out;
    out.reserve(text.size());
    if (names) names->clear();
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == '\'' || c == '"') {
            // A quoted literal or name, with doubled quotes inside, is copied as it is.
            int j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    // A doubled quote stands for one quote character inside the literal, so the
                    // scan steps over both: in 'it''s' the literal ends at the last quote, not at
                    // the second.
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // With no closing quote j has reached n; mid() then stops at the end of the text and
            // the rest is copied as it is.
            out += text.mid(i, j - i + 1);
            i = j;
            continue;
        }
        // An "@" not followed by a letter or underscore is no mark and is copied like other text.
        if (c == '@' && i + 1 < n && (text[i + 1].isLetter() || text[i + 1] == '_')) {
            int j = i + 1;
            while (j < n && (text[j].isLetterOrNumber() || text[j] == '_')) ++j;
            if (names) *names << text.mid(i, j - i);
            out += '?';
            // Leaves i on the last character of the name, because the loop's own ++i moves on to
            // the one after it.
            i = j - 1;
            continue;
        }
        if (c == '?') {
            // A bare "?" takes a place in the list too, so that the list and the positions in the
            // bound text stay in step.
            if (names) *names << "?";
        }
        out += c;
    }
    return out;
}

// ------------------------------------------------------------------ Command

void DataKVA::Command::setCommandText(const QString& text) {
    // The set is closed before its source changes, so it does not stay open on rows of the old
    // text.
    if (rs_) rs_->Close();
    text_ = text;
    bound_ = bindMarks(text, &paramNames_);
    values_ = QVariantList();
    // One empty value per mark: values_ and paramNames_ must have the same length, as
    // setParameter() uses an index found in one to write to the other. Values given for the old
    // text are dropped.
    for (int i = 0; i < paramNames_.size(); ++i) values_ << QVariant();
    if (rs_) rs_->setSource(bound_, values_, lock_);
}

bool DataKVA::Command::setParameter(const QString& name, const QVariant& value) {
    // Drops one leading "@" from both sides of the comparison, so a caller may write the name with
    // or without it.
    auto bare = [](QString s) { return s.startsWith('@') ? s.mid(1) : s; };
    const QString want = bare(name);
    for (int i = 0; i < paramNames_.size(); ++i) {
        if (bare(paramNames_[i]).compare(want, Qt::CaseInsensitive) == 0) {
            values_[i] = kva::schema::toDbValue(value);
            // The set gets the new value at once but is not reopened here; call Execute() to run
            // the command with it.
            if (rs_) rs_->setSource(bound_, values_, lock_);
            return true;
        }
    }
    return false;
}

// Fills the values by position. The command's marks set the count: surplus arguments are ignored,
// and a missing one becomes an empty QVariant before conversion, so a value from an earlier run is
// not reused.
void DataKVA::Command::setParameters(const QVariantList& values) {
    for (int i = 0; i < values_.size(); ++i) values_[i] = kva::schema::toDbValue(values.value(i));
    if (rs_) rs_->setSource(bound_, values_, lock_);
}

bool DataKVA::Command::Execute(QString* error) {
    if (rs_) {
        // Hands over the command's own text, values and lock type again, so the set opens on these
        // even if its source was set elsewhere in the meantime.
        rs_->setSource(bound_, values_, lock_);
        if (rs_->Open()) return true;
        if (error) *error = rs_->lastError();
        return false;
    }
    // An action command has no set; its statement runs directly and its success is the result.
    return kva::db::exec(kva::db::connection(), bound_, values_, error);
}

// ------------------------------------------------------------------ DataKVA

DataKVA& DataKVA::instance() {
    // A function-local static: the constructor, and with it the declaration of all commands, runs
    // on the first call.
    static DataKVA d;
    return d;
}

QSqlDatabase DataKVA::Connection1() const { return kva::db::connection(); }

bool DataKVA::OpenConnection(QString* error) { return kva::schema::ensureSiteDatabase(error); }

void DataKVA::add(const QString& name, Kind kind, const QString& text, Recordset* rs, Recordset::LockType lock,
                  const QString& table) {
    Command c;
    c.name_ = name;
    c.kind_ = kind;
    c.designText_ = text;
    c.rs_ = rs;
    c.lock_ = lock;
    c.table_ = table;
    // Table and lock type go to the set before setCommandText() passes it the text. The set must
    // outlive the command, which keeps a plain pointer; the sets are members of this object, and
    // copying it is deleted.
    if (rs) {
        if (!table.isEmpty()) rs->setTable(table);
        rs->setLockType(lock);
    }
    c.setCommandText(text);
    // The index is taken before the push, so it is the place the command is about to get. The key
    // is in lower case to match the lookup in Commands().
    byName_.insert(name.toLower(), int(commands_.size()));
    commands_.push_back(std::move(c));
}

DataKVA::DataKVA() {
    // Room for the 13 table, 29 row and 9 action commands declared below. No command is added
    // after the constructor, so pointers returned by Commands() stay valid.
    commands_.reserve(51);
    const Recordset::LockType O = Recordset::Optimistic;

    // Table commands: the whole table, updatable.
    auto table = [&](const QString& name, const QString& tableName, Recordset* rs,
                     Recordset::LockType lock = Recordset::Optimistic) {
        // The table name is quoted as an identifier, and also given to add() as the table the set
        // writes to.
        add(name, Kind::Table, "SELECT * FROM " + kva::db::quoteIdent(tableName), rs, lock, tableName);
    };
    table("Department", "Department", &rsDepartment);
    table("Employee", "Employee", &rsEmployee);
    table("TimeGroup", "TimeGroup", &rsTimeGroup);
    table("Phone", "Phone", &rsPhone);
    table("User", "User", &rsUser);
    table("IPAddress", "IPAddress", &rsIPAddress);
    table("TimeZone", "TimeZone", &rsTimeZone);
    table("Holiday", "Holiday", &rsHoliday);
    // The command and the table differ in letter case here: callers use the first name, the SQL
    // the second.
    table("TGsetting", "TGSetting", &rsTGsetting);
    table("Encode", "Encode", &rsEncode);
    table("ClassType", "ClassType", &rsClassType, Recordset::BatchOptimistic);
    table("Person", "Person", &rsPerson);
    table("PatchSlide", "PatchSlide", &rsPatchSlide);

    // Commands that return rows. The sets of Access and History only append.
    add("Access", Kind::Rows, "SELECT * FROM \"Access\" WHERE ID = '000000'", &rsAccess, O, "Access");
    rsAccess.setAppendOnly(true);
    add("Door", Kind::Rows, "SELECT * FROM Door ORDER BY DoorNo", &rsDoor, O, "Door");
    add("SelAdr", Kind::Rows, "SELECT Address FROM Door WHERE Channel = @chl", &rsSelAdr);
    add("SelDoor", Kind::Rows, "SELECT Door.* FROM Door ORDER BY Channel, DoorNo", &rsSelDoor);
    add("AccuFind", Kind::Rows, "SELECT * FROM \"User\" WHERE (LoginID = @ID)", &rsAccuFind);
    add("AccuEnum", Kind::Rows, "SELECT LoginID FROM \"User\"", &rsAccuEnum);
    add("CountAdmin", Kind::Rows, "SELECT LoginID FROM \"User\" WHERE Rights = 2147483647", &rsCountAdmin);
    add("SelectTZ", Kind::Rows, "SELECT TimeZone.* FROM TimeZone WHERE TimeZone.TimeZone = @TZN", &rsSelectTZ);
    add("EditEncode", Kind::Rows, "SELECT Encode.* FROM Encode WHERE TGNo = @TGNo AND ID = @ID", &rsEditEncode);
    add("ShowEmpoloyee", Kind::Rows, "SELECT Name, EmpID, Department, ID FROM Employee", &rsShowEmpoloyee);
    add("Inquiry", Kind::Rows, "SELECT \"Access\".* FROM \"Access\" WHERE ID = '00000'", &rsInquiry);
    add("TGProperty", Kind::Rows, "SELECT * FROM Employee", &rsTGProperty);
    // The left join keeps a setting that has no matching elevator; its Name is then null.
    add("SelSetting", Kind::Rows,
        "SELECT t.*, e.Name FROM TGSetting t LEFT JOIN Elevator e ON e.ID = t.EID "
        "WHERE t.TGNo = @TGNo AND t.DoorNo = @DoorNo ORDER BY t.DoorNo",
        &rsSelSetting);
    add("UpdateSetting", Kind::Rows, "SELECT * FROM TGSetting", &rsUpdateSetting);
    add("EnaddPerson", Kind::Rows, "SELECT * FROM Encode WHERE TGNo = @TGNo", &rsEnaddPerson);
    add("OneSetting", Kind::Rows, "SELECT * FROM TGSetting WHERE TGNo = @TGNo AND DoorNo = @DoorNo", &rsOneSetting);
    add("History", Kind::Rows, "SELECT * FROM History WHERE History = '000000000'", &rsHistory, O, "History");
    rsHistory.setAppendOnly(true);
    add("SelectHistory", Kind::Rows, "SELECT * FROM History", &rsSelectHistory);
    add("SelectEncode", Kind::Rows, "SELECT * FROM Encode WHERE TGNo = @TGNo", &rsSelectEncode);
    // One row per card ID in the range, both ends included. Each aggregate covers the whole group
    // on its own, so dn is the lowest door number used, not necessarily the door of the earliest
    // swipe.
    add("HeadEnd", Kind::Rows,
        "SELECT Access.ID, MIN(Access.EmpID) AS eid, MIN(Access.DoorNo) AS dn, MIN(Access.\"Date\") AS one, "
        "MAX(Access.\"Date\") AS two FROM Access WHERE Access.\"Date\" BETWEEN @D1 AND @D2 "
        "GROUP BY Access.ID ORDER BY Access.ID",
        &rsHeadEnd);
    add("SelectEmployee", Kind::Rows, "SELECT * FROM Employee", &rsSelectEmployee);
    add("SearchEmp", Kind::Rows, "SELECT Employee.* FROM Employee", &rsSearchEmp);
    add("PrintEmp", Kind::Rows, "SELECT Name, ID, EmpID, Department FROM Employee", &rsPrintEmp);
    add("FindHead", Kind::Rows, "SELECT * FROM Employee", &rsFindHead);
    // Each card's first and last swipe of every day. The days are grouped by
    // the date part of the stored date text; the employee is joined by card.
    add("Inquiry2", Kind::Rows,
        "SELECT a.ID, a.EmpID, a.Name, c.min_date, c.max_date FROM Employee a LEFT JOIN\r\n"
        "(SELECT b.ID, b.EmpID, (SELECT \"Date\" FROM Access WHERE serial = b.max_ser) AS max_date, "
        "(SELECT \"Date\" FROM Access WHERE serial = b.min_ser) AS min_date FROM\r\n"
        "(SELECT ID, EmpID, SUBSTR(\"Date\", 1, 10) AS date_day, MAX(serial) AS max_ser, MIN(serial) AS min_ser\r\n"
        "FROM Access GROUP BY ID, EmpID, SUBSTR(\"Date\", 1, 10)) b) c\r\n"
        "ON a.ID = c.ID",
        &rsInquiry2);
    // These are inner joins: an employee appears once for each matching Encode row with a time
    // group, and not at all without one. QueryEmployee below lists every employee exactly once.
    add("QueryEmployeeID", Kind::Rows,
        "SELECT Employee.Name, Employee.EmpID, Employee.ID, Employee.\"Password\", TimeGroup.Description, "
        "Employee.Department, Employee.Startdate, Employee.EnableDate, Employee.DisableDate "
        "FROM Employee, Encode, TimeGroup WHERE Employee.ID = Encode.ID AND Encode.TGNo = TimeGroup.TGNo "
        "ORDER BY Employee.ID, Employee.Name",
        &rsQueryEmployeeID);
    add("QueryEmployee", Kind::Rows,
        "SELECT Employee.Name, Employee.EmpID, Employee.ID, Employee.\"Password\", Employee.Department, "
        "Employee.Startdate, Employee.EnableDate, Employee.DisableDate FROM Employee "
        "ORDER BY Employee.ID, Employee.Name",
        &rsQueryEmployee);
    add("EncodeReport", Kind::Rows,
        "SELECT TimeGroup.TGNo, TimeGroup.Description, Employee.Name, Employee.ID, Employee.EmpID, "
        "Employee.Department FROM TimeGroup, Encode, Employee "
        "WHERE TimeGroup.TGNo = Encode.TGNo AND Encode.ID = Employee.ID ORDER BY Encode.ID",
        &rsEncodeReport);
    // This text uses a bare "?", so its one parameter is listed under the name "?".
    add("Reader", Kind::Rows, "SELECT * FROM Reader WHERE DoorNo = ?", &rsReader);

    // Action commands.
    add("DeleteCtr", Kind::Action, "DELETE FROM Door WHERE DoorNo = @DoorNo", nullptr);
    add("AccuAdd", Kind::Action, "INSERT INTO \"User\" (LoginID, \"Password\", Rights) VALUES (@ID, @Pass, @Rights)",
        nullptr);
    add("AccuDel", Kind::Action, "DELETE FROM \"User\" WHERE LoginID = @LoginID", nullptr);
    // The marks stand in the order @Pass, @Rights, @ID, and arguments are bound in that order;
    // changing the text's order means changing the AccuUpd() wrapper too.
    add("AccuUpd", Kind::Action, "UPDATE \"User\" SET \"Password\" = @Pass, Rights = @Rights WHERE (LoginID = @ID)",
        nullptr);
    add("DelSetting", Kind::Action, "DELETE FROM TGSetting WHERE DoorNo = @Dn", nullptr);
    add("DelEncode", Kind::Action, "DELETE FROM Encode WHERE TGNo = @tgno AND ID = @id", nullptr);
    // Strictly earlier rows go; a row dated exactly @date stays.
    add("DelAccess", Kind::Action, "DELETE FROM Access WHERE \"Date\" < @date", nullptr);
    add("UpdateClassType", Kind::Action, "UPDATE ClassType SET ID = @NewID WHERE ID = @OldID", nullptr);
    add("UpdateEncode", Kind::Action, "UPDATE Encode SET ID = @NewID WHERE ID = @OldID", nullptr);
}

// The pointer leads to the stored command, not a copy, so a text or value set through it affects
// later runs by name.
DataKVA::Command* DataKVA::Commands(const QString& name) {
    const auto it = byName_.constFind(name.toLower());
    return it == byName_.constEnd() ? nullptr : &commands_[*it];
}

QStringList DataKVA::commandNames() const {
    QStringList out;
    for (const Command& c : commands_) out << c.name_;
    return out;
}

bool DataKVA::run(const QString& name, const QVariantList& args, QString* error) {
    Command* c = Commands(name);
    if (!c) {
        error_ = "no command " + name;
        if (error) *error = error_;
        return false;
    }
    // Replaces all values, including those set earlier with setParameter(). To run with such
    // values, call Execute() on the command itself.
    c->setParameters(args);
    // Cleared first, so that after a successful run lastError() does not show an older failure.
    error_.clear();
    const bool ok = c->Execute(&error_);
    if (!ok && error) *error = error_;
    return ok;
}

// The wrappers below return only success or failure; the reason is read from lastError(). The name
// is looked up at run time, so a misspelt one compiles and then fails with "no command ...".
bool DataKVA::runCommand(const QString& name, const QVariantList& args) { return run(name, args); }

void DataKVA::reset() {
    for (Command& c : commands_) {
        // A caller may have pointed the set at another table, so the declared one is put back, or
        // an empty name where none was declared.
        if (c.rs_) c.rs_->setTable(c.table_);
        // This also closes the set and empties the parameter values.
        c.setCommandText(c.designText_);
    }
    error_.clear();
}

// Sets with pending changes are skipped so that unsaved edits are not read over. The outcome of
// each Requery() is not collected, and lastError() is left unchanged.
void DataKVA::requeryOpen() {
    for (Command& c : commands_)
        if (c.rs_ && c.rs_->isOpen() && c.rs_->pendingCount() == 0) c.rs_->Requery();
}

// ---- table commands
bool DataKVA::Department() { return runCommand("Department", {}); }
bool DataKVA::Employee() { return runCommand("Employee", {}); }
bool DataKVA::TimeGroup() { return runCommand("TimeGroup", {}); }
bool DataKVA::Phone() { return runCommand("Phone", {}); }
bool DataKVA::User() { return runCommand("User", {}); }
bool DataKVA::IPAddress() { return runCommand("IPAddress", {}); }
bool DataKVA::TimeZone() { return runCommand("TimeZone", {}); }
bool DataKVA::Holiday() { return runCommand("Holiday", {}); }
bool DataKVA::TGsetting() { return runCommand("TGsetting", {}); }
bool DataKVA::Encode() { return runCommand("Encode", {}); }
bool DataKVA::ClassType() { return runCommand("ClassType", {}); }
bool DataKVA::Person() { return runCommand("Person", {}); }
bool DataKVA::PatchSlide() { return runCommand("PatchSlide", {}); }

// ---- row commands
bool DataKVA::Access() { return runCommand("Access", {}); }
bool DataKVA::Door() { return runCommand("Door", {}); }
bool DataKVA::SelAdr(const QString& chl) { return runCommand("SelAdr", {chl}); }
bool DataKVA::SelDoor() { return runCommand("SelDoor", {}); }
bool DataKVA::AccuFind(const QString& ID) { return runCommand("AccuFind", {ID}); }
bool DataKVA::AccuEnum() { return runCommand("AccuEnum", {}); }
bool DataKVA::CountAdmin() { return runCommand("CountAdmin", {}); }
bool DataKVA::SelectTZ(const QString& TZN) { return runCommand("SelectTZ", {TZN}); }
bool DataKVA::EditEncode(const QString& TGNo, const QString& ID) { return runCommand("EditEncode", {TGNo, ID}); }
bool DataKVA::ShowEmpoloyee() { return runCommand("ShowEmpoloyee", {}); }
bool DataKVA::Inquiry() { return runCommand("Inquiry", {}); }
bool DataKVA::TGProperty() { return runCommand("TGProperty", {}); }
bool DataKVA::SelSetting(const QString& TGNo, const QString& DoorNo) {
    return runCommand("SelSetting", {TGNo, DoorNo});
}
bool DataKVA::UpdateSetting() { return runCommand("UpdateSetting", {}); }
bool DataKVA::EnaddPerson(const QString& TGNo) { return runCommand("EnaddPerson", {TGNo}); }
bool DataKVA::OneSetting(const QString& TGNo, const QString& DoorNo) {
    return runCommand("OneSetting", {TGNo, DoorNo});
}
bool DataKVA::History() { return runCommand("History", {}); }
bool DataKVA::SelectHistory() { return runCommand("SelectHistory", {}); }
bool DataKVA::SelectEncode(const QString& TGNo) { return runCommand("SelectEncode", {TGNo}); }
// With D1 later than D2 the range matches nothing, and the set opens without rows.
bool DataKVA::HeadEnd(const QVariant& D1, const QVariant& D2) { return runCommand("HeadEnd", {D1, D2}); }
bool DataKVA::SelectEmployee() { return runCommand("SelectEmployee", {}); }
bool DataKVA::SearchEmp() { return runCommand("SearchEmp", {}); }
bool DataKVA::PrintEmp() { return runCommand("PrintEmp", {}); }
bool DataKVA::FindHead() { return runCommand("FindHead", {}); }
bool DataKVA::Inquiry2() { return runCommand("Inquiry2", {}); }
bool DataKVA::QueryEmployeeID() { return runCommand("QueryEmployeeID", {}); }
bool DataKVA::QueryEmployee() { return runCommand("QueryEmployee", {}); }
bool DataKVA::EncodeReport() { return runCommand("EncodeReport", {}); }
bool DataKVA::Reader(const QString& DoorNo) { return runCommand("Reader", {DoorNo}); }

// ---- action commands
bool DataKVA::DeleteCtr(const QString& DoorNo) { return runCommand("DeleteCtr", {DoorNo}); }
bool DataKVA::AccuAdd(const QString& ID, const QString& Pass, qint32 Rights) {
    return runCommand("AccuAdd", {ID, Pass, Rights});
}
bool DataKVA::AccuDel(const QString& LoginID) { return runCommand("AccuDel", {LoginID}); }
// The login ID comes last here but first in AccuAdd(), as each list follows the marks of its own
// statement.
bool DataKVA::AccuUpd(const QString& Pass, qint32 Rights, const QString& ID) {
    return runCommand("AccuUpd", {Pass, Rights, ID});
}
bool DataKVA::DelSetting(const QString& Dn) { return runCommand("DelSetting", {Dn}); }
bool DataKVA::DelEncode(const QString& tgno, const QString& id) { return runCommand("DelEncode", {tgno, id}); }
bool DataKVA::DelAccess(const QVariant& date) { return runCommand("DelAccess", {date}); }
bool DataKVA::UpdateClassType(const QString& NewID, const QString& OldID) {
    return runCommand("UpdateClassType", {NewID, OldID});
}
// Changes every Encode row of the old ID, whatever its time group; the new ID comes first, as in
// the statement.
bool DataKVA::UpdateEncode(const QString& NewID, const QString& OldID) {
    return runCommand("UpdateEncode", {NewID, OldID});
}

} // namespace gm
