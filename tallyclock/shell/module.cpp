#include "tallyclock/shell/module.h"

#include "common/schema.h"
#include "common/siteupgrade.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/settlemark.h"
#include "tallyclock/shell/words.h"

namespace tc {

namespace {

const char kProcedure[] = "Main";

// The operator gets the file and the database's reason; the statement that
// failed goes to the error log only.
void databaseBox(const QString& error) {
    const int statement = error.indexOf(QLatin1String(" ["));
    if (statement >= 0) kva::logError(QStringLiteral("Main / site database"), error);
    ErrorBox(kProcedure, kva::db::databasePath(), statement >= 0 ? error.left(statement) : error);
}

struct SharedSet {
    kva::Recordset Shell::*rs;
    const char* name;
    const char* sql;
    kva::Recordset::LockType lock;
};

// The sets the start opens. Column names only: a heading is the grid's, so
// the text is the same in every language.
const SharedSet kSharedSets[] = {
    {&Shell::EmployeeRs, "EmployeeRs", "SELECT * FROM Employee ORDER BY ID", kva::Recordset::Optimistic},
    {&Shell::KeyinRs, "KeyinRs", "SELECT * FROM Keyin", kva::Recordset::Optimistic},
    {&Shell::AkindRs, "AkindRs", "SELECT KindNbr, KindName, KindMone, Siralnum FROM Akind ORDER BY KindNbr",
     kva::Recordset::Optimistic},
    {&Shell::AccessRs, "AccessRs", "SELECT * FROM Access", kva::Recordset::Optimistic},
    {&Shell::ClassDataRs, "ClassDataRs", "SELECT * FROM ClassData ORDER BY CsNum", kva::Recordset::Optimistic},
    {&Shell::ClassGridRs, "ClassGridRs",
     "SELECT CsNum, CsName, CsTs, CsTe, CsWh, CsLm, CsEm, Cs2d, CsAs, CsAe, CsBs, CsBe, CsCs, CsCe"
     " FROM ClassData ORDER BY CsNum",
     kva::Recordset::Optimistic},
};

// An import that a crash or a power loss cut midway left marks of the chunks
// it had committed: those rows are taken back, so a run of the same file
// again stores each record once, and the operator is told what to run again.
// One that cannot be taken back now (the lock held, a damaged mark) keeps its
// marks for the next start; one whose rows cannot be told apart (an earlier
// version's) or whose end cannot be told (run by another machine, or its
// lock file gone with the site copied from another machine) is held: named
// with its rows, and its import asks the operator before it runs again. The
// program starts all the same.
void takeBackCutImports(const QSqlDatabase& d) {
    QString error;
    const QString place = QStringLiteral("Tallyclock.Main / cut import");
    // Only this program's own imports: the console's may be running now.
    // What is named is out once it is in the error log and the operator has
    // closed its box: a start that ends before names it again.
    const bool ok = kva::db::takeBackCutJobs(
        d, {kLeaveImportRoad, kCorrectionImportRoad},
        [&](const QStringList& named, const QString& failure) {
            if (!named.isEmpty()) {
                kva::logErrors(place, named);
                kva::MsgBox(GetWord(3480) + QStringLiteral("\r\n") + named.join(QStringLiteral("\r\n")),
                            kva::vbExclamation, GetWord(402));
            }
            if (!failure.isEmpty())
                kva::MsgBox(GetWord(3481) + QStringLiteral("\r\n") + failure, kva::vbCritical, GetWord(402));
        },
        &error);
    if (!ok) kva::logError(place, error);
}

} // namespace

QStringList classGridHeadings() {
    QStringList h;
    for (int n : {141, 142, 143, 144, 519, 146, 147, 148, 149, 150, 151, 152, 153, 154}) h << GetWord(n);
    return h;
}

bool Main(Shell& s) {
    QString error;
    kva::schema::noteOpenSiteFolder();
    if (!kva::schema::ensureSiteDatabase(&error)) {
        databaseBox(error);
        return false;
    }
    QSqlDatabase d = kva::db::connection();
    // Before the upgrade writes anything, on the tables as the cut import
    // left them (the digests of its rows cover every column).
    takeBackCutImports(d);
    // The tables and columns the console's login adds, so this program may be
    // the first to start on a new site.
    if (!kva::schema::upgradeSite(d, QStringLiteral("Tallyclock.Main"), nullptr, &error)) {
        databaseBox(error);
        return false;
    }
    d = kva::db::connection();  // a fresh one when the upgrade changed the tables
    // Before the shared sets are open: Summary is made again on an older site.
    // Without it the totals read back as numbers; the program still starts.
    if (!kva::schema::ensureSummaryTexts(d, &error)) kva::logError(QStringLiteral("Tallyclock.Main / Summary"), error);

    for (kva::Recordset* rs : {&s.VactionRs, &s.EmployeeRs, &s.KeyinRs, &s.AkindRs, &s.PatchRs, &s.AccessRs,
                               &s.ClassDataRs, &s.ClassGridRs})
        rs->Close();
    for (const SharedSet& set : kSharedSets) {
        kva::Recordset& rs = s.*set.rs;
        rs.setSource(QString::fromLatin1(set.sql), {}, set.lock);
        if (!rs.OpenDeferred()) {
            ErrorBox(kProcedure, QString::fromLatin1(set.name), rs.lastError());
            return false;
        }
    }
    s.ClassGridHeadings = classGridHeadings();

    if (!kva::schema::ensureSummary2(d, &error)) {
        ErrorBox(kProcedure, QStringLiteral("Summary2"), error);
        return false;
    }
    // The notes of settlement runs; a range one left half settled is named
    // in the error log (the login shows it).
    if (!ensureSettleMarks(d, &error)) {
        ErrorBox(kProcedure, QStringLiteral("SettleMark"), error);
        return false;
    }
    removeUnnotedLocks(d);
    nameHalfSettled(d, QStringLiteral("Tallyclock.Main / half settled"), false);
    return true;
}

void CloseIt(kva::Recordset& rs) {
    if (rs.isOpen()) rs.Close();
}

bool OpenIt(kva::Recordset& rs) { return rs.isOpen() || rs.Open(); }

} // namespace tc
