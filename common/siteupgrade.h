#pragma once
// The login-time upgrade of the site database that both programs run, so
// either may be the first to start on a new site. There is no version
// number: each step probes a table or column by name and creates or adds
// what is missing, so running it again on an up-to-date database changes
// nothing. What only the console needs (its plain fallback accounts, the
// words of Language.txt, the start-up sets) stays with the console.
//
// The first account comes from the settings of application "DI-Roriz",
// section "Seed": FirstUser ("corvane") and FirstPassword ("wumbat"), the
// all-rights account created in table User when it has no row (stored as its
// salted digest).
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <vector>

namespace kva::schema {

inline constexpr const char* kSeedApp = "DI-Roriz";
inline constexpr const char* kSeedSection = "Seed";

// One run of upgrade steps on one connection. Every statement is fixed DDL
// or carries its values bound. A failing step is logged under "place / step"
// and the next one runs.
class Upgrader {
public:
    struct Col {
        QString name;
        QString type;
    };

    Upgrader(QSqlDatabase d, QString place);

    // Something was created or added (open sets and other connections must
    // then look at the tables afresh).
    bool changed() const { return changed_; }
    // A step failed (and was logged).
    bool failed() const { return failed_; }
    QSqlDatabase& db() { return db_; }

    bool exec(const QString& step, const QString& sql, const QVariantList& values = {});
    void logError(const QString& step, const QString& text);
    // Adds each column that the table lacks, one statement each.
    void addColumns(const QString& step, const QString& table, const std::vector<Col>& cols);
    // Adds one column and fills it for the rows already there, both or neither.
    void addColumnAndFill(const QString& step, const QString& table, const Col& col, const QString& fillSql,
                          const QVariantList& fillValues);
    // Creates a missing table, with its unique key index when it has one
    // (the key column then refuses Null, as the index always did).
    void createTable(const QString& step, const QString& table, const std::vector<Col>& cols,
                     const QString& uniqueIndex = {}, const QString& uniqueColumn = {});

private:
    QSqlDatabase db_;
    QString place_;
    bool changed_ = false;
    bool failed_ = false;
};

// The first step: table User must be readable, and an empty one gets the
// first account. False (with the driver's description in *mainError) when
// User cannot be read; nothing else should run then.
bool ensureFirstAccount(Upgrader& u, QString* mainError = nullptr);

// Every table and column step after the accounts: the columns of Door,
// Reader, TGSetting, Employee, Access and User, the tables SwitchCard, Lang,
// OnTimeRev, AlarmTZ, DoorConnect and DoorKey, and the relay rows 1 to 96.
void upgradeTables(Upgrader& u);

// The receive windows (read at every tick of the console's main loop) and
// the door link states (written by every polling pass).
void createOnTimeRev(Upgrader& u);
void createDoorConnect(Upgrader& u);

// The swipe direction column Access.in_out, looked for by name and added when
// missing. The console adds it at its start, before the login's steps; the
// attendance program adds it in the same place, so Access gets its columns
// in the same order whichever program starts first. False (with the driver's
// text) when it cannot be added; *added tells whether it was.
bool addAccessInOut(const QSqlDatabase& db, bool* added = nullptr, QString* error = nullptr);

// ensureFirstAccount, addAccessInOut and then upgradeTables, for a program that has nothing
// of its own to add between them. *changed tells whether anything was
// created or added; kva::db::schemaChanged() has then been called.
bool upgradeSite(QSqlDatabase db, const QString& place, bool* changed = nullptr, QString* mainError = nullptr);

} // namespace kva::schema
