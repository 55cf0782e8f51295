#pragma once
// The attendance program as a whole: the shared state, the login dialog and,
// once an administrator is in, the main frame. main() starts it; tests start
// it the same way.
#include "tallyclock/shell/module.h"

#include <QPointer>
#include <memory>

namespace tc {

class frmLogin;
class MDIMain;

class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The start: the database, its shape, the shared sets, then the login
    // dialog shown. False when the start failed (its error box was shown):
    // the program then ends.
    bool start();

    Shell& shell() { return shell_; }
    // The login dialog while it is up, then nullptr.
    frmLogin* login() const;
    // The main frame once an administrator is in.
    MDIMain* mainFrame() const { return main_.get(); }

private:
    void openMainFrame();

    Shell shell_;
    QPointer<frmLogin> login_;
    std::unique_ptr<MDIMain> main_;
};

} // namespace tc
