/*
 * Keeps a fixed table of named SQL commands and runs each into a record set of its own. The
 * constructor turns the table rows into commands keyed by lower-case name, and setCommandText, run
 * and rs all find theirs through Commands. Setting a text does not execute it, so run has to
 * follow before the set holds the new rows. reset goes back to the declared texts and leaves the
 * sets closed.
 */
#include "tallyclock/shell/reportenv.h"

namespace tc {

namespace {

struct Declared {
    const char* name;
    const char* sql;
};

// Portable texts with the columns, their order and the row order the
// reports print. Times of day are cut from the stored date text
// ("YYYY-MM-DD HH:MM:SS"), characters 12 to 16.
const Declared kCommands[] = {
    {"Query",
     "SELECT Process.ID, Employee.EmpID, Process.Name, Process.ProcDate, Process.Status,"
     " SUBSTR(Process.StartTime, 12, 5) AS STime, SUBSTR(Process.EndTime, 12, 5) AS ETime"
     " FROM Employee LEFT JOIN Process ON Employee.ID = Process.ID ORDER BY Process.ProcDate, Process.ID"},
    {"Summary",
     "SELECT Name, ID, wHour, Empty, Over, Late, LateCounter, Early, EarlyCounter, Sick, Personal, Special, Marry,"
     " Maternity, Firm, Injured, Funeral, Firm2, Train, Maternity2, Deferred1, OverWork, ForgetCard, Other"
     " FROM Summary"},
    {"PersonalClass", "SELECT * FROM ClassType"},
    {"ClassData",
     "SELECT CsNum, CsName, CsTs, CsTe, CsWh, CsLm, CsEm, Cs2d, CsAs, CsAe, CsBs, CsBe, CsCs, CsCe"
     " FROM ClassData ORDER BY CsNum"},
    {"Leave", "SELECT CardNumber, LeaveName, StartDate, STime, EndDate, ETime FROM Keyin"},
    {"Akind", "SELECT KindNbr, KindName, KindMone FROM Akind ORDER BY KindNbr"},
    {"PatchSlideData", "SELECT ID, Name, \"Date\", Status FROM Access"},
    {"Summary2", "SELECT * FROM Summary2 ORDER BY ID"},
};

} // namespace

ReportEnvironment::ReportEnvironment() {
    for (const Declared& d : kCommands) {
        auto c = std::make_unique<Command>();
        c->Name = QString::fromLatin1(d.name);
        // Both texts start out equal. No method here writes DesignText again, which is what lets
        // reset undo any setCommandText.
        c->DesignText = c->CommandText = QString::fromLatin1(d.sql);
        order_ << c->Name;
        commands_[c->Name.toLower()] = std::move(c);
    }
}

ReportEnvironment::Command* ReportEnvironment::Commands(const QString& name) {
    const auto it = commands_.find(name.toLower());
    return it == commands_.end() ? nullptr : it->second.get();
}

QStringList ReportEnvironment::commandNames() const { return order_; }

bool ReportEnvironment::setCommandText(const QString& name, const QString& sql, const QVariantList& values) {
    Command* c = Commands(name);
    if (!c) return false;
    // Closed before the text changes, so an open set never shows rows of a statement the command
    // no longer holds.
    c->rs.Close();
    c->CommandText = sql;
    c->Values = values;
    return true;
}

bool ReportEnvironment::run(const QString& name, QString* error) {
    Command* c = Commands(name);
    if (!c) {
        if (error) *error = QStringLiteral("no command named %1").arg(name);
        return false;
    }
    c->rs.Close();
    if (c->rs.Open(c->CommandText, c->Values, kva::Recordset::ReadOnly)) return true;
    if (error) *error = c->rs.lastError();
    return false;
}

kva::Recordset* ReportEnvironment::rs(const QString& name) {
    Command* c = Commands(name);
    // The name is tried whole first and the prefix dropped only when that fails: "rsQuery" is no
    // command, so mid(2) looks up "Query", and "RSsummary2" finds Summary2.
    if (!c && name.startsWith(QLatin1String("rs"), Qt::CaseInsensitive)) c = Commands(name.mid(2));
    return c ? &c->rs : nullptr;
}

void ReportEnvironment::reset() {
    // The commands themselves stay in the map, so pointers handed out by Commands and rs remain
    // valid after a reset.
    for (auto& [key, c] : commands_) {
        c->rs.Close();
        c->CommandText = c->DesignText;
        c->Values.clear();
    }
}

} // namespace tc
