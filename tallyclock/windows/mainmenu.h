#pragma once
// The main window's tables: its menu tree, the toolbar's buttons, which
// action a button runs on which screen, what each screen menu does, and the
// buttons each screen's entry and each add, edit, save and undo leave on.
// The window is built and driven from these tables alone.
#include <QList>
#include <QString>
#include <vector>

namespace tc {

struct MenuItem {
    const char* top;        // the top menu's name ("RegData")
    int topWord;            // its caption word
    const char* name;       // the item's name ("Vaction"); "" for a top menu that is a command itself
    int word;               // the item's caption word
    const char* accessKey;  // appended to the caption ("(&V)")
    int screen;             // the screen it opens, 0 for the other commands
    const char* window;     // the window it opens ("" for the repair and About)
};
// In menu order: RegData, ClassData, SumData, Inquire, Other, then Help.
const std::vector<MenuItem>& menuTree();

struct ButtonDef {
    int word;            // caption
    bool recordTooltip;  // the tooltip is the caption followed by word 176
};
// Buttons 1 to 13 at positions 0 to 12.
const std::vector<ButtonDef>& toolbarButtons();

// The action of button (1-13) on screen (1-8): "N1", "A3", "S5", "P7", "F",
// "X", "Q" and so on; "" where the click does nothing.
QString dispatchCode(int button, int screen);

// A change of buttons 1-11: all off first when `clear`, then `on`, then `off`.
struct ButtonChange {
    bool clear = false;
    QList<int> on;
    QList<int> off;
};

// What a screen menu does before its window shows.
struct ScreenMenu {
    int screen;
    const char* menu;
    const char* window;
    int tab;                  // the window's tab, -1 for none
    bool runTabHandler;       // the leave menus run it even when the tab stays
    QList<const char*> disables;  // the menus of the other windows
    ButtonChange buttons;     // what the menu itself sets
    bool onlyWithShifts;      // ...only while ClassData has rows
};
const std::vector<ScreenMenu>& screenMenus();
// The first menu of a screen, and a menu by name (the shift screen and the
// per-employee form both serve screens 4 and 5).
const ScreenMenu* screenMenu(int screen);
const ScreenMenu* screenMenu(const QString& menu);

// The buttons of screen (1-8) on its entry; screen 1 depends on whether the
// card has leave rows.
ButtonChange entryButtons(int screen, bool hasRows);
// After an add or edit, a save and an undo of screen 1-5. On screen 1 and 3
// buttons 6 and 7 then follow whether the card has rows (done by the
// listing).
ButtonChange addEditButtons(int screen);
ButtonChange saveButtons(int screen);
ButtonChange undoButtons(int screen);

} // namespace tc
