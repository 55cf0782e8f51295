#pragma once
// What the login dialog does, as plain functions over the database and the
// main window's command switches (by name), so tests drive it without a
// screen.
#include "gatemind/core/rights.h"
#include "platform/db.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace kva {
class clsAccu;
}

namespace gm {

class DatabaseHolder;

enum class LoginOutcome {
    Accepted,    // the account is in: menus opened by its rights, LoginData row written
    Refused,     // wrong name or password; the dialog stays for the next try
    Unusable,    // the database cannot be read or written: said so, the try not counted
    EndProgram,  // the fourth refusal: the program was ended
};

// One press of OK. retry counts the refusals of this dialog. First the
// database itself: when it cannot be read or written, a box says so, naming
// the file, and nothing else runs (no try counted, nothing written). On a
// refusal clearPassword runs, then the word 235 box; the fourth refusal ends
// the program through kva::exitProgram. On success: the rights of the account
// are applied (fail closed), a LoginData row holds the trimmed name and the
// time, and mnuLogin is disabled. A refusal leaves the Login menu as it is.
LoginOutcome CheckLogin(CommandSwitches& mainWindow, const QString& userName, const QString& password, int& retry,
                        const QSqlDatabase& db = kva::db::connection(),
                        const std::function<void()>& clearPassword = {});

// What the dialog's load does before it shows: the site folder as current
// folder and, when requested, the compaction (during which `others`, the
// controller link when one runs, lets go of the database).
void LoginLoad(DatabaseHolder* others = nullptr);

// What the dialog's activation does: the login-time schema upgrade. A
// failure to read table User shows word 227, "(main):" and the database
// message (the file and the reason).
void LoginActivate();

} // namespace gm

namespace gm::Module1 {

// The program-wide account object (its PresentUser is the name of the last
// login attempt).
kva::clsAccu& SharedAccu();

} // namespace gm::Module1
