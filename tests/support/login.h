#pragma once
// Logging the console in as an operator does: its Login command, then the
// login dialog filled in and OK pressed.
#include "tests/support/modal.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace kva::test {

// Triggers `login` (the Login command of a shown main window) and answers
// its dialog with the account given, the site's seeded one by default.
// True when the dialog came; whether the login took is for the caller to see.
inline bool logInThrough(QAction* login, const QString& user = QStringLiteral("corvane"),
                         const QString& password = QStringLiteral("wumbat")) {
    // Shared with the poll, which may outlive this call when no dialog comes.
    auto up = std::make_shared<bool>(false);
    whenUp(QStringLiteral("frmLogin"), [up, user, password](QDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->setText(user);
        d->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(password);
        d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    }, up.get());
    login->trigger();
    return *up;
}

} // namespace kva::test
