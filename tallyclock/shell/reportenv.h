#pragma once
// DEreport: the attendance program's report data environment. A map of named
// commands, each an SQL text with its bound values, yielding a record set of
// its own (rsQuery for Query, and so on). The printed reports are bound to
// the commands by name; code may replace a command's text and values, which
// then last for the rest of the run.
//
// The account commands of the old environment (User, AccuFind, AccuEnum,
// CountAdmin) are the account class's own queries: use kva::clsAccu (Login,
// GetUser, NewEnum, CountAdmins), so both programs read table User alike.
//
// Commands run on this thread's site connection and read their rows whole;
// their sets are read-only.
#include "common/recordset.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <map>
#include <memory>

namespace tc {

class ReportEnvironment {
public:
    struct Command {
        QString Name;
        QString CommandText;   // as last set
        QVariantList Values;   // bound by position to its "?" marks
        QString DesignText;    // as declared
        kva::Recordset rs;
    };

    ReportEnvironment();
    ReportEnvironment(const ReportEnvironment&) = delete;
    ReportEnvironment& operator=(const ReportEnvironment&) = delete;

    // The command of that name (letter case ignored), or nullptr.
    Command* Commands(const QString& name);
    // Every command name, in declaration order.
    QStringList commandNames() const;
    // Replaces a command's text and values; its set is closed. False for an
    // unknown name.
    bool setCommandText(const QString& name, const QString& sql, const QVariantList& values = {});
    // Runs a command: its set is closed and opened again on the command's
    // text and values. False (with *error) for an unknown name or a failure.
    bool run(const QString& name, QString* error = nullptr);
    // The set of a command ("Query" or "rsQuery"), or nullptr.
    kva::Recordset* rs(const QString& name);

    // Closes every set and puts the declared texts back.
    void reset();

private:
    std::map<QString, std::unique_ptr<Command>> commands_;  // by lower-case name
    QStringList order_;
};

} // namespace tc
