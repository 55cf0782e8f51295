/*
 * Holds the fixed tables that MDIMain builds its menus and toolbar from, and the rules for which
 * buttons a screen enables. A toolbar click goes through dispatchCode to an action code, while a
 * menu click goes through screenMenu to the window, tab, locks and buttons to apply. The entry,
 * add, edit, save and undo functions return a ButtonChange that MDIMain::setButtons carries out.
 * Button and screen numbers start at 1 and must agree across all the tables.
 */
#include "tallyclock/windows/mainmenu.h"

#include "tallyclock/windows/screens.h"

namespace tc {

// Items are grouped by their top name, and the menus appear in the order those names first occur.
// An entry with screen 0 is told apart by its name, so renaming one here means changing
// MDIMain::buildMenus too.
const std::vector<MenuItem>& menuTree() {
    static const std::vector<MenuItem> items = {
        {"RegData", 932, "Vaction", 123, "(&V)", 1, kLeaveWindow},
        {"RegData", 932, "Keyin", 126, "(&K)", 2, kLeaveWindow},
        {"RegData", 932, "PatchSlideData", 157, "(&P)", 3, kLeaveWindow},
        {"ClassData", 933, "ClassSetup", 159, "(&E)", 4, kShiftWindow},
        {"ClassData", 933, "PersonalClass", 160, "(&S)", 5, kShiftWindow},
        {"SumData", 934, "Process", 202, "(&T)", 6, kSettlementWindow},
        {"SumData", 934, "Summary", 203, "(&C)", 7, kSettlementWindow},
        {"Inquire", 935, "Query", 501, "(&Q)", 8, kQueryWindow},
        {"Other", 936, "SetRpt", 317, "(&R)", 0, kReportNameWindow},
        {"Other", 936, "Maintain", 928, "(&M)", 0, kMaintainWindow},
        {"Other", 936, "FixClassData", 941, "(&F)", 0, ""},
        {"Help", 1500, "", 1500, "(&A)", 0, ""},
    };
    return items;
}

// The position gives the button number, which also picks the row in dispatchCode and the icon in
// MDIMain; a reordering has to be made in all three.
const std::vector<ButtonDef>& toolbarButtons() {
    static const std::vector<ButtonDef> buttons = {
        {101, true}, {103, true}, {104, true}, {102, true}, {105, true}, {106, true},  {107, true},
        {108, true}, {173, true}, {109, true}, {113, false}, {920, false}, {114, false},
    };
    return buttons;
}

QString dispatchCode(int button, int screen) {
    // Rows: buttons 1-13; columns: screens 1-8.
    static const char* const table[13][8] = {
        {"N1", "", "", "", "", "", "", ""},
        {"N2", "", "", "", "", "", "", ""},
        {"N3", "", "", "", "", "", "", ""},
        {"N4", "", "", "", "", "", "", ""},
        {"A1", "", "A3", "", "A5", "", "", ""},
        {"D1", "", "D3", "", "D5", "", "", ""},
        {"E1", "E2", "E3", "E4", "E5", "", "", ""},
        {"S1", "S2", "S3", "S4", "S5", "", "", ""},
        {"U1", "U2", "U3", "U4", "U5", "", "", ""},
        {"F", "F", "F", "F", "F", "F", "F", "F"},
        {"P1", "P2", "P3", "P4", "P5", "", "P7", "P8"},
        {"X", "X", "X", "X", "X", "X", "X", "X"},
        {"Q", "Q", "Q", "Q", "Q", "Q", "Q", "Q"},
    };
    if (button < 1 || button > 13 || screen < 1 || screen > 8) return QString();
    // Button 5 on screen 3 reads table[4][2], "A3". The digit is the screen, except in the N
    // codes, where 1 to 4 mean first, previous, next and last.
    return QString::fromLatin1(table[button - 1][screen - 1]);
}

const std::vector<ScreenMenu>& screenMenus() {
    // Each list names the menus to lock while a window is open. Menus that share the window are
    // left out: notSettlement omits Process and Summary, so the user can still switch between
    // them.
    static const QList<const char*> notLeave{"ClassSetup", "PersonalClass", "Process", "Summary", "Query"};
    static const QList<const char*> notShift{"Vaction", "Keyin", "PatchSlideData", "Process", "Summary", "Query"};
    static const QList<const char*> notClassForm{"Vaction", "Keyin",  "PatchSlideData", "ClassSetup", "PersonalClass",
                                                 "Process", "Summary", "Query"};
    static const QList<const char*> notSettlement{"Vaction", "Keyin", "PatchSlideData", "ClassSetup", "PersonalClass",
                                                  "Query"};
    static const QList<const char*> notQuery{"Vaction", "Keyin", "PatchSlideData", "ClassSetup", "PersonalClass",
                                             "Process", "Summary"};
    static const std::vector<ScreenMenu> menus = {
        {1, "Vaction", kLeaveWindow, 0, true, notLeave, {false, {}, {8}}, false},
        {2, "Keyin", kLeaveWindow, 1, true, notLeave, {}, false},
        {3, "PatchSlideData", kLeaveWindow, 2, true, notLeave, {}, false},
        {4, "ClassSetup", kShiftWindow, 0, false, notShift, {true, {7, 11}, {}}, true},
        {5, "PersonalClass", kShiftWindow, 1, false, notShift, {false, {11, 5, 6, 7}, {}}, false},
        // The per-employee form keeps its calendars by card number, which
        // binds no one to them: the settlement follows each employee's named
        // calendar only. No menu offers it; openScreenMenu(4, "ClassForm")
        // still opens it by this entry.
        {4, "ClassForm", kClassFormWindow, 0, false, notClassForm, {true, {7, 11}, {}}, true},
        {6, "Process", kSettlementWindow, 0, false, notSettlement, {}, false},
        {7, "Summary", kSettlementWindow, 1, false, notSettlement, {false, {11}, {}}, false},
        {8, "Query", kQueryWindow, -1, false, notQuery, {false, {11}, {}}, false},
    };
    return menus;
}

// The first match wins, so screen 4 finds ClassSetup and not ClassForm, which comes later in the
// table. The pointer refers to a static table and stays valid.
const ScreenMenu* screenMenu(int screen) {
    for (const ScreenMenu& m : screenMenus())
        if (m.screen == screen) return &m;
    return nullptr;
}

const ScreenMenu* screenMenu(const QString& menu) {
    for (const ScreenMenu& m : screenMenus())
        if (menu == QLatin1String(m.menu)) return &m;
    return nullptr;
}

ButtonChange entryButtons(int screen, bool hasRows) {
    // With rows, screen 1 leaves buttons 8 and 9 as they were; without rows everything is cleared
    // first, so 6 and 7 end up off.
    switch (screen) {
    case 1: return hasRows ? ButtonChange{false, {1, 2, 3, 4, 5, 6, 7, 10, 11}, {}}
                           : ButtonChange{true, {1, 2, 3, 4, 5, 10, 11}, {}};
    case 2: return {true, {7, 11}, {}};
    case 3: return {true, {5, 6, 7, 10, 11}, {}};
    case 4: return {true, {7, 11}, {}};
    case 5: return {true, {5, 6, 7, 11}, {}};
    case 6: return {false, {}, {11}};
    case 7: return {false, {11}, {}};
    default: return {};
    }
}

ButtonChange addEditButtons(int screen) {
    // Screen 2 swaps 7 for 8 and 9 and leaves the other buttons alone; elsewhere save and undo are
    // all that remain of buttons 1 to 11.
    if (screen == 2) return {false, {8, 9}, {7}};
    return {true, {8, 9}, {}};
}

ButtonChange saveButtons(int screen) {
    switch (screen) {
    // Buttons 8 and 9 stand in both lists; `off` is applied last, so they end up off.
    case 1: return {false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {8, 9}};
    case 2: return {false, {7}, {8, 9}};
    // Button 7 is left off here because saveCorrection sets it afterwards from the number of rows
    // listed.
    case 3: return {true, {5, 6, 10, 11}, {}};
    case 4: return {true, {7, 11}, {}};
    case 5: return {true, {5, 6, 7}, {}};
    default: return {};
    }
}

ButtonChange undoButtons(int screen) {
    switch (screen) {
    case 1: return {false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {8, 9}};
    case 2: return {false, {7}, {8, 9}};
    case 3: return {true, {5, 6, 7, 10, 11}, {}};
    case 4: return {true, {7, 11}, {}};
    case 5: return {true, {5, 6, 7}, {}};
    default: return {};
    }
}

} // namespace tc
