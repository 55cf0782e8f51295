#pragma once
// The advanced options of a controller (Door.Ruzividu): ten characters, one
// option each, read into the advanced dialog's controls and composed back
// from them. The state mirrors the controls, and the rules between the
// options are the handlers the controls run, so a text loaded from the row
// comes out of the dialog exactly as the dialog would show and store it.
//
//  1 anti-passback reset: "0" none, "1".."3" every 24, 36, 48 hours
//  2 expiry-date check    3 LCD message by the PC    4 time announcement
//  5 staff number on the LCD                         6 keypad locked
//  7 advanced time segments: "0" off, "1" free access, "2" automatic duty,
//    "3" automatic open-door mode
//  8 card-number format, a digit by model ("0": set at the keypad)
//  9 floors: "1" 8, "2" 24, "3" 63, "4" 96        10 always "0"
#include <QList>
#include <QString>
#include <functional>

namespace gm::site {

// One entry of a model's card-format list: its word and the stored digit.
struct CardFormat {
    int word;
    char digit;
};
// The card-format list of a model, in list order; empty for a model without one.
QList<CardFormat> cardFormats(int model);

// The dialog's controls. -1: nothing chosen in that group or list.
struct AdvancedState {
    int reset = -1;              // 0 no reset (opNotClear), 1 reset (opSettingClear)
    int hours = -1;              // the reset's hours list: 0 "24", 1 "36", 2 "48"
    bool expiry = false;         // chkValityDate
    bool customMessage = false;  // opCustomMsg (else opOriginalMSG)
    bool announce = false;       // chkauto
    bool staffNumber = false;    // chkShowEmpID
    bool keypadLocked = false;   // opLockOn (else opLockOff)
    int segments = -1;           // Combo2: 0 off .. 3 open-door mode
    int cardFormat = -1;         // CmbCardFormat position
    int floors = 1;              // opFloor: 0 8F, 1 24F, 2 63F, 3 96F
    bool operator==(const AdvancedState&) const = default;
};

// A question the rules ask (word number); true for Yes.
using Ask = std::function<bool(int word)>;

// The handlers, as the controls run them when a choice changes.
void tickExpiry(AdvancedState& s, bool on);
void tickStaffNumber(AdvancedState& s, bool on);
void chooseNoReset(AdvancedState& s);
void chooseReset(AdvancedState& s);
// A time-segment function while the announcement is on asks word 1550: Yes
// switches the announcement off, No sets the list back to off.
void chooseSegments(AdvancedState& s, int position, const Ask& ask);
// The announcement chosen: word 1549; Yes sets the time segments off (the
// caller also switches off the sheet's door monitoring and automatic mode),
// No clears the announcement again. Returns the answer.
bool confirmAnnounce(AdvancedState& s, const Ask& ask);

// The state a stored text shows for a model, starting from `initial` (the
// dialog's state when it opens). Every character goes through the handlers
// above in order 1..9, so the rules hold after loading too.
AdvancedState decodeRuzividu(const QString& text, int model, AdvancedState initial, const Ask& ask);
// The ten characters the state stores for a model.
QString encodeRuzividu(const AdvancedState& s, int model);

} // namespace gm::site
