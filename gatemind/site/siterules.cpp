/*
 * Maps a controller model number to its picture key, its menu item states and the layout of its
 * sheet. The functions return names and flags and touch no widget themselves. Both state builders
 * set common values first and then let the model's case overwrite them, so the order of the steps
 * decides the result. A name without an entry is one the rules for that model leave alone.
 */
#include "gatemind/site/siterules.h"

namespace gm::site {

QString pictureKey(int model) {
    switch (model) {
    case 3: return "ctrR510";
    case 4: case 8: case 13: return "ctrR520";
    case 5: case 6: return "ctrR610";
    case 9: return "ctrR710";
    case 11: return "ctrR910";
    case 12: return "ctrR440";
    default: return "ctr";
    }
}

QStringList controllerCommands() {
    // The names serve as keys, so menuStates has to use the same spelling, "munAddRds" and
    // "mnuEarseZM" included.
    return {"mnuDelete",       "mnuResetRealtime", "mnuResetBatch",          "mnuClear",        "mnuDelRecord",
            "mnuDelPAM",       "mnuEarseZM",       "mnuEarseVM",             "mnuEarseHM",      "mnuReceive",
            "mnuSetupCtr",     "mnuSearchCtr",     "mnuTime",                "mnuSetHoliday",   "mnuAutoClass",
            "mnuTZsetting",    "mnuUploadCardTZsetting", "mnuFreeAccessTZ",  "mnuSetBlockCardNo", "mnuOpenDoor",
            "mnuProperty",     "munAddRds"};
}

QHash<QString, bool> menuStates(bool enabled, int model) {
    QHash<QString, bool> s;
    for (const char* n : {"mnuDelete", "mnuProperty", "mnuSetupCtr", "mnuSearchCtr", "mnuTZsetting", "mnuOpenDoor",
                          "mnuReceive", "mnuTime", "mnuSetHoliday", "mnuDelRecord", "mnuDelPAM", "mnuClear",
                          "mnuFreeAccessTZ", "mnuUploadCardTZsetting", "mnuResetBatch", "mnuResetRealtime",
                          "mnuSetBlockCardNo"})
        s[QString::fromLatin1(n)] = enabled;
    // This one ignores enabled; the cases below switch it off for models 1, 3, 5, 6 and 11.
    s["mnuAutoClass"] = true;
    s["munAddRds"] = model == 10;

    // A later call wins over the states above. Apart from the erase items, the cases only switch
    // items off, so they never turn on an item that enabled left off.
    auto set = [&](std::initializer_list<const char*> names, bool on) {
        for (const char* n : names) s[QString::fromLatin1(n)] = on;
    };
    const auto erase = {"mnuEarseZM", "mnuEarseVM", "mnuEarseHM"};
    switch (model) {
    case 1: case 5: case 6:
        set(erase, false);
        set({"mnuAutoClass", "mnuFreeAccessTZ", "mnuSetBlockCardNo"}, false);
        break;
    case 2:
        set(erase, false);
        set({"mnuFreeAccessTZ", "mnuSetBlockCardNo"}, false);
        break;
    case 3:
        set(erase, false);
        set({"mnuAutoClass", "mnuUploadCardTZsetting", "mnuFreeAccessTZ", "mnuSetBlockCardNo"}, false);
        break;
    case 4:
        set(erase, false);
        set({"mnuSetBlockCardNo"}, false);
        break;
    // The erase items go on here even when enabled is false.
    case 8: case 9: case 12:
        set(erase, true);
        set({"mnuSetBlockCardNo"}, false);
        break;
    case 10:
        set(erase, true);
        set({"mnuSearchCtr", "mnuUploadCardTZsetting", "mnuFreeAccessTZ", "mnuSetBlockCardNo"}, false);
        break;
    case 11:
        // The R910/R911 only take parameters and open the door.
        set(erase, false);
        set({"mnuResetRealtime", "mnuResetBatch", "mnuClear", "mnuReceive", "mnuTime", "mnuSetHoliday",
             "mnuTZsetting", "mnuDelRecord", "mnuSearchCtr", "mnuAutoClass", "mnuUploadCardTZsetting",
             "mnuFreeAccessTZ", "mnuSetBlockCardNo"},
            false);
        break;
    // mnuSetBlockCardNo isn't switched off for this model, so it follows enabled.
    case 13:
        set(erase, true);
        break;
    // The hash then has no entry for the three erase items; test with contains, because reading a
    // missing key gives false.
    default:  // 7 and numbers outside the list: the erase items keep their state
        break;
    }
    return s;
}

SheetLayout sheetLayout(int model, bool adding) {
    SheetLayout l;
    auto on = [&](std::initializer_list<const char*> names, bool v) {
        for (const char* n : names) l.enabled[QString::fromLatin1(n)] = v;
    };
    // Common to every model.
    if (adding) l.enabled["cmdSettingDoorPin"] = false;
    // The model cases overwrite some of these: chkperson comes back on for model 2, Frame9 for
    // model 4, and Frame10 for models 4, 8, 9 and 12.
    on({"chkperson", "Frame9", "Frame10"}, false);
    on({"chkShowName", "Frame6", "OpCard0", "OpCard1", "chkReceiver"}, true);
    l.shown["CmdVersion"] = false;

    // The older models' common row: tab 2, anti-passback, time groups and
    // repeat block on; card-mode zone, Ruzividu and version off.
    auto older = [&](bool showName, bool frame7, bool repeat) {
        l.timeZoneTab = 1;
        l.chkIdCaption = 133;
        on({"chkantipass", "chkTG"}, true);
        // The three flags cover where the older models differ: models 1 and 5 get the same layout,
        // and model 6 differs from them by having repeat off.
        on({"chkShowName"}, showName);
        on({"Frame7"}, frame7);
        on({"chkrepeat"}, repeat);
        l.shown["cmdAdvanced"] = false;
    };
    switch (model) {
    case 1: older(false, false, true); break;
    case 2:
        older(true, true, true);
        on({"chkperson"}, true);
        break;
    case 3:
        l.timeZoneTab = -1;
        l.chkIdCaption = 1228;
        on({"chkShowName", "chkantipass", "Frame7", "chkTG", "chkrepeat", "OpCard1"}, false);
        l.shown["cmdAdvanced"] = false;
        break;
    case 4:
        older(true, true, true);
        on({"Frame9", "Frame10"}, true);
        // Must come after older, which hides the button.
        l.shown["cmdAdvanced"] = true;
        break;
    case 5: older(false, false, true); break;
    case 6: older(false, false, false); break;
    // These models skip older, so the tab, caption, anti-passback, time group and repeat settings
    // keep what SheetLayout starts with.
    case 8: case 9: case 12:
        on({"Frame10"}, true);
        l.shown["cmdAdvanced"] = true;
        l.shown["CmdVersion"] = true;
        break;
    case 10:
        // Switches off items the common steps turned on, but chkReceiver stays enabled, unlike for
        // model 11.
        on({"chkShowName", "Frame7", "chkrepeat", "OpCard1", "Frame6", "OpCard0"}, false);
        on({"txtwatchsec", "Label2", "txtSec", "lblSec", "Label3"}, false);
        l.shown["cmdAdvanced"] = true;
        break;
    case 11:
        l.timeZoneTab = -1;
        l.chkIdCaption = 1228;
        on({"chkShowName", "chkantipass", "Frame7", "chkTG", "chkrepeat", "OpCard1", "Frame6", "OpCard0", "chkID",
            "chkReceiver"},
           false);
        l.clearReceiver = true;
        l.shown["cmdAdvanced"] = false;
        break;
    default:  // 7, 13 and numbers outside the list: the common steps only
        // cmdAdvanced gets no entry in shown, and CmdVersion stays hidden.
        break;
    }
    return l;
}

} // namespace gm::site
