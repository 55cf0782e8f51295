#include "tallyclock/shell/login.h"

#include "common/cipher.h"
#include "common/clsaccu.h"
#include "platform/db.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/settlemark.h"
#include "tallyclock/shell/words.h"

#include <QSqlQuery>

namespace tc {

namespace {

const char kProcedure[] = "cmdOK_Click";

LoginOutcome failed(int word, int& failCount) {
    kva::MsgBox(GetWord(word) + QStringLiteral(" ! "), kva::vbCritical);
    if (++failCount > 3) {
        kva::exitProgram(0);
        return LoginOutcome::EndProgram;
    }
    return word == 606 ? LoginOutcome::WrongPassword : LoginOutcome::NotAdmin;
}

} // namespace

LoginOutcome CheckLogin(Shell& s, const QString& userName, const QString& password, int& failCount,
                        const LoginBoxes& boxes) {
    const QSqlDatabase db = kva::db::connection();
    const QString name = kva::TrimSpaces(userName);
    kva::clsAccu accu(db);
    if (!accu.Login(name, kva::TrimSpaces(password))) {
        // A table that cannot be read would refuse the right password too;
        // that is no failed try of the operator.
        QSqlQuery q(db);
        QString why;
        if (!kva::db::exec(q, "SELECT COUNT(*) FROM \"User\"", {}, &why)) {
            ErrorBox(kProcedure, kva::db::databasePath(), why);
            return LoginOutcome::Unusable;
        }
        if (boxes.clearPassword) boxes.clearPassword();
        return failed(606, failCount);
    }
    s.CurrentAccount.PresentUser(name);
    if (accu.GetUser().Rights != kva::kAllRights) {
        const LoginOutcome r = failed(605, failCount);
        if (r != LoginOutcome::EndProgram && boxes.clearBoth) boxes.clearBoth();
        return r;
    }
    if (!SeedDefaults(s, kProcedure)) return LoginOutcome::Unusable;
    // A range a settlement left half settled, until it is settled again.
    nameHalfSettled(db, QStringLiteral("cmdOK_Click / half settled"), true);
    // Calendars or leave kinds whose names differ only by blanks: kept
    // apart, and the operator is told so once, at the start.
    nameTwinsAtStart(db, QStringLiteral("cmdOK_Click / names shown alike"), true);
    return LoginOutcome::Accepted;
}

} // namespace tc
