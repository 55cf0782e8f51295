#pragma once
// The command-window jobs that act on a controller's doors, record memory,
// door PINs and readers: opening a door (all four reader doors of the
// multi-reader model), opening one reader's door, clearing the stored
// records, sending and clearing the eight door PINs, and sending one
// reader's parameters with its free-access switch. Each runs on the link
// thread inside a command-window job, takes the door (and reader) it works
// on as parameters and writes its log rows with an empty door number and
// card, so the retry list of the person uploads is never touched.
#include "gatemind/commands/parameterupload.h"
#include "gatemind/commands/viewstep.h"

#include <QByteArray>
#include <QSqlRecord>
#include <QString>

namespace gm {

struct JobContext;

namespace ViewJobs {

// Own words of these jobs.
inline constexpr int kWordNoReaderPosition = 2030;  // a reader without a door position 0-3: nothing sent
QString doorJobWord(int n);

// --- frames ------------------------------------------------------------------
// ACK "D" position address: opens the door of one reader position (5 bytes).
QByteArray OpenReaderDoorFrame(const QString& position, const QString& address);
// BEL "BC" address "RAAAAAGGG" CR LF: empties the record memory (16 bytes).
QByteArray RecordClearFrame(const QString& address);
// FF "FE" address "460" n PIN "GGGGGGG" CR LF: stores door PIN n (1..8).
QByteArray DoorPinFrame(const QString& address, int n, const QString& pin);
// HT "FE" address "4700G" CR LF: the controller forgets every door PIN.
QByteArray ClearPinsFrame(const QString& address);

// One reader as its parameter frame carries it, every value as stored.
struct ReaderParameters {
    QString position;     // Reader.Address
    QString description;
    QString release;      // OpenDoorSec
    QString monitor;      // DoorMonitor
    QString alarm;
    QString safety;       // SecurityZone
    QString watch;        // funWatch
    QString trialErrors;  // TrialErrorTimes
    QString freeAccess;   // FreeAccess as text: "1", "0" or ""
};
// The reader's row read as the upload reads it (Null reads as empty).
ReaderParameters readerParameters(const QSqlRecord& reader);
// The reader's row by its number; found false when there is none.
QSqlRecord readerRow(const QString& rdsNo, bool* found = nullptr, QString* error = nullptr);
// True for a stored position the controller has: "0".."3".
bool validReaderPosition(const QString& position);
// BS "DM" address "000" position, release (2), monitoring (2), alarm (2)
// (each trimmed, then left-filled with "0" or cut to its last two),
// the switches character (safety zone worth 2, monitoring 1), the trial
// error count (1), "GGGGGGG" CR LF.
QByteArray ReaderParameterFrame(const QString& address, const ReaderParameters& r);
// "38", the position plus one, the free-access text ("3811": position 0 on).
QString FreeAccessCode(const ReaderParameters& r);

// --- jobs --------------------------------------------------------------------
// Opens the controller's door; on the multi-reader model the doors of the
// four reader positions one after the other, 2000 ms apart. `model` decides
// only whether a silent reader-type-6 controller reads "complete" (6, or 0
// with the door's own type 6). Sets ctx.readerType to the door's type.
void OpenDoor(JobContext& ctx, const QString& doorNo, int socketIndex, int model);
// Opens the door of one reader. A reader without a position 0-3 is refused
// with a row, so no other reader's door opens.
void OpenReader(JobContext& ctx, const QString& doorNo, const QString& rdsNo, int socketIndex);
// Empties the record memory of an R530 or R710 (model 8 or 9); any other
// model gets nothing and no row.
void DelRecord(JobContext& ctx, const QString& doorNo, int socketIndex, int model);
// Sends every stored door PIN of the door (trimmed; empty ones are left out).
void UploadPin(JobContext& ctx, const QString& doorNo, int socketIndex);
// Tells the controller to forget all its door PINs; the stored ones stay.
void ClearPin(JobContext& ctx, const QString& doorNo, int socketIndex);
// Sends one reader's parameter frame and then its free-access switch. The
// hub channel is selected first where the link needs one; a reader without
// a position 0-3 is refused with a row before anything goes out.
void UploadReaderParameter(JobContext& ctx, const SetupEnv& env, const QString& doorNo, const QString& rdsNo,
                           int socketIndex);

// The dispatcher's step of a command word these jobs serve; empty for others.
Step doorJobStep(const QString& word);

} // namespace ViewJobs
} // namespace gm
