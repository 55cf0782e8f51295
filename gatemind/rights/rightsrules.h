#pragma once
// What the rights windows do, without widgets: time zones (table TimeZone),
// the rights of a group at each door (TGSetting), groups and their members
// (TimeGroup, Encode), holidays (Holiday), personal door modes (Person) and
// the automatic duty schedule (AutoClass.txt). The windows only move these
// values in and out of their controls; every change is one transaction.
#include "gatemind/core/cardrights.h"
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>

namespace gm::rights {

using Weekdays = std::array<bool, 7>;  // Monday first

// A time of day as the system writes it: four digits "HHmm", 0000-2359.
bool validHHmm(const QString& text);
// "0730" from a "HH:mm" or "HHmm" text, its digits of any script; "" when it
// is no valid time.
QString hhmmOf(const QString& text);

// ---------------------------------------------------------------- time zones

inline constexpr int kZoneSlots = 8;

// One period of a time zone.
struct ZoneSlot {
    QString start = QStringLiteral("0000");
    QString end = QStringLiteral("0000");
    Weekdays days{};
    int mode = -1;  // open-door mode: -1 none, 0 card, 1 card and PIN
    bool operator==(const ZoneSlot&) const = default;
};

struct TimeZoneRow {
    QString code;
    std::array<ZoneSlot, kZoneSlots> periods{};
    bool operator==(const TimeZoneRow&) const = default;
};

// The stored texts of a slot: timeN is start and end ("HHmmHHmm"), weekN the
// seven flags "0"/"1" followed by the mode ("0", "1" or nothing).
QString slotTimeText(const ZoneSlot& s);
QString slotWeekText(const ZoneSlot& s);
// A slot from its stored texts; false when a text is not of that shape (the
// slot then keeps the defaults for what could not be read).
bool decodeSlot(const QString& time, const QString& week, ZoneSlot* slot);

// A slot is in use when a weekday is ticked or a time is not "0000".
bool slotInUse(const ZoneSlot& s);

// What stops a zone or a duty schedule from being stored.
struct Check {
    enum Problem { None, NoCode, BadTime, StartNotBeforeEnd } problem = None;
    int row = -1;  // 0-based slot or line
};
// A zone needs a code; every slot in use needs valid times, start before end.
Check checkZone(const TimeZoneRow& zone);

QStringList zoneCodes(const QSqlDatabase& db, QString* error = nullptr);
// false when the code has no row (*error says why when the read failed).
bool loadZone(const QSqlDatabase& db, const QString& code, TimeZoneRow* zone, QString* error = nullptr);

enum class Store { Stored, Exists, Failed };
// adding: a new row, Exists when the code is taken. Otherwise the row of the
// code is changed, or made when it has none (the property sheet opens the
// editor on a code that may not exist yet).
Store storeZone(const QSqlDatabase& db, const TimeZoneRow& zone, bool adding, QString* error = nullptr);
bool deleteZone(const QSqlDatabase& db, const QString& code, QString* error = nullptr);

// -------------------------------------------------------------------- groups

struct Group {
    QString tgNo;
    QString description;
    bool operator==(const Group&) const = default;
};
// Every group, numbers in numeric order (others after them, by text).
QList<Group> groups(const QSqlDatabase& db, QString* error = nullptr);

// A group's right at one door (its TGSetting row).
struct DoorRight {
    QString doorNo;
    QString description;  // the door's
    bool elevator = false;  // the door is for elevator (Door.IsElevator)
    bool legal = false;
    bool limits = false;
    std::array<bool, kZoneSlots> times{};  // Time1..Time8
    QString floorGroup;                    // EID: the Elevator row's ID, "" none
    bool stored = false;                   // the group has a row at the door
    bool operator==(const DoorRight&) const = default;
};
// One entry per door in door-number order, with the group's row where it has
// one (a missing row reads as no right).
QList<DoorRight> groupRights(const QSqlDatabase& db, const QString& tgNo, QString* error = nullptr);

// The site's floor groups (Elevator rows), ID order: what a group's right at
// an elevator door may name.
struct FloorGroup {
    QString id;
    QString name;
    bool operator==(const FloorGroup&) const = default;
};
QList<FloorGroup> floorGroups(const QSqlDatabase& db, QString* error = nullptr);

// Stores a group's description and its rights in one transaction. A door's
// row is changed, or made (ZZ "00", every flag written) when the group has
// none. At an elevator door the floor group is written too (EID, NULL for
// none); other columns of a row (ZZ, the EID of other doors, the
// multi-reader flags) stay.
bool storeGroup(const QSqlDatabase& db, const Group& group, const QList<DoorRight>& rights,
                QString* error = nullptr, cardrights::Change* change = nullptr);

// Removes a group with its rights rows and its members' Encode rows in one
// transaction; *members gets the cards that were members.
bool deleteGroup(const QSqlDatabase& db, const QString& tgNo, QStringList* members, QString* error = nullptr,
                 cardrights::Change* change = nullptr);

// A group's member (Encode row), with the employee's data where there is an
// employee of that card.
struct Member {
    QString id;
    QString name;
    QString empId;
    QString department;
    QString password;
    cardrights::CardGroup groups{};  // set for a card in more than one group: which one counts
    bool operator==(const Member&) const = default;
};
// Ordered by card number.
QList<Member> groupMembers(const QSqlDatabase& db, const QString& tgNo, QString* error = nullptr);

// Every card of `add` belongs to the group afterwards and to no other group
// (a card has one rights group); every card of `remove` leaves it. One
// transaction.
bool changeMembers(const QSqlDatabase& db, const QString& tgNo, const QStringList& add, const QStringList& remove,
                   QString* error = nullptr, cardrights::Change* change = nullptr);

// The group's number as the group report selects it: a number "01" as "1";
// any other text as it is.
QString reportGroupNumber(const QString& tgNo);
// The member report's query: the members of one group ("" every group),
// each card under the group that counts for it only (cardrights::countingRows).
// nullopt (and *error): Encode could not be read.
struct ReportQuery {
    QString sql;
    QVariantList values;
};
std::optional<ReportQuery> encodeReportQuery(const QSqlDatabase& db, const QString& tgNo, QString* error);

// ------------------------------------------------------------------ holidays

inline constexpr int kMaxHolidaysPerMonth = 6;

// "MMDD" of a day that exists in some year (0229 included).
bool validMMDD(const QString& text);

enum class HolidayAdd { Added, Already, MonthFull, Invalid };
// Adds a day to the list (kept sorted); MonthFull when its month already
// holds six.
HolidayAdd addHoliday(QStringList& list, const QString& mmdd);
// The first month (1-12) that holds more than six valid days; 0 when none.
int overfullMonth(const QStringList& list);

QStringList holidays(const QSqlDatabase& db, QString* error = nullptr);
// Replaces the stored days with the list in one transaction; refused (false,
// nothing changed) when a month holds more than six.
bool storeHolidays(const QSqlDatabase& db, const QStringList& list, QString* error = nullptr);

// ------------------------------------------------------------ personal modes

// The mode list's entries: index 0..3 "19", "39", "59", "79" (captions words
// 604-607); "" and -1 for anything else.
QString personModeCode(int index);
int personModeIndex(const QString& code);

struct PersonMode {
    QString id;
    QString doorNo;
    QString mode;
    bool operator==(const PersonMode&) const = default;
};
// Ordered by card and door.
QList<PersonMode> personModes(const QSqlDatabase& db, QString* error = nullptr);
// Sets one card's mode at one door in the list (one entry per card and door).
void setPersonMode(QList<PersonMode>& list, const PersonMode& mode);
// Replaces the stored modes with the list in one transaction.
bool storePersonModes(const QSqlDatabase& db, const QList<PersonMode>& list, QString* error = nullptr);

// ------------------------------------------------------------ duty schedule

inline constexpr int kDutyRows = 8;

struct DutyRow {
    QString start = QStringLiteral("0000");
    QString end = QStringLiteral("0000");
    Weekdays days{};
    QString code = QStringLiteral("1");
    bool operator==(const DutyRow&) const = default;
};
using DutySchedule = std::array<DutyRow, kDutyRows>;

// The duty codes the editor offers.
QStringList dutyCodes();
// Line k (1..8): "1" + k, start, end, the seven flags and the code, comma-separated.
QString dutyLine(int k, const DutyRow& row);
// A line back; false when it is not of that shape. *k gets its row (1..8);
// times in digits of any script are read as those digits.
bool parseDutyLine(const QString& line, int* k, DutyRow* row);
// Every row in use needs valid times, start before end.
Check checkDuty(const DutySchedule& rows);

// AutoClass.txt in the site folder, found whatever its letter case.
QString autoClassPath();
struct DutyFile {
    DutySchedule rows{};
    bool found = false;       // the file exists and was read
    QList<int> unreadable;    // 1-based numbers of lines that could not be read
};
DutyFile readAutoClass(const QString& path, QString* error = nullptr);
// Writes the eight lines (CR LF after each) whole or not at all.
bool writeAutoClass(const QString& path, const DutySchedule& rows, QString* error = nullptr);

} // namespace gm::rights
