// The per-model rules of the controller tree and the property sheet, and the
// digit-coded columns of a controller's row, as tables.
#include "gatemind/core/words.h"
#include "gatemind/site/doorrecord.h"
#include "gatemind/site/ruzividu.h"
#include "gatemind/site/siterules.h"

#include <QSqlField>
#include <gtest/gtest.h>

using namespace gm::site;

namespace {

// One row of the tree's enable matrix: the items and their state for models
// 1..13, "other" (0) and after a controller pop-up ("on", "off", "-" kept).
struct MatrixRow {
    // Menu items that share the same states in all 15 situations, so one states string serves the
    // whole list.
    QStringList items;
    QString states;  // 15 fields: models 1..13, other, after pop-up
};

// Expands each row into one menuStates call per column and compares the listed items. An item with
// "-" must be absent from the returned hash, which is different from being present with false.
TEST(ControllerTree, EnableMatrixForEveryModel) {
    const QList<MatrixRow> rows = {
        {{"mnuDelete", "mnuProperty", "mnuSetupCtr", "mnuOpenDoor", "mnuDelPAM"},
         "on on on on on on on on on on on on on on off"},
        {{"mnuResetRealtime", "mnuResetBatch", "mnuClear", "mnuReceive", "mnuTime", "mnuSetHoliday", "mnuTZsetting",
          "mnuDelRecord"},
         "on on on on on on on on on on off on on on off"},
        {{"mnuSearchCtr"}, "on on on on on on on on on off off on on on off"},
        {{"mnuEarseZM", "mnuEarseVM", "mnuEarseHM"}, "off off off off off off - on on on off on on - -"},
        {{"mnuAutoClass"}, "off on off on off off on on on on off on on on on"},
        {{"mnuUploadCardTZsetting"}, "on on off on on on on on on off off on on on off"},
        {{"mnuFreeAccessTZ"}, "off off off on off off on on on off off on on on off"},
        {{"mnuSetBlockCardNo"}, "off off off off off off on off off off off off on on off"},
        {{"munAddRds"}, "off off off off off off off off off on off off off off off"},
    };
    // Gathers the item names of all rows, so that the check after the loop can find items
    // menuStates sets but the table doesn't list.
    QStringList covered;
    for (const MatrixRow& r : rows) {
        const QStringList states = r.states.split(' ');
        // Guards the states[col] accesses below; a doubled blank in a row would add an empty field
        // and stop the test here.
        ASSERT_EQ(states.size(), 15);
        for (int col = 0; col < 15; ++col) {
            const bool afterPopup = col == 14;
            // Columns 0 to 12 stand for models 1 to 13. Columns 13 and 14 both pass model 0 and
            // differ in the first argument of menuStates, which is false after a pop-up.
            const int model = col < 13 ? col + 1 : 0;
            const QHash<QString, bool> s = menuStates(!afterPopup, model);
            for (const QString& item : r.items) {
                const QString where = item + " model " + QString::number(model) + (afterPopup ? " after pop-up" : "");
                // The fallback given to value() is the opposite of the wanted state, so an item
                // that menuStates leaves out fails the check instead of passing by accident.
                if (states[col] == "-") { EXPECT_FALSE(s.contains(item)) << where.toStdString(); }
                else EXPECT_EQ(s.value(item, !(states[col] == "on")), states[col] == "on") << where.toStdString();
            }
        }
        covered << r.items;
    }
    // Every item the matrix sets is in the table, and "Add" is never touched.
    for (const QString& item : menuStates(true, 10).keys()) EXPECT_TRUE(covered.contains(item)) << item.toStdString();
    // The range goes one past the last model, so the rule for "mnuAdd" also holds for 0 and for a
    // number outside the list.
    for (int m = 0; m <= 14; ++m) EXPECT_FALSE(menuStates(true, m).contains("mnuAdd"));
    // A model outside the list is "other", 0 included.
    EXPECT_EQ(menuStates(true, 14), menuStates(true, 0));
}

// The list is indexed by model minus one: model 4 reads keys[3], "ctrR520", a picture it shares
// with models 8 and 13. Models 0 and 99 check that an unknown number falls back to the plain
// "ctr".
TEST(ControllerTree, PictureOfEachModel) {
    const QStringList keys = {"ctr", "ctr", "ctrR510", "ctrR520", "ctrR610", "ctrR610", "ctr",
                              "ctrR520", "ctrR710", "ctr", "ctrR910", "ctrR440", "ctrR520"};
    for (int m = 1; m <= 13; ++m) EXPECT_EQ(pictureKey(m), keys[m - 1]) << m;
    EXPECT_EQ(pictureKey(0), "ctr");
    EXPECT_EQ(pictureKey(99), "ctr");
}

// One row of the sheet's layout matrix by model: columns 1, 2, 3, 4, 5, 6,
// "8 9 12", 10, 11, "7 13" ("on", "off", "-" kept).
struct LayoutRow {
    const char* control;
    // Ten fields separated by single blanks, in the order of the columns list in the test below.
    // For chkIDcaption a field holds a word number instead of "on" or "off".
    const char* states;
};

// The control name decides which part of SheetLayout a row is compared with: tab2 and chkIDcaption
// have their own fields, the two buttons are looked up in shown, and the other controls in
// enabled.
TEST(PropertySheet, LayoutMatrixForEveryModel) {
    const LayoutRow rows[] = {
        {"tab2", "on on off on on on - - off -"},
        {"chkShowName", "off on off on off off on off off on"},
        {"chkantipass", "on on off on on on - - off -"},
        {"chkperson", "off on off off off off off off off off"},
        {"Frame7", "off on off on off off - off off -"},
        {"chkTG", "on on off on on on - - off -"},
        {"chkrepeat", "on on off on on off - off off -"},
        {"OpCard1", "on on off on on on on off off on"},
        {"Frame6", "on on on on on on on off off on"},
        {"OpCard0", "on on on on on on on off off on"},
        {"chkIDcaption", "133 133 1228 133 133 133 - - 1228 -"},
        {"chkID", "- - - - - - - - off -"},
        {"chkReceiver", "on on on on on on on on off on"},
        {"Frame9", "off off off on off off off off off off"},
        {"Frame10", "off off off on off off on off off off"},
        {"cmdAdvanced", "off off off on off off on on off -"},
        {"CmdVersion", "off off off off off off on off off off"},
        {"txtwatchsec", "- - - - - - - off - -"},
        {"Label2", "- - - - - - - off - -"},
        {"txtSec", "- - - - - - - off - -"},
        {"lblSec", "- - - - - - - off - -"},
        {"Label3", "- - - - - - - off - -"},
    };
    // Models in one inner list must behave alike. Together the lists hold every number from 0 to
    // 13 once; 0, no model chosen, goes with 7 and 13.
    const QList<QList<int>> columns = {{1}, {2}, {3}, {4}, {5}, {6}, {8, 9, 12}, {10}, {11}, {7, 13, 0}};
    for (const LayoutRow& r : rows) {
        const QStringList states = QString::fromLatin1(r.states).split(' ');
        ASSERT_EQ(states.size(), columns.size()) << r.control;
        const QString control = QString::fromLatin1(r.control);
        for (int c = 0; c < columns.size(); ++c) {
            for (int model : columns[c]) {
                // The second argument is false for an existing controller; the effect of adding
                // one is checked at the end of the test.
                const SheetLayout l = sheetLayout(model, false);
                const std::string where = control.toStdString() + " model " + std::to_string(model);
                const QString want = states[c];
                if (control == "tab2") {
                    // timeZoneTab has three states: 1 for on, -1 for off and 0 for leaving the tab
                    // as it is. Model 3 has "off" and so expects -1.
                    EXPECT_EQ(l.timeZoneTab, want == "-" ? 0 : want == "on" ? 1 : -1) << where;
                } else if (control == "chkIDcaption") {
                    EXPECT_EQ(l.chkIdCaption, want == "-" ? 0 : want.toInt()) << where;
                } else if (control == "cmdAdvanced" || control == "CmdVersion") {
                    // As in the menu matrix, the fallback is the reverse of the expected state, so
                    // a control without an entry can't pass as "on" or "off".
                    if (want == "-") { EXPECT_FALSE(l.shown.contains(control)) << where; }
                    else EXPECT_EQ(l.shown.value(control, want != "on"), want == "on") << where;
                } else {
                    if (want == "-") { EXPECT_FALSE(l.enabled.contains(control)) << where; }
                    else EXPECT_EQ(l.enabled.value(control, want != "on"), want == "on") << where;
                }
            }
        }
    }
    // Only R910/R911 clear the receive box; only adding disables the door-PIN button.
    for (int m = 0; m <= 13; ++m) {
        EXPECT_EQ(sheetLayout(m, false).clearReceiver, m == 11) << m;
        EXPECT_FALSE(sheetLayout(m, false).enabled.contains("cmdSettingDoorPin")) << m;
        // The fallback is true, so this passes only if the layout really holds an entry for the
        // button with the value false.
        EXPECT_FALSE(sheetLayout(m, true).enabled.value("cmdSettingDoorPin", true)) << m;
    }
}

// The boxes start as "x", so a model that has time-outs but doesn't write them fails the
// comparison. For models 7, 11 and 13 the return value false tells the caller to leave both boxes
// alone.
TEST(PropertySheet, TimeoutsOfAModelPickedWhileAdding) {
    for (int m = 1; m <= 13; ++m) {
        QString up = "x", rev = "x";
        const bool set = modelTimeouts(m, &up, &rev);
        if (m <= 6) { EXPECT_EQ(up + "/" + rev, "3000/500") << m; }
        else if (m == 8 || m == 9 || m == 10 || m == 12) EXPECT_EQ(up + "/" + rev, "400/200") << m;
        else EXPECT_FALSE(set) << m;  // 7, 11, 13 leave the boxes
    }
}

TEST(ControllerRecord, WatchHolidayAndXBothWays) {
    struct WatchCase {
        QVariant stored;
        WatchFlags flags;
        // What encoding the decoded flags gives. It differs from stored when the stored number
        // isn't in the form that encodeWatch writes, so loading and saving such a row changes it.
        int storedBack;
    };
    // The flags follow the four digits from left to right, and 1 means on: 2110 gives off, on, on,
    // off. Encoding writes an off first digit as 2, which is why 10, read as "0010", comes back as
    // 2010.
    const WatchCase watch[] = {
        {1101, {true, true, false, true}, 1101},
        {2000, {false, false, false, false}, 2000},
        {1011, {true, false, false, true}, 1001},  // d3 and d4 both set: personal mode only
        {"2110", {false, true, true, false}, 2110},
        {12345, {false, false, false, false}, 2000},  // its last four characters "2345"
        {10, {false, false, true, false}, 2010},     // "0010"
    };
    // Decodes first and then encodes the result, so a wrong flag and a wrong digit show up as
    // separate failures.
    for (const WatchCase& c : watch) {
        EXPECT_EQ(decodeWatch(c.stored), c.flags) << c.stored.toString().toStdString();
        EXPECT_EQ(encodeWatch(decodeWatch(c.stored)), c.storedBack) << c.stored.toString().toStdString();
    }

    struct HolidayCase {
        QVariant stored;
        bool anti;
        // -1 means that the stored value has no digit for the minutes; encoding turns it into 0.
        int minutes;
        int storedBack;
    };
    // The first digit is 1 for anti-passback on and 2 for off, the second is the minutes: 15 is on
    // with 5. "2" and a null value have no second digit and are saved as 20.
    const HolidayCase holiday[] = {
        {15, true, 5, 15}, {20, false, 0, 20}, {"19", true, 9, 19}, {"2", false, -1, 20}, {QVariant(), false, -1, 20},
    };
    for (const HolidayCase& c : holiday) {
        const HolidayFlags h = decodeHoliday(c.stored);
        EXPECT_EQ(h.antiPassback, c.anti) << c.stored.toString().toStdString();
        EXPECT_EQ(h.repeatMinutes, c.minutes) << c.stored.toString().toStdString();
        EXPECT_EQ(encodeHoliday(h.antiPassback, h.repeatMinutes), c.storedBack);
    }

    // The stored values 0 to 3 combine two flags, 1 for the first and 2 for the second. It isn't a
    // plain bit mask: 7 has both bits set but decodes to no flags and is saved as 0.
    struct XCase {
        QVariant stored;
        EventFlags flags;
        int storedBack;
    };
    const XCase x[] = {
        {0, {false, false}, 0}, {1, {true, false}, 1}, {2, {false, true}, 2},
        {3, {true, true}, 3},   {7, {false, false}, 0}, {QVariant(), {false, false}, 0},
    };
    for (const XCase& c : x) {
        EXPECT_EQ(decodeX(c.stored), c.flags) << c.stored.toString().toStdString();
        EXPECT_EQ(encodeX(decodeX(c.stored)), c.storedBack);
    }

    // Password: card option and keypad; the multi-reader model always 0.
    const int pw[][3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 0, 2}};
    // Each triple is the stored value, the card option and the keypad choice: 3 decodes to option
    // 0 and keypad 2. Encoding for model 1 returns the same 3, while model 10 gives 0.
    for (const auto& p : pw) {
        // Neither -1 is an expected result, so an output that decodePassword fails to write is
        // noticed.
        int option = -1, keypad = -1;
        ASSERT_TRUE(decodePassword(p[0], &option, &keypad));
        EXPECT_EQ(option, p[1]);
        EXPECT_EQ(keypad, p[2]);
        EXPECT_EQ(encodePassword(1, option, keypad), p[0]);
        EXPECT_EQ(encodePassword(10, option, keypad), 0);
    }
    // 4 is outside the known codes. decodePassword must return false and leave the caller's option
    // as it was, here 7.
    int option = 7, keypad = 7;
    EXPECT_FALSE(decodePassword(4, &option, &keypad));
    EXPECT_EQ(option, 7);
}

// Composes the row of a sheet with few fields filled, then changes one sheet step by step. The
// changes build on each other, so the order of the later checks matters.
TEST(ControllerRecord, NewControllerWithOnlyTheRequiredChoices) {
    SheetValues v;  // the sheet as it opens to add a controller
    v.model = 9;
    // This is a position in the card digits list, not the count: position 1 is stored as
    // CardDigits 8.
    v.cardDigitsPos = 1;
    v.address = "05";
    // On a "232" line without a hub this choice is replaced by "A01", as the expected row shows.
    v.channel = "A07";
    // The blanks around the address must be gone in the stored value.
    v.ipPhone = " 127.0.0.9 ";
    // An empty description is filled with word 356 followed by the controller number.
    const QString door = gm::Module1::GetWord(356) + "007";
    // The comparison below goes by index, so the order of the columns counts as well as their
    // values.
    const QList<QPair<QString, QVariant>> want = {
        {"Channel", "A01"}, {"Address", "05"}, {"Description", door}, {"AnT", 0}, {"IsElevator", 0},
        {"Watch", 2000},    {"CompareID", 0},  {"CompareTG", 0},      {"DoorOpenSec", "3"}, {"Holiday", 20},
        {"Password", 0},    {"IPphone", "127.0.0.9"}, {"X", 0},       {"Y", 0},   {"MultiController", 0},
        {"ConnectMode", 0}, {"Polling", 1},    {"UploadTimeOut", 400}, {"RevTimeOut", 200}, {"ShowName", 0},
        {"ReaderType", 9},  {"CardDigits", 8}, {"8700", 0},           {"ValidityDate", 0}, {"Ruzividu", QVariant()},
        {"Safety", 0},
    };
    const SheetSave s = composeRow(v, "007", "232");
    ASSERT_EQ(s.stop, SheetSave::None) << s.message.toStdString();
    // Stops the test before the loop could read past the end of a shorter column list.
    ASSERT_EQ(s.columns.size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        EXPECT_EQ(s.columns[i].name, want[i].first);
        EXPECT_EQ(s.columns[i].value.toString(), want[i].second.toString()) << want[i].first.toStdString();
        // Comparing as text treats a null and an empty string as equal. The isNull check keeps
        // them apart, which matters for Ruzividu: it must be null here.
        EXPECT_EQ(s.columns[i].value.isNull(), want[i].second.isNull()) << want[i].first.toStdString();
    }
    // No value for the trial errors and the four time zones.
    for (const char* none : {"TrialError", "TimeZone", "cardTZ", "alarmTZ", "FreeAccessTZ"})
        EXPECT_FALSE(s.column(none).isValid()) << none;
    // On a "422" line the chosen channel is kept; R910/R911 are never polled;
    // the multi-reader model never stores a PIN mode.
    EXPECT_EQ(composeRow(v, "007", "422").column("Channel").toString(), "A07");
    v.multiController = true;  // behind a hub on the network
    EXPECT_EQ(composeRow(v, "007", "232").column("Channel").toString(), "A07");
    // The hub flag has to go back before the model checks, which expect a directly connected
    // controller.
    v.multiController = false;
    v.model = 11;
    EXPECT_EQ(composeRow(v, "007", "232").column("Polling").toInt(), 0);
    v.model = 10;
    // Card option 1 is stored as Password 1 for model 1, so the 0 expected below comes from model
    // 10 and not from an empty choice.
    v.cardOption = 1;
    EXPECT_EQ(composeRow(v, "007", "232").column("Password").toInt(), 0);
    // Blanks alone count as no description, so the default made of the word and the number is used
    // again.
    v.description = "   ";
    EXPECT_EQ(composeRow(v, "007", "232").column("Description").toString(), door);
    // DoorUse::Elevator sets two columns together: AnT becomes 2 and IsElevator 1, where the
    // untouched sheet had 0 in both.
    v.use = DoorUse::Elevator;
    EXPECT_EQ(composeRow(v, "007", "232").column("AnT").toInt(), 2);
    EXPECT_EQ(composeRow(v, "007", "232").column("IsElevator").toInt(), 1);
}

// Starts each case from a sheet that can be saved and changes one thing. Silent stops without a
// text, Message stops with one, and both name the control that gets the focus.
TEST(ControllerRecord, WhatStopsASave) {
    struct Case {
        const char* what;
        // Runs after the valid values are set, so it needs to touch only the field under test.
        std::function<void(SheetValues&)> change;
        QString line;
        SheetSave::Stop stop;
        const char* focus;
    };
    // The cases include both sides of a limit: 32767, the largest signed 16-bit number, is
    // accepted and 32768 is refused. Trial errors differ by kind of input: "100" stops the save,
    // while "ab" lets it go on without a value.
    const Case cases[] = {
        {"no channel on a 422 line", [](SheetValues& v) { v.channel.clear(); }, "422", SheetSave::Silent, "Combo1"},
        {"no channel elsewhere", [](SheetValues& v) { v.channel.clear(); }, "485", SheetSave::None, ""},
        {"no channel behind a hub", [](SheetValues& v) {
             v.channel.clear();
             v.multiController = true;
         }, "232", SheetSave::Silent, "Combo1"},
        {"no address", [](SheetValues& v) { v.address.clear(); }, "232", SheetSave::Silent, "Combo2"},
        {"no model", [](SheetValues& v) { v.model = 0; }, "232", SheetSave::Message, "cboReaderType"},
        {"no card digits", [](SheetValues& v) { v.cardDigitsPos = -1; }, "232", SheetSave::Message, "cboReaderID"},
        {"empty upload time-out", [](SheetValues& v) { v.uploadTimeOut = " "; }, "232", SheetSave::Message,
         "txtTimeOut"},
        {"letters in the time-out", [](SheetValues& v) { v.revTimeOut = "2x0"; }, "232", SheetSave::Message,
         "txtRevTimeOut"},
        {"time-out beyond its column", [](SheetValues& v) { v.uploadTimeOut = "32768"; }, "232", SheetSave::Message,
         "txtTimeOut"},
        {"largest time-out", [](SheetValues& v) { v.uploadTimeOut = "32767"; }, "232", SheetSave::None, ""},
        {"three-digit release time", [](SheetValues& v) { v.doorOpenSec = "100"; }, "232", SheetSave::Message,
         "txtSec"},
        {"three-digit monitoring time", [](SheetValues& v) { v.watchSec = "123"; }, "232", SheetSave::Message,
         "txtwatchsec"},
        {"trial errors beyond 99", [](SheetValues& v) { v.trialError = "100"; }, "232", SheetSave::Message,
         "txtTrialError"},
        {"trial errors not a number: not stored", [](SheetValues& v) { v.trialError = "ab"; }, "232", SheetSave::None,
         ""},
    };
    for (const Case& c : cases) {
        // A fresh sheet for each case keeps one change from leaking into the next.
        SheetValues v;
        v.channel = "A02";
        v.address = "01";
        v.model = 4;
        v.cardDigitsPos = 0;
        c.change(v);
        const SheetSave s = composeRow(v, "003", c.line);
        EXPECT_EQ(s.stop, c.stop) << c.what;
        EXPECT_EQ(s.focus, QString::fromLatin1(c.focus)) << c.what;
        // A stopped save must return no columns at all, so a caller can't write half a row.
        EXPECT_EQ(s.columns.isEmpty(), c.stop != SheetSave::None) << c.what;
        EXPECT_EQ(s.message.isEmpty(), c.stop != SheetSave::Message) << c.what;
    }
}

// The search takes the first gap from 001 upwards, not the number after the highest: with "002"
// and "010" taken it returns "001". Numbers count only in the three-digit form.
TEST(ControllerRecord, LowestFreeNumber) {
    struct Case {
        QStringList taken;
        QString next;
    };
    QStringList all;
    // Pads to three digits with zeros, so 7 becomes "007"; unpadded numbers would not count as
    // taken.
    for (int n = 1; n <= 999; ++n) all << QString("%1").arg(n, 3, 10, QChar('0'));
    const Case cases[] = {
        {{"001", "002", "004"}, "003"},
        {{"001", "002", "003"}, "004"},
        {{}, "001"},
        {{"002", "010"}, "001"},
        {{"001", "01", "x"}, "002"},  // numbers of another form take nothing
        {all, ""},                    // no number left: nothing is offered
    };
    for (const Case& c : cases) EXPECT_EQ(lowestFreeDoorNo(c.taken), c.next) << c.taken.join(",").toStdString();
}

// The advanced options: the examples of every model, and a text the dialog
// writes comes back from it unchanged for every card format and floor count.
TEST(AdvancedOptions, TextsRoundTripByModel) {
    // Stands in for the question dialog. The texts in this test never combine the announcement
    // with time segments, so any call is an error and is reported as a failure.
    auto never = [](int) {
        ADD_FAILURE() << "nothing to ask";
        return false;
    };
    struct Case {
        const char* what;
        int model;
        QString stored;
        QString shown;  // the text OK composes from what was shown
    };
    // By position the ten digits are reset, expiry date, PC message, announcement, staff number,
    // keypad lock, time segments, card format and floor count, with a 0 at the end. "0000009020"
    // has 9 for the segments, which isn't in the list, and so comes back as 0.
    const Case cases[] = {
        // A new R520: every option off, "Custom", 24 floors.
        {"new R520", 4, "", "0000000020"},
        // PC message, free access, the entry of word 1730, 63 floors; no reset.
        {"R810 example", 10, "0010001330", "0010001330"},
        {"R810 card format 6", 10, "0000000620", "0000000620"},
        {"R810 card format 7", 10, "0000000720", "0000000720"},
        {"R810 has no format 4: Custom", 10, "0000000420", "0000000020"},
        {"R810 has no format 5: Custom", 10, "0000000520", "0000000020"},
        {"R530 format 5", 8, "0000000540", "0000000540"},
        {"R520 has no format 4", 4, "0000000410", "0000000010"},
        {"a model without formats sends none", 1, "0000000330", "0000000030"},
        {"reset every 48 hours", 9, "3000000020", "3000000020"},
        // The expiry date and the staff number exclude each other and the reset.
        {"expiry date stops the reset", 9, "1100000020", "0100000020"},
        {"staff number clears the expiry date", 9, "0100100020", "0000100020"},
        {"keypad locked", 9, "0000010020", "0000010020"},
        {"no floor count chosen: 24", 9, "0000000000", "0000000020"},
        {"time segments beyond the list", 9, "0000009020", "0000000020"},
        {"short text", 9, "01", "0100000020"},
    };
    for (const Case& c : cases) {
        // Decoding drops what the model or the exclusion rules don't allow, and encoding shows
        // what is left: "0100100020" has expiry date and staff number set and returns as
        // "0000100020".
        const AdvancedState st = decodeRuzividu(c.stored, c.model, AdvancedState{}, never);
        EXPECT_EQ(encodeRuzividu(st, c.model), c.shown) << c.what;
    }
    const AdvancedState r810 = decodeRuzividu("0010001330", 10, AdvancedState{}, never);
    EXPECT_EQ(r810.reset, 0);
    EXPECT_TRUE(r810.customMessage);
    EXPECT_EQ(r810.segments, 1);
    // cardFormat is an index into the model's own list, not the stored digit. The digit 3 must
    // lead to the entry with word 1730, whatever place it has in that list.
    EXPECT_EQ(cardFormats(10)[r810.cardFormat].word, 1730);
    // floors is a list position too: the stored digit 3 gives position 2.
    EXPECT_EQ(r810.floors, 2);
    EXPECT_EQ(cardFormats(10)[decodeRuzividu("0000000620", 10, {}, never).cardFormat].word, 1733);
    EXPECT_EQ(cardFormats(10)[decodeRuzividu("0000000720", 10, {}, never).cardFormat].word, 1734);
    // A stored empty text shows nothing chosen in either list; OK still
    // writes "0" there.
    EXPECT_EQ(encodeRuzividu(AdvancedState{}, 4), "0000000020");

    for (int model = 1; model <= 13; ++model) {
        const QList<CardFormat> formats = cardFormats(model);
        // Models 4, 8, 9, 10, 12 and 13 have card formats; the others return an empty list, and
        // the loops below then do nothing for them.
        EXPECT_EQ(formats.isEmpty(), model != 4 && model != 8 && model != 9 && model != 10 && model != 12 &&
                                         model != 13)
            << model;
        for (const CardFormat& f : formats)
            for (char floors : {'1', '2', '3', '4'}) {
                // Expiry date, PC message, keypad lock and segments 3 may be set together, so
                // nothing is cleared and nothing asked. Format 6 with floor digit 3 gives
                // "0110013630", which must come back unchanged.
                const QString text = QString("0110013") + f.digit + floors + "0";
                EXPECT_EQ(encodeRuzividu(decodeRuzividu(text, model, {}, never), model), text) << model;
            }
    }
}

// The announcement and the time segments are never both chosen: loading a
// text with both asks, and the answer decides which stays.
TEST(AdvancedOptions, AnnouncementAndTimeSegments) {
    QList<int> asked;
    // Builds a callback that records the word number of the question and gives a fixed answer. It
    // copies yes, because that parameter is gone once answer returns, but refers to asked, which
    // lives for the whole test.
    auto answer = [&](bool yes) {
        return [&asked, yes](int word) {
            asked << word;
            return yes;
        };
    };
    // While loading, Yes keeps the time segments and drops the announcement, so "0001002020"
    // becomes "0000002020". No does the reverse.
    EXPECT_EQ(encodeRuzividu(decodeRuzividu("0001002020", 9, {}, answer(true)), 9), "0000002020");
    EXPECT_EQ(encodeRuzividu(decodeRuzividu("0001002020", 9, {}, answer(false)), 9), "0001000020");
    // One question per load, both with word 1550.
    EXPECT_EQ(asked, (QList<int>{1550, 1550}));

    // Ticking the announcement: Yes sets the segments off, No clears it again.
    asked.clear();
    AdvancedState s;
    s.segments = 3;
    // The flag is set before the call, because confirmAnnounce expects the box to be ticked
    // already and undoes it on No.
    s.announce = true;
    // Here Yes means the opposite of Yes while loading: the announcement stays and the segments go
    // to 0. The return value tells whether the announcement was kept.
    EXPECT_TRUE(confirmAnnounce(s, answer(true)));
    EXPECT_EQ(s.segments, 0);
    EXPECT_TRUE(s.announce);
    s.segments = 2;
    s.announce = true;
    EXPECT_FALSE(confirmAnnounce(s, answer(false)));
    EXPECT_FALSE(s.announce);
    EXPECT_EQ(s.segments, 2);
    // Ticking asks with word 1549, not the 1550 used while loading.
    EXPECT_EQ(asked, (QList<int>{1549, 1549}));

    // Staff number while the expiry date is on; the reset clears both.
    AdvancedState t;
    tickExpiry(t, true);
    // The later choice wins: ticking the staff number turns off the expiry date set just before.
    tickStaffNumber(t, true);
    EXPECT_FALSE(t.expiry);
    EXPECT_EQ(t.reset, 0);
    // Choosing the reset then removes the staff number in turn, and the hours stand at position 0.
    chooseReset(t);
    EXPECT_FALSE(t.staffNumber);
    EXPECT_EQ(t.hours, 0);
}

} // namespace
