#pragma once
// One controller as the site keeps it: its Door row, the digit-coded columns
// (Watch, Holiday, X, Password, CardDigits), what the property sheet shows of
// the row and what it stores back, the number a new controller gets, and the
// table work of adding, saving and deleting a controller. No widgets: the
// sheet only moves SheetValues in and out of its controls.
#include "gatemind/core/cardrights.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace gm::site {

// The model names of the sheet's model list; model number = position + 1.
QStringList modelNames();
inline constexpr int kModelCount = 13;
// The multi-reader model, whose readers are rows of table Reader.
inline constexpr int kMultiReaderModel = 10;

// The channel list ("A00".."A15") and the address list ("00".."99").
QStringList channelList();
QStringList addressList();

// Card digits by list position (6, 8, 10, 11 "PID", 4); -1 for no position.
int cardDigitsAt(int position);
int cardDigitsPosition(int digits);

// Watch: monitoring (d1 1 on, 2 off) and three options (d2..d4 0/1). The
// number is read as text left-padded with "0" to four characters (its last
// four when longer); a stored value with both d3 and d4 set shows the
// personal mode only, because the two options exclude each other.
struct WatchFlags {
    bool monitor = false;
    bool announce = false;
    bool autoMode = false;
    bool personal = false;
    bool operator==(const WatchFlags&) const = default;
};
WatchFlags decodeWatch(const QVariant& stored);
int encodeWatch(const WatchFlags& w);

// Holiday: anti-passback (first digit 1 on, 2 off) and the repeat-read block
// in minutes (second digit, 0..9; -1 when the stored text has no such digit).
struct HolidayFlags {
    bool antiPassback = false;
    int repeatMinutes = 0;
    bool operator==(const HolidayFlags&) const = default;
};
HolidayFlags decodeHoliday(const QVariant& stored);
int encodeHoliday(bool antiPassback, int repeatMinutes);

// X: 1 error-code events, 2 push-button events, 3 both; anything else and
// a missing value neither.
struct EventFlags {
    bool errorCode = false;
    bool pushButton = false;
    bool operator==(const EventFlags&) const = default;
};
EventFlags decodeX(const QVariant& stored);
int encodeX(const EventFlags& x);

// Password (the open-door mode): the card option (0 card only, 1 card and
// personal PIN) and the keypad list position (0 no PIN, 1 card and keyed
// PIN, 2 PIN only). False for a value the sheet does not show.
bool decodePassword(const QVariant& stored, int* cardOption, int* keypad);
int encodePassword(int model, int cardOption, int keypad);

enum class DoorUse { Attendance = 0, Access = 1, Elevator = 2 };

// Every value the property sheet holds, as its controls hold it. The
// defaults are the sheet's state when it opens to add a controller.
struct SheetValues {
    QString channel;             // Combo1 ("" nothing chosen)
    QString address;             // Combo2
    QString ipPhone;             // CmbIPPhone
    QString description;         // txtDsc
    WatchFlags watch;            // chkWatch, chkautoanstime, chkautomode, chkperson
    bool safety = false;         // chkSafety
    bool compareId = false;      // chkID
    bool compareTg = false;      // chkTG
    QString doorOpenSec;         // txtSec
    bool antiPassback = false;   // chkantipass
    int repeatMinutes = 0;       // chkrepeat
    int cardOption = 0;          // OpCard
    int keypad = 0;              // Combo3
    bool online = false;         // opOnLine (else opoffline)
    QString timeZone, cardTz, alarmTz, freeAccessTz;  // CmbTZ, cmbTZ2, cmbTZ3, cmbTZ4
    EventFlags events;           // chkErrCode, chkSavePushButton
    QString watchSec;            // txtwatchsec
    bool receive = true;         // chkReceiver
    DoorUse use = DoorUse::Attendance;
    QString uploadTimeOut = "400";  // txtTimeOut
    QString revTimeOut = "200";     // txtRevTimeOut
    QString trialError;          // txtTrialError
    bool showName = false;       // chkShowName
    bool no8700 = false;         // chk8700
    bool multiController = false;  // chkRS422
    int model = 0;               // cboReaderType position + 1; 0 none
    int cardDigitsPos = -1;      // cboReaderID
    // The controller's advanced-options text: the stored Ruzividu as loaded
    // (null for a new controller), replaced only by the advanced dialog's OK.
    QVariant ruzividu;
    bool operator==(const SheetValues&) const = default;
};

// Fills `v` from a Door row as the sheet loads it. Each column stands on its
// own: a column the row lacks, or holds no usable value in, leaves its
// control as it was (with the few defaults the sheet gives a missing value).
// commMode: MultiController is loaded only on links other than the serial port.
void loadRow(SheetValues& v, const QSqlRecord& row, int commMode);

// One column as the sheet stores it.
struct DoorColumn {
    QString name;
    QVariant value;
};

// What OK does with the values: the columns to store, in the sheet's order,
// or the reason it stops. `stop` Silent: nothing to say (the control named
// in `focus` gets the focus); Message: `message` says why.
struct SheetSave {
    enum Stop { None, Silent, Message } stop = None;
    QString focus;
    QString message;
    QList<DoorColumn> columns;
    QVariant column(const QString& name) const;  // invalid when not stored
};
// doorNo: the sheet's door (an empty description becomes word 356 and the
// number); comInterface: the site's serial line kind. The chosen channel is
// stored on a "422" line and for a controller behind a multi-controller hub
// (multiController, offered on links other than the serial port); any
// other controller stores "A01".
SheetSave composeRow(const SheetValues& v, const QString& doorNo, const QString& comInterface);

// The time-out boxes' defaults of a model picked while adding (models 1-6
// "3000"/"500", 8, 9, 10, 12 "400"/"200"); false: the boxes stay.
bool modelTimeouts(int model, QString* upload, QString* receive);

// The lowest free door number "001".."999" among `taken`; "" when all are taken.
QString lowestFreeDoorNo(const QStringList& taken);

// The Door row of a door number; *found false when there is none.
QSqlRecord doorRow(const QSqlDatabase& db, const QString& doorNo, bool* found, QString* error = nullptr);

// Stores the sheet's columns in one transaction. Adding inserts the row and
// gives the new controller one TGSetting row per TimeGroup (no rights, ZZ
// "00"), replacing rows an earlier controller of that number left; editing
// updates the row, and fails when the door is no longer in the table.
// An edit is a change of what the door's controller may hold, tracked in
// the same transaction (cardrights::trackDoorChange) into `change`.
bool storeDoor(const QSqlDatabase& db, const QString& doorNo, bool adding, const QList<DoorColumn>& columns,
               QString* error, cardrights::Change* change = nullptr);

// Door numbers of the other controllers that carry this description.
QStringList doorsWithDescription(const QSqlDatabase& db, const QString& description, const QString& exceptDoorNo);

// The tables whose rows belong to one door and go with it.
QStringList doorTables();
// Removes a controller in one transaction: its Door row and its rows in
// every table of doorTables() that the site has. False (nothing removed) on
// failure.
bool deleteDoorRows(const QSqlDatabase& db, const QString& doorNo, QString* error);
// The per-door settings keys a deleted controller leaves behind (stored
// record pointer, go-back state, record capacity) and the collectors' state
// of that door in memory, so that a new controller of the same number
// starts afresh.
void forgetDoorState(const QString& doorNo);

} // namespace gm::site
