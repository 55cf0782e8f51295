/*
 * Lets the rights rules, written against the CommandSwitches interface, act on a real window by
 * finding its QActions by object name. Each wrapper puts a short-lived ActionSwitches on the stack
 * and hands it to the rule overload taking that interface.
 */
#include "gatemind/windows/rightsapply.h"

#include <QAction>
#include <QTabWidget>
#include <QWidget>

namespace gm {

namespace {
QAction* action(QWidget* w, const QString& name) { return w ? w->findChild<QAction*>(name) : nullptr; }
} // namespace

void ActionSwitches::setEnabled(const QString& name, bool on) {
    if (QAction* a = action(window_, name)) a->setEnabled(on);
}

void ActionSwitches::setVisible(const QString& name, bool on) {
    if (QAction* a = action(window_, name)) a->setVisible(on);
}

void DisableGoverned(QWidget* mainWindow) {
    ActionSwitches s(mainWindow);
    DisableGoverned(static_cast<CommandSwitches&>(s));
}

void ApplyRightsString(QWidget* mainWindow, const QVariant& accessItem2, int edition) {
    ActionSwitches s(mainWindow);
    ApplyRightsString(static_cast<CommandSwitches&>(s), accessItem2, edition);
}

} // namespace gm

namespace gm::Module1 {

bool ApplyRights(QWidget* mainWindow, const QString& loginId, const QSqlDatabase& db, QString* error) {
    ActionSwitches s(mainWindow);
    return ApplyRights(static_cast<CommandSwitches&>(s), loginId, db, error);
}

void SetReaderMenus(int readerType, QWidget* ctrWindow, QWidget* propertySheet) {
    const ReaderMenus m = ReaderMenusOf(readerType);
    ActionSwitches ctr(ctrWindow);
    // Actions not in the list keep their current visibility.
    for (const QString& name : m.show) ctr.setVisible(name, true);
    // Zero leaves the tab as it is; below, a positive value shows it and a negative one hides it.
    if (m.timeZoneTab == 0 || !propertySheet) return;
    // findChild looks only at descendants, so a sheet that is itself SSTab1 has to be matched
    // first.
    QTabWidget* tabs = propertySheet->objectName() == QLatin1String("SSTab1")
                           ? qobject_cast<QTabWidget*>(propertySheet)
                           : propertySheet->findChild<QTabWidget*>("SSTab1");
    // Index 2 is the third tab, so two tabs are left alone.
    if (tabs && tabs->count() > 2) tabs->setTabVisible(2, m.timeZoneTab > 0);
}

} // namespace gm::Module1
