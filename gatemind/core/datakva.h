#pragma once
// DataKVA: the console's data environment. One object per run (created on
// first use) holding the connection Connection1 to the site database and the
// 51 named commands every form and module runs. A command that returns rows
// owns a record set rs<name>; running the command (re)opens that set with
// the arguments given. Command texts can be replaced at run time through
// Commands(name) and the replacement lasts for the rest of the run.
//
// Parameters: a command text marks each value with "@name" (or "?"); values
// are bound by position whatever their names, never spliced into the text.
//
// Lock types: the sets of the 13 table commands and of Access, Door and
// History are updatable (Optimistic: written on Update, or when the cursor
// leaves an edited row; UpdateBatch writes the row still being edited).
// rsClassType keeps its added calendar rows pending until UpdateBatch
// (BatchOptimistic), as calendar imports save them in one batch. The others
// are read-only. rsAccess and rsHistory only append: opening them reads no
// row, and a row written through them is not kept in the set.
//
// UI thread only, like the forms that share these sets: a set's current row,
// open state and command text are program-wide state.
#include "common/recordset.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace gm {

class DataKVA {
public:
    enum class Kind { Table, Rows, Action };

    class Command {
    public:
        const QString& Name() const { return name_; }
        Kind kind() const { return kind_; }
        // The text as last written (for a table command, the SELECT of the whole table).
        const QString& CommandText() const { return text_; }
        // The text the command was declared with.
        const QString& DesignText() const { return designText_; }
        // Replaces the text: closes the command's record set and refreshes the
        // parameter list from the "@name" and "?" marks of the new text.
        void setCommandText(const QString& text);
        // Parameter names in order, as the text marks them ("@ID", "?").
        const QStringList& Parameters() const { return paramNames_; }
        // Sets one parameter's value by name ("@ID" and "ID" are the same;
        // letter case ignored). False for an unknown name.
        bool setParameter(const QString& name, const QVariant& value);
        void setParameters(const QVariantList& values);
        const QVariantList& values() const { return values_; }
        // The text with every mark made a positional "?".
        const QString& boundText() const { return bound_; }
        // Its record set (nullptr for an action command).
        kva::Recordset* recordset() const { return rs_; }
        // Runs the command with its current values: an action command executes,
        // a row command (re)opens its record set. False (with *error) on failure.
        bool Execute(QString* error = nullptr);

    private:
        friend class DataKVA;
        QString name_;
        Kind kind_ = Kind::Rows;
        QString text_;
        QString designText_;
        QString bound_;
        QStringList paramNames_;
        QVariantList values_;
        kva::Recordset* rs_ = nullptr;
        kva::Recordset::LockType lock_ = kva::Recordset::ReadOnly;
        QString table_;  // the table an updatable set writes to
    };

    static DataKVA& instance();

    // This thread's connection to the site database.
    QSqlDatabase Connection1() const;
    // Opens Connection1, creating a new site's base tables when the file is
    // new (what the main window's load does before anything else).
    bool OpenConnection(QString* error = nullptr);

    // The command of that name (letter case ignored), or nullptr.
    Command* Commands(const QString& name);
    // Every command name, in the order they are declared.
    QStringList commandNames() const;
    // Runs a command by name with its arguments in order.
    bool run(const QString& name, const QVariantList& args = {}, QString* error = nullptr);
    // The text of the last failure of a command run here.
    const QString& lastError() const { return error_; }

    // Closes every record set, drops pending changes and puts the design-time
    // texts back (a new site in tests; after the database file was replaced).
    void reset();
    // Reads every open set again that holds no pending change (after the
    // schema gained columns); a set whose rows were not read yet is only
    // checked again.
    void requeryOpen();

    // ---- table commands (whole table, updatable) ----
    bool Department();
    bool Employee();
    bool TimeGroup();
    bool Phone();
    bool User();
    bool IPAddress();
    bool TimeZone();
    bool Holiday();
    bool TGsetting();
    bool Encode();
    bool ClassType();
    bool Person();
    bool PatchSlide();

    // ---- commands that return rows ----
    bool Access();
    bool Door();
    bool SelAdr(const QString& chl);
    bool SelDoor();
    bool AccuFind(const QString& ID);
    bool AccuEnum();
    bool CountAdmin();
    bool SelectTZ(const QString& TZN);
    bool EditEncode(const QString& TGNo, const QString& ID);
    bool ShowEmpoloyee();
    bool Inquiry();
    bool TGProperty();
    bool SelSetting(const QString& TGNo, const QString& DoorNo);
    bool UpdateSetting();
    bool EnaddPerson(const QString& TGNo);
    bool OneSetting(const QString& TGNo, const QString& DoorNo);
    bool History();
    bool SelectHistory();
    bool SelectEncode(const QString& TGNo);
    bool HeadEnd(const QVariant& D1, const QVariant& D2);
    bool SelectEmployee();
    bool SearchEmp();
    bool PrintEmp();
    bool FindHead();
    bool Inquiry2();
    bool QueryEmployeeID();
    bool QueryEmployee();
    bool EncodeReport();
    bool Reader(const QString& DoorNo);

    // ---- action commands ----
    bool DeleteCtr(const QString& DoorNo);
    bool AccuAdd(const QString& ID, const QString& Pass, qint32 Rights);
    bool AccuDel(const QString& LoginID);
    bool AccuUpd(const QString& Pass, qint32 Rights, const QString& ID);
    bool DelSetting(const QString& Dn);
    bool DelEncode(const QString& tgno, const QString& id);
    bool DelAccess(const QVariant& date);  // a QDateTime or date text "YYYY-MM-DD HH:MM:SS"
    bool UpdateClassType(const QString& NewID, const QString& OldID);
    bool UpdateEncode(const QString& NewID, const QString& OldID);

    // ---- record sets ----
    kva::Recordset rsDepartment, rsEmployee, rsTimeGroup, rsPhone, rsUser, rsIPAddress, rsTimeZone, rsHoliday,
        rsTGsetting, rsEncode, rsClassType, rsPerson, rsPatchSlide;
    kva::Recordset rsAccess, rsDoor, rsSelAdr, rsSelDoor, rsAccuFind, rsAccuEnum, rsCountAdmin, rsSelectTZ,
        rsEditEncode, rsShowEmpoloyee, rsInquiry, rsTGProperty, rsSelSetting, rsUpdateSetting, rsEnaddPerson,
        rsOneSetting, rsHistory, rsSelectHistory, rsSelectEncode, rsHeadEnd, rsSelectEmployee, rsSearchEmp,
        rsPrintEmp, rsFindHead, rsInquiry2, rsQueryEmployeeID, rsQueryEmployee, rsEncodeReport, rsReader;

    DataKVA(const DataKVA&) = delete;
    DataKVA& operator=(const DataKVA&) = delete;

private:
    DataKVA();
    void add(const QString& name, Kind kind, const QString& text, kva::Recordset* rs,
             kva::Recordset::LockType lock = kva::Recordset::ReadOnly, const QString& table = {});
    bool runCommand(const QString& name, const QVariantList& args);

    std::vector<Command> commands_;
    QHash<QString, int> byName_;
    QString error_;
};

// Converts "@name" and "?" marks to positional "?" (text inside quotes is
// left alone) and lists the marks in order.
QString bindMarks(const QString& text, QStringList* names);

} // namespace gm
