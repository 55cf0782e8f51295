#pragma once
// The road of one swipe record after it has been received: decoded, looked
// up, checked, answered when the card asks to pass, stored as one Access row
// and one History row, counted per door, written to the record files and
// shown live through the link observer. Every collector calls SaveRecord
// once per record; it runs on the thread of the job that received the
// record (the link thread) and uses that thread's database connection.
#include "gatemind/records/recordfiles.h"

#include <QDateTime>
#include <QString>

namespace gm {

class ConsoleSettings;
class LinkObserver;
struct JobContext;

// The module state a swipe's road reads, taken from the console's settings
// when the job is submitted (the job never reads the UI's object).
struct SwipeSettings {
    bool Online = false;    // online verification on
    int InoutSetting = 0;   // 0: controller in / external reader out; 1: the opposite
    int CpuType = -1;       // -1: time-zone controllers; 0: controllers with duty codes
    int DutyR520Fmt = 0;    // duty digit of reader type 4: 0 the status code, else position 6
    RecordFileSettings files;

    static SwipeSettings fromSettings(const ConsoleSettings& s);
};

// What SaveRecord works with besides the record.
struct SwipeContext {
    // The job that received the record: online answers go out on its link,
    // the live swipe to its observer, and its readerType and cardLen are set
    // to the record's door. nullptr (a re-import of saved records): nothing
    // is answered and nothing is shown.
    JobContext* job = nullptr;
    SwipeSettings settings;
    // Shows the swipe elsewhere than the job's observer (nullptr: the job's).
    LinkObserver* observer = nullptr;
};

namespace Module1 {

// Decodes and stores one record of door doorNo. address: the controller
// address the record belongs to (the plain download passes the door's, the
// pointer download and the re-import the record's own first two
// characters); it is compared with the record's reader address (the door
// description is stored only when they agree) and written as the reader
// address of the formatted record line.
//
// dateText receives the decoded "YYYY/MM/DD HH:mm"; recordsLeft the count of
// records the controller still holds (the last one shown when this record
// carries none). Result: false when the record was not stored: its date is
// not a date or its card is not a number (logged to the error-data log,
// still shown), or the Access or History row could not be written (the raw
// record goes to the month's errData.log and the error hook; no counter
// moves). True otherwise, also for a record too short to decode, which has
// no effect at all.
bool SaveRecord(SwipeContext& sc, const QString& doorNo, const QString& address, const QString& record,
                QString& dateText, int& recordsLeft);

// Writes the door's stored-record counter to its setting
// (DI-Roriz\Rev\GetCounter<DoorNo>) when SaveRecord has left it to the end
// of the download: for doors of the pointer download SaveRecord writes it
// with every record; for the others the plain download (or whoever calls
// SaveRecord for them, such as a re-import) calls this when it ends.
void SaveDoorCounters(const QString& doorNo);

// Adds one History row: text (nothing when it is empty) and the time (now
// when invalid). False when it could not be written.
bool AddHistory(const QString& text, const QDateTime& when);

// The employee's PhotoPath as stored ("" for no row or none).
QString GetPhotoPath(const QString& id);
// The file a stored photo path names: absolute paths as they are, relative
// ones below the site folder (whatever their letter case; a path that would
// leave the folder names nothing). "" when it names no existing file.
QString ResolvePhotoPath(const QString& stored);

// Records stored since the last reset (stops at 32767); the re-import
// resets it and shows it at its end.
int RecCount();
void ResetRecCount();

} // namespace Module1
} // namespace gm
