#pragma once
// What the attendance program's login dialog does, as a plain function over
// the shell, so tests drive it without a screen. Only an account with every
// right gets in; the fourth failed try ends the program.
#include <QString>
#include <functional>

namespace tc {

struct Shell;

enum class LoginOutcome {
    Accepted,       // an administrator; the defaults are seeded
    WrongPassword,  // no such account or a wrong password: word 606, a failure
    NotAdmin,       // an account without every right: word 605, a failure
    EndProgram,     // the fourth failure: the program was ended
    Unusable,       // table User cannot be read, or the seeding failed: the error box; no failure counted
};

// The dialog's boxes, as the outcome needs them emptied.
struct LoginBoxes {
    std::function<void()> clearPassword;
    std::function<void()> clearBoth;  // and the focus back to the name box
};

// One press of OK. The name and password lose their outer blanks; the
// password is digested as typed (letter case counts) and the name matches
// in any letter case. failCount counts the failures of this dialog; the
// fourth ends the program through kva::exitProgram, after its box. On
// success the shell's CurrentAccount holds the name and the defaults are
// seeded, and a box names every range a settlement left half settled
// (settlemark.h); a seeding failure shows the error box and leaves the
// dialog open.
LoginOutcome CheckLogin(Shell& shell, const QString& userName, const QString& password, int& failCount,
                        const LoginBoxes& boxes = {});

} // namespace tc
