#include "tallyclock/windows/program.h"

#include "tallyclock/windows/frmlogin.h"
#include "tallyclock/windows/mdimain.h"

namespace tc {

Program::Program() = default;

frmLogin* Program::login() const { return login_.data(); }

Program::~Program() {
    delete login_.data();
    main_.reset();
}

bool Program::start() {
    if (!Main(shell_)) return false;
    auto* dlg = new frmLogin(shell_, [this] { openMainFrame(); });
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    login_ = dlg;
    dlg->show();
    return true;
}

void Program::openMainFrame() {
    // Shown before the login closes, so the program never stands without a window.
    main_ = std::make_unique<MDIMain>(shell_);
    main_->showMaximized();
}

} // namespace tc
