#include "gatemind/mainwindow/startup.h"

#include "common/schema.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/records/olddatabase.h"
#include "gatemind/records/recordexport.h"
#include "gatemind/records/tabletext.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/sitefile.h"
#include "platform/sitefolder.h"

#include <QFile>
#include <QFileInfo>

namespace gm::startup {

using kva::db::quoteIdent;

void prepareDatabase(const QSqlDatabase& db) {
    QString error;
    if (kva::db::tableExists(db, "Upload_Error") &&
        !kva::db::exec(db, "DELETE FROM " + quoteIdent("Upload_Error"), {}, &error))
        kva::logError("frmMain.Form_Load / Upload_Error", error);

    if (kva::db::tableExists(db, "Door") && !kva::db::columnExists(db, "Door", "MultiController") &&
        !kva::db::exec(db, "ALTER TABLE " + quoteIdent("Door") + " ADD " + quoteIdent("MultiController") + " INTEGER NULL",
                       {}, &error))
        kva::logError("frmMain.Form_Load / MultiController", error);

    CreateMainLoopTables(db);
    // The person upload's retry lists, which the log-in creates: the console
    // uploads by itself before anyone logs in (the cards whose enable day
    // came).
    if (kva::db::tableExists(db, "Employee")) kva::schema::ensureLoginTables(db);

    doorStates().resetFromDatabase(db);
}

QString takeBackCutImports(const QSqlDatabase& db, const std::function<void(const QString& text)>& show) {
    if (!db.isOpen()) return {};
    const QStringList roads{QString::fromLatin1(kRecordConversionRoad), QString::fromLatin1(kTableImportRoad),
                            QString::fromLatin1(kRawReimportRoad)};
    const QString place = QStringLiteral("Gatemind / cut import");
    QString text, error;
    // The runs named are out once they are in the error log and the
    // operator has seen them: only then are they taken for told.
    const bool ok = kva::db::takeBackCutJobs(
        db, roads,
        [&](const QStringList& named, const QString& failure) {
            kva::logErrors(place, named);
            QStringList lines = named;
            if (!failure.isEmpty()) lines << failure;
            // Each line says what became of its run: taken back, kept to go
            // on from, or held (it may still run on another workstation).
            text = QStringLiteral("These runs did not end here as they should (a crash cut them, or they may "
                                  "still run on another workstation):\r\n") +
                   lines.join(QStringLiteral("\r\n"));
            if (show) show(text);
        },
        &error);
    if (!ok) kva::logError(place, error);
    return text;
}

QByteArray defaultAutoClassText() {
    return "11,0800,1200,0000000,1\r\n"
           "12,1200,1300,0000000,2\r\n"
           "13,1300,1730,0000000,4\r\n";
}

bool createDefaultAutoClass() {
    const QString path = kva::findSiteFile("AutoClass.txt");
    if (QFileInfo::exists(path)) return false;
    QFile f(path);
    QString why;
    if (!kva::openSiteFile(f, QIODevice::WriteOnly, &why) || f.write(defaultAutoClassText()) < 0 || !f.flush()) {
        kva::logError("frmMain.CreateDefaultAutoClass", path + ": " + (why.isEmpty() ? f.errorString() : why));
        return false;
    }
    return true;
}

} // namespace gm::startup
