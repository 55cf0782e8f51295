/*
 * Binds one command name to a handler that opens the employee window modally over the calling
 * window.
 */
#include "gatemind/personnel/personnelcommands.h"

#include "gatemind/personnel/frmemployee.h"
#include "gatemind/windows/windowcontext.h"

namespace gm {

void registerPersonnelCommands() {
    registerCommand("mnuEmployee",
                    [](CommandContext& c) { personnel::frmEmployee::showModal(WindowContext::of(c), c.window); });
}

} // namespace gm
