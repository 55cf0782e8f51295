#pragma once
// The elevator controllers' frames and the floor-group rules, as pure
// functions: a floor group's boxes as stored (Access, UploadCode) and the
// next free group number, a person's floor rights ("PM"), a floor group
// ("VM" with eleven "G") and a single floor released by hand ("VM" with
// "AAAA0010"). None touches the database or a controller.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

namespace gm::ViewJobs {

// ---- floor groups ------------------------------------------------------------

// Boxes 1..96 are floors 1..96, boxes 97..104 the time boxes 1..8.
inline constexpr int kFloorCount = 96;
inline constexpr int kFloorBoxCount = 104;
using FloorBoxes = std::array<bool, kFloorBoxCount>;  // index i is box i + 1

// 104 characters "0"/"1", box 1 first.
QString FloorAccess(const FloorBoxes& boxes);
// The boxes a stored Access names; positions past its end read as unticked.
FloorBoxes FloorBoxesOf(const QString& access);
// 28 characters: time boxes 8..5 and 4..1 packed, "99", then floors 1..96
// four to a character (the lowest floor of the four the highest bit).
QString FloorUploadCode(const FloorBoxes& boxes);

// The number a new floor group gets, given the stored IDs in ID order: the
// lowest free number from 1 up, 39 never given out (38 is followed by 40),
// as two digits. "" when every number up to 99 is in use: a third digit
// would not fit the frames.
QString NewFloorGroupId(const QStringList& idsInOrder);

// Whether the door's option text asks for 96 floors (its ninth character "4").
bool HasNinetySixFloors(const QString& ruzividu);

// ---- a person's floor rights ---------------------------------------------------

struct ElevatorPersonValues {
    QString address;     // the door's two-digit address
    QString card;        // the card number as the caller has it
    int cardDigits = 8;  // the door's card width
    int readerType = 0;
    QString floorGroup;  // two digits; "00" goes out as "99"
    QString pin;         // four characters
    bool limits = false;    // TGSetting.Limits of the person's own group there
    bool dateFlag = false;  // the door compares the validity date (Ruzividu character 2 "1")
    QDate disableDate;      // the card's last day (invalid: none, sent as the console's "no end")
};

// "0" for types 8, 9 and 12 and "9" for the others when the group has
// limits; "0" without.
QChar ElevatorLimitChar(bool limits, int readerType);
// "00" and the date as YYMMDD. The field holds two digits of the year: a
// day after 2099 (the console's "no end" among them) goes as 2099-12-31,
// the furthest it can say, and a card without a date as that too.
QString ValidityField(const QDate& date);
// The "PM" frame of one person at an elevator controller, ending CR LF.
// A six-digit door takes characters 3 to 6 of the card; other widths the
// card as it is.
QByteArray ElevatorPersonFrame(const ElevatorPersonValues& v);
// Whether the frame carries the validity field (and so needs the date).
bool ElevatorPersonNeedsDate(const ElevatorPersonValues& v);

// ---- a floor group to a controller ---------------------------------------------

// DC3 "VM" address "00" group ID, the floor code and eleven "G": type 4 the
// first 20 characters of the code (floors 1..64), types 8 and 9 all 28
// when the door has 96 floors, else 20. Empty for other types, which take
// no floor-group frame.
QByteArray FloorGroupFrame(const QString& address, const QString& id, const QString& uploadCode, int readerType,
                           const QString& ruzividu);

// ---- a floor released by hand ----------------------------------------------------

// Floors 1..96 four to a character with only `floor` set; 24 characters
// with 96 floors, else the first 16 (floors 1..64).
QString FloorReleaseMask(int floor, bool ninetySix);
// DC4 "VM" address "AAAA" "0010" mask eleven "G" CR LF: 50 bytes with 96
// floors, else 42.
QByteArray FloorReleaseFrame(const QString& address, int floor, const QString& ruzividu);

} // namespace gm::ViewJobs
