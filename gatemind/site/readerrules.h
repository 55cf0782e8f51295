#pragma once
// The rules behind the reader dialog, the door-PIN dialog and the tree's
// reader commands, on the database alone: a reader's default name and its
// number, the door positions taken on a controller, the PIN checks, and the
// statements that store readers and PINs (every value bound).
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace gm::site {

// Words of the reader and door-PIN windows the console's table does not hold.
inline constexpr int kWordNoReaderDoor = 2031;      // a reader saved without a door position
inline constexpr int kWordReaderDoorTaken = 2032;   // %1 the door item, %2 number, %3 name of the reader holding it
inline constexpr int kWordDeleteReader = 2033;      // delete question: %1 number, %2 name
inline constexpr int kWordReaderNotStored = 2034;   // a reader save that failed, the reason follows
inline constexpr int kWordReaderNotDeleted = 2035;  // a reader delete that failed, the reason follows
inline constexpr int kWordPinsNotStored = 2036;     // a PIN save that failed, the reason follows
QString readerWord(int n);

inline constexpr int kReadersPerController = 4;
// The name the dialog shows a new reader, which stands for "give it one".
inline const QString kSystemDefault = QStringLiteral("System Default");

// The name a reader is stored with: the typed name trimmed, or "Reader" +
// door number + reader number when it is empty or still the default.
QString readerName(const QString& typed, const QString& doorNo, const QString& rdsNo);
// The lowest free reader number from 1, four digits ("0003" when 0001,
// 0002 and 0004 exist); the numbers are the site's, whatever controller.
QString nextReaderNumber(const QStringList& numbers);
// Alarm and monitoring times: the trimmed text, or "00" when it is empty or
// not a number.
QString halfSeconds(const QString& typed);

// What the reader dialog stores.
struct ReaderValues {
    int position = -1;  // 0..3; -1 none chosen
    QString name;       // as stored (readerName)
    QString alarm, monitor;
    QString trialErrors;  // "0" when empty
    QString openDoorMode, realBatch;
    QString release;  // as typed
    bool safety = false, watch = false, freeAccess = false;
    QString freeAccessTz;
};

// The reader of the controller at that position other than `exceptRdsNo`:
// its number and name; empty number when the position is free.
struct PositionHolder {
    QString rdsNo, name;
};
PositionHolder positionHolder(const QSqlDatabase& db, const QString& doorNo, int position,
                              const QString& exceptRdsNo, QString* error = nullptr);
int readerCount(const QSqlDatabase& db, const QString& doorNo, QString* error = nullptr);
QStringList readerNumbers(const QSqlDatabase& db, QString* error = nullptr);
// Inserts a new reader of the door or updates an existing one (its DoorNo
// and RdsNo stay).
bool saveReader(const QSqlDatabase& db, bool isNew, const QString& doorNo, const QString& rdsNo,
                const ReaderValues& v, QString* error);
bool deleteReader(const QSqlDatabase& db, const QString& rdsNo, QString* error);

// The PIN check of the eight boxes in order: the index of the first bad
// box (-1: all good) and the word that says why (575 not a number, 1716
// outside 1..9999). Empty boxes pass.
struct PinCheck {
    int bad = -1;
    int word = 0;
};
PinCheck checkPins(const QStringList& boxes);
// The door's eight PINs (Null and a missing row read as empty).
QStringList loadPins(const QSqlDatabase& db, const QString& doorNo, QString* error = nullptr);
// Stores the eight PINs trimmed: one row per door, inserted when the door
// has none, else every row of the door updated.
bool savePins(const QSqlDatabase& db, const QString& doorNo, const QStringList& pins, QString* error);

} // namespace gm::site
