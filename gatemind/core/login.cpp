/*
 * Runs a login from the trimmed input to the switched main window: a database check, the account
 * object, the PatchSlide accounts when that one refuses, then the rights, the login record and the
 * menu switch. Only an unusable database or a refusal stops the sequence; failures in the other
 * steps are logged or shown and the login goes on. The dialog's load and activation steps and the
 * program-wide account object live here too. Box texts come from GetWord, with English as the
 * fallback.
 */
#include "gatemind/core/login.h"

#include "common/cipher.h"
#include "common/clsaccu.h"
#include "common/schema.h"
#include "gatemind/core/compaction.h"
#include "gatemind/core/dbcheck.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/rights.h"
#include "gatemind/core/upgrade.h"
#include "gatemind/core/words.h"
#include "platform/clock.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QSqlQuery>

namespace gm {

namespace {
QString word(int n, const char* english) {
    const QString w = Module1::GetWord(n);
    return w.isEmpty() ? QString::fromUtf8(english) : w;
}
} // namespace

LoginOutcome CheckLogin(CommandSwitches& mainWindow, const QString& userName, const QString& password, int& retry,
                        const QSqlDatabase& db, const std::function<void()>& clearPassword) {
    kva::clsAccu::setWordSource(&Module1::GetWord);
    // A database that cannot be read or written would refuse the right
    // password too; that is no failed try of the operator.
    const QString problem = DatabaseProblem(db);
    if (!problem.isEmpty()) {
        const QString text = DatabaseMessage(problem);
        kva::logError("frmLogin.cmdOK / database", text);
        kva::MsgBox(text, kva::vbCritical);
        return LoginOutcome::Unusable;
    }
    QString why;
    if (!kva::schema::ensureLoginTables(db, &why)) kva::logError("frmLogin.cmdOK / late tables", why);

    const QString name = kva::TrimSpaces(userName);
    const QString pass = kva::TrimSpaces(password);
    kva::clsAccu accu(db);
    bool ok = accu.Login(name, pass);
    Module1::SharedAccu().PresentUser(name);
    if (!ok) {
        // VerifyPatchSlide empties why before anything else, so a text left there by
        // ensureLoginTables is not shown as a failure of this step.
        ok = Module1::VerifyPatchSlide(name.toLower(), pass, &why, db);
        if (!why.isEmpty()) Module1::ShowErrorBox("frmLogin.cmdOK / fallback accounts", QString(), why);
    }

    if (!ok) {
        if (clearPassword) clearPassword();
        kva::MsgBox(word(235, "Incorrect user name or password") + " ! ", kva::vbCritical);
        // With retry starting at 0, refusals 1 to 3 return Refused; the one that raises it to 4
        // ends the program.
        if (++retry > 3) {
            kva::exitProgram(0);
            return LoginOutcome::EndProgram;
        }
        return LoginOutcome::Refused;
    }

    // A failure here or in the login record is shown but does not take the login back: the outcome
    // is still Accepted.
    if (!Module1::ApplyRights(mainWindow, name, db, &why))
        Module1::ShowErrorBox("frmLogin.cmdOK / rights", QString(), why);
    QSqlQuery q(db);
    if (!kva::db::exec(q, "INSERT INTO LoginData (LoginID, LoginDate) VALUES (?, ?)",
                       {name, kva::schema::dateText(kva::appClock().now())}, &why))
        Module1::ShowErrorBox("frmLogin.cmdOK / login record", QString(), why);
    mainWindow.setEnabled("mnuLogin", false);
    return LoginOutcome::Accepted;
}

void LoginLoad(DatabaseHolder* others) {
    Module1::SetStartDir();
    if (CompactRequested()) Module1::MDBcompact(others);
}

void LoginActivate() {
    kva::clsAccu::setWordSource(&Module1::GetWord);
    QString mainError;
    if (!UpgradeAtLogin(&mainError))
        kva::MsgBox(word(227, "Error") + "(main):" + DatabaseMessage(mainError), kva::vbOKOnly,
                    QCoreApplication::applicationName());
}

} // namespace gm

namespace gm::Module1 {

// Made on first use and separate from the account object that CheckLogin builds on its own db;
// CheckLogin only sets the user name in this one.
kva::clsAccu& SharedAccu() {
    static kva::clsAccu accu;
    return accu;
}

} // namespace gm::Module1
