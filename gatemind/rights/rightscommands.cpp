/*
 * Links six menu command names to the windows they open, each shown modally over the window that
 * gave the command.
 */
#include "gatemind/rights/rightscommands.h"

#include "gatemind/rights/frmautoclass.h"
#include "gatemind/rights/frmholiday.h"
#include "gatemind/rights/frminquireaccess.h"
#include "gatemind/rights/frmperson.h"
#include "gatemind/rights/frmtimegroup.h"
#include "gatemind/rights/frmtimezone.h"
#include "gatemind/windows/windowcontext.h"

namespace gm {

void registerRightsCommands() {
    using namespace rights;
    // The handlers capture nothing; the context comes in when the command runs, and this window
    // and frmInquireAccess get a WindowContext made from it.
    registerCommand("mnuTG", [](CommandContext& c) { frmTimeGroup::showModal(WindowContext::of(c), c.window); });
    // Despite its name this opens the time-zone editor, in mode 0 and with no code chosen.
    registerCommand("mnuTimeGroup", [](CommandContext& c) { frmTimeZone::showModal(0, QString(), c.window); });
    registerCommand("mnuHoliday", [](CommandContext& c) { frmHoliday::showModal(c.window); });
    registerCommand("mnuAutoCalss", [](CommandContext& c) { frmAutoClass::showModal(c.window); });
    registerCommand("mnuPerson", [](CommandContext& c) { frmPerson::showModal(c.window); });
    registerCommand("mnuInquireAccess",
                    [](CommandContext& c) { frmInquireAccess::showModal(WindowContext::of(c), c.window); });
}

} // namespace gm
