/*
 * Ties each leave window's name to a function that builds it when called, so registering creates
 * no window; each call gives a new one, made with the main window passed in.
 */
#include "tallyclock/leave/register.h"

#include "tallyclock/leave/frmfinder.h"
#include "tallyclock/leave/frmmaintain.h"
#include "tallyclock/leave/frmvactiontype.h"
#include "tallyclock/windows/screens.h"

namespace tc {

void registerLeaveWindows() {
    registerScreen(QString::fromLatin1(kLeaveWindow), [](MDIMain& m) -> Screen* { return new frmVactionType(m); });
    registerWindow(QString::fromLatin1(kFinderWindow), [](MDIMain& m) -> QWidget* { return new frmFinder(m); });
    registerWindow(QString::fromLatin1(kMaintainWindow), [](MDIMain& m) -> QWidget* { return new frmMaintain(m); });
}

} // namespace tc
