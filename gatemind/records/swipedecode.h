#pragma once
// Cutting one swipe record into its fields. A record carries no separators:
// every field sits at a fixed position that depends on the door's card
// length, the door's reader type and the record's kind letter (its third
// character); a few layouts find the date relative to the first "G" or
// "*G" of the record, and a few take the date and time from the computer's
// clock. Pure functions: nothing here reads the database or a setting.
//
// Positions count from 1 at the record's first character, as the layouts
// are written down.
#include "gatemind/core/cardnumber.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace gm {

struct SwipeFields {
    // Shorter than its family's minimum (card lengths 4 and 6, measured by
    // MeasuredLength): no field is read.
    bool skipped = false;
    QString kind;        // position 3
    QString findText;    // the look-up letter (position 10), or the status letter where the layout uses one
    QString address;     // reader address, two characters; empty where the layout sets none
    QString card;
    QString status;      // the status code
    bool statusIsLetter = false;  // the code is the record's status letter (short layouts)
    QString year;        // four characters when set
    QString monthDay;    // MMDD
    QString hourMinute;  // HHmm
    bool clockDate = false;  // the date and time are the computer's clock, not the record's
    QString inOutDigit;  // 4-digit layouts only
    // The multi-reader controller (reader type 10).
    bool multiReader = false;
    QString readerNo;    // reader number within the controller
    QString inOutFlag;   // "0" in, anything else exit
    // A layout row of the card length, kind and reader type was applied (or
    // the multi-reader layout): its fields are where it reads them.
    bool laidOut = false;
    // Position of the count of records still held by the controller; 0: none.
    int countStart = 0;
    // A kind "M" record of card length 4 or 6: it also goes to the month's
    // error-data log.
    bool alarmRecord = false;
    // Statements that could not run (a marker too near the start of the
    // record): the fields they would have set stay as they were.
    QStringList errors;

    // year "/" MM "/" DD " " HH ":" mm from whatever the layout set; a record
    // whose layout set nothing gives the separators alone.
    QString dateText() const;
};

// The length a record's minimum is measured on. The minimums count a
// record as its request's reply is cut: one character past the record's end
// "G" (the first of its line break). The download hands a record on without
// its line break, so a record that ends at "G" counts one more: a 6-digit
// request or alarm of 29 characters, "G" at 29, measures 30.
int MeasuredLength(const QString& record);

// Decodes one record. cardLen: Door.CardDigits; readerType: Door.ReaderType;
// online: online verification is on; now: the computer's clock (the clock
// dates and the decade of one-digit years come from it).
SwipeFields DecodeSwipe(const QString& record, int cardLen, int readerType, bool online, const QDateTime& now);

// Reads a composed date text ("2008/03/15 07:42", also with one-digit
// month, day, hour or minute) as a wall time (platform/walltime.h). False
// for anything that is not a real date and time.
bool ParseSwipeDate(const QString& dateText, QDateTime* out);

// The reader types asked through their record pointers.
bool IsPointerModel(int readerType);
// Reader types whose records are 41 characters long (the pointer-memory
// models and type 13): a request or alarm of 6-digit cards holds a "G" of
// its own at 29, and the record runs on past it to its end mark.
bool HasLongRecords(int readerType);

// Whether a record's fields stand where the layout of its card length,
// reader type and kind puts them: it is written in printable characters, it
// is long enough for its family (card
// lengths 4 and 6), its markers stand where a field can be read before
// them, its kind is one a layout names (D, k, I, K, E, M), and the date,
// time and card the layout reads are a date, a time and
// a card (the card's digits: an 11-digit card's code pair and nine digits).
// Its length beyond that is its controller's own: the layout reads nothing
// there. A layout that reads no field of the record (a kind, card length or
// reader type without one) tells nothing, and the record counts as read.
// A record that lost or gained a byte where the layout reads fails this in
// all but a few cases (see the collection's learned lengths for those).
// now: the computer's clock (the clock dates of the layouts that use it).
bool ReadsByLayout(const QString& record, int cardLen, int readerType, const QDateTime& now);

namespace Module1 {

// The character at position 11 when the record is exactly 27 characters
// long, else the one at position 10; empty when the record is shorter.
QString GetStatusLetter(const QString& record);
inline QString StatusChar(const QString& record) { return GetStatusLetter(record); }

// The decimal text of a one- or two-character base-16 value. The last
// character may write 10..15 as ":" ";" "<" "=" ">" "?" as well as A..F (any
// case); the first only as A..F. Anything else counts 0 ("4:" 74, ":4" 4).
QString HexPairToDec(const QString& text);

} // namespace Module1
} // namespace gm
