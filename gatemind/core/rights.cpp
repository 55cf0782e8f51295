/*
 * Turns one account's stored rights string into enabled and visible switches on a window, and maps
 * a controller type to the menus it shows. ApplyRights drives the sequence: it disables the
 * governed commands, reads the string and the edition setting, and hands both to ApplyRightsString
 * once neither has failed. RightsTable is the shared map from string position to command, so
 * disabling and granting walk the same rows. ReaderMenusOf and SetStartDir stand apart from that
 * path.
 */
#include "gatemind/core/rights.h"

#include "platform/errorlog.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"

#include <QDir>
#include <QSqlQuery>

namespace gm {

namespace {
void setEnabled(CommandSwitches& w, const QString& name, bool on) { w.setEnabled(name, on); }

void setVisible(CommandSwitches& w, const QString& name, bool on) { w.setVisible(name, on); }

// Counted from 1 like RightsItem::position, and has to stay the position of the mnuTimeGroup row
// in RightsTable.
const int kEditionPosition = 11;
} // namespace

// Built on the first call and kept for the run, so the returned reference stays valid. Granting
// goes by the stored position, not by the place in the list.
const QList<RightsItem>& RightsTable() {
    static const QList<RightsItem> table = {
        {1, "mnuStartSetup", "mnuFile", 360, nullptr},
        {2, "mnuSaveAS", "mnuFile", 157, nullptr},
        {3, "mnuAutoAdjustTime", "mnuFile", 485, nullptr},
        {4, "mnuDatabase", "mnuFile", 342, nullptr},
        {5, "mnuInport", "mnuFile", 158, nullptr},
        {6, "mnuPicture", "mnuFile", 445, nullptr},
        {7, "mnuuser", "mnuFile", 159, "tb_user"},
        {8, "mnuConnet", "mnuBasic", 162, nullptr},
        {9, "mnuEmployee", "mnuBasic", 164, nullptr},
        {10, "mnuHoliday", "mnuBasic", 165, nullptr},
        {11, "mnuTimeGroup", "mnuBasic", 252, nullptr},
        {12, "mnuCtr", "mnuBasic", 163, "tb_ctr"},
        {13, "mnuTG", "mnuBasic", 167, nullptr},
        {14, "mnuInquireAccess", "mnuBasic", 1210, "tb_access"},
        {15, "mnuPerson", "mnuBasic", 603, nullptr},
        {16, "mnuSetReport", "mnuBasic", 166, nullptr},
        {17, "mnuInquiryToday", "mnuAccess", 446, nullptr},
        {18, "mnuInquiryAll", "mnuAccess", 169, nullptr},
        {19, "mnuInquiryID", "mnuAccess", 170, nullptr},
        {20, "mnuInquirydate", "mnuAccess", 172, nullptr},
        {21, "mnuInquiry", "mnuAccess", 152, nullptr},
        {22, "mnuRecord", "mnuView", 175, nullptr},
        {23, "mnuViewerrData", "mnuView", 403, nullptr},
        {24, "NewTimeGroup", "mnuBasic", 1205, nullptr},
        {25, "mnuSwitchCard", "mnuBasic", 1314, nullptr},
        {26, "mnuTxtFormat", "mnuFile", 1315, nullptr},
        {27, "mnuInquiryDep", "mnuAccess", 1224, nullptr},
    };
    return table;
}

QStringList TopMenus() { return {"mnuFile", "mnuBasic", "mnuAccess", "mnuView"}; }

// The setting is parsed as a decimal and cut toward zero, so "2.7" gives 2. Unreadable text also
// returns -1, the same value as the time-zone edition, so only *ok tells the two apart.
int MenuEdition(bool* ok) {
    const QString v = kva::GetSetting("DI-Roriz", "Startup", "Get_CPU_Type", "-1").trimmed();
    bool good = false;
    const double d = v.toDouble(&good);
    if (ok) *ok = good;
    return good ? int(d) : -1;
}

void DisableGoverned(CommandSwitches& mainWindow) {
    for (const QString& m : TopMenus()) setEnabled(mainWindow, m, false);
    for (const RightsItem& r : RightsTable()) {
        setEnabled(mainWindow, r.menu, false);
        if (r.button) setEnabled(mainWindow, r.button, false);
    }
    // This command has no row in RightsTable, so the loop above does not reach it.
    setEnabled(mainWindow, "mnuAutoCalss", false);
}

void ApplyRightsString(CommandSwitches& mainWindow, const QVariant& accessItem2, int edition) {
    const QString rights = accessItem2.isNull() ? QString() : accessItem2.toString();
    for (const RightsItem& r : RightsTable()) {
        // The length test comes first and guards the index. With "101", positions 1 and 3 are
        // granted, 2 is withheld, and 4 to 27 are withheld because the string has ended.
        const bool granted = r.position <= rights.size() && rights[r.position - 1] == u'1';
        if (r.position == kEditionPosition) {
            if (edition == -1) {
                setVisible(mainWindow, "mnuTimeGroup", true);
                setEnabled(mainWindow, "mnuTimeGroup", granted);
                // Only hidden here; it stays disabled because DisableGoverned switched it off
                // beforehand.
                setVisible(mainWindow, "mnuAutoCalss", false);
            } else {
                // The automatic-duty edition always offers its duty schedule.
                setVisible(mainWindow, "mnuTimeGroup", false);
                setVisible(mainWindow, "mnuAutoCalss", true);
                // The character at position 11 has no say in this edition, so even an empty string
                // leaves this command enabled.
                setEnabled(mainWindow, "mnuAutoCalss", true);
            }
            // Skips the general rule below, which would set mnuTimeGroup by its character even in
            // the edition that hides it.
            continue;
        }
        // Only enabled or disabled: the items the window never shows stay hidden.
        setEnabled(mainWindow, r.menu, granted);
        if (r.button) setEnabled(mainWindow, r.button, granted);
    }
    for (const QString& m : TopMenus()) setEnabled(mainWindow, m, true);
}

} // namespace gm

namespace gm::Module1 {

bool ApplyRights(CommandSwitches& mainWindow, const QString& loginId, const QSqlDatabase& db, QString* error) {
    DisableGoverned(mainWindow);
    // An empty why is the mark of success for the steps below, so each failing branch has to leave
    // text in it.
    QString why;
    QVariant rights;
    {
        QSqlQuery q(db);
        if (!kva::db::exec(q, "SELECT AccessItem2 FROM \"User\" WHERE UPPER(LoginID) = UPPER(?)", {loginId}, &why)) {
            // why holds the driver's text
        } else if (!q.next()) {
            why = "no rights are stored for " + loginId;
        } else {
            // A null string is no failure: the account is applied with its table commands
            // withheld, yet the top menus still open.
            rights = q.value(0);
        }
    }
    bool editionOk = true;
    // Read only after the query succeeded, so an earlier reason is not replaced by one about the
    // setting.
    const int edition = why.isEmpty() ? MenuEdition(&editionOk) : -1;
    if (why.isEmpty() && !editionOk) why = "the menu edition setting Get_CPU_Type is not a number";
    if (!why.isEmpty()) {
        kva::logError("Module1.ApplyRights", why);
        if (error) *error = why;
        return false;
    }
    ApplyRightsString(mainWindow, rights, edition);
    if (error) error->clear();
    return true;
}

// A type without a case returns no menus and 0, which leaves the tab as it is. Type 3 is the one
// that hides the tab.
ReaderMenus ReaderMenusOf(int readerType) {
    ReaderMenus m;
    switch (readerType) {
    case 1: case 2: case 5: m.timeZoneTab = 1; break;
    case 3: m.show = {"mnuTime"}; m.timeZoneTab = -1; break;
    case 4: case 8: case 9: case 12: m.show = {"mnuFreeAccessTZ", "mnuUploadCardTZsetting"}; m.timeZoneTab = 1; break;
    case 13: m.show = {"mnuSetBlockCardNo", "mnuFreeAccessTZ", "mnuUploadCardTZsetting"}; m.timeZoneTab = 1; break;
    default: break;
    }
    return m;
}

// The result of setCurrent is dropped; if the change fails, relative paths go on resolving against
// the previous directory.
void SetStartDir() { QDir::setCurrent(kva::siteFolder()); }

} // namespace gm::Module1
