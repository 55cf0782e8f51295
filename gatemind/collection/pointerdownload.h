#pragma once
// The record download of the newer controllers, which keep their swipes in a
// ring of numbered slots with a write pointer W and a read pointer R.
//
// The console keeps its own pointer per door, the stored pointer: the number
// of the next record it expects to store (table DoorCounter, mirrored to
// DI-Roriz\Rev\GetCounter<door>; gatemind/records/doorcounter.h). A
// download asks for W and R ("CI"), fetches blocks of up to ten records
// ("DU"), hands each record to the decoder and, whenever a block is lost,
// damaged or out of step, sets the controller's read pointer back to the
// stored one ("BC", the go-back). Two go-backs in a row at one pointer have
// the record there asked for alone, and a third for that read skips it
// (what came for it is kept in errData.log); a go-back for a block that
// tells nothing of the record (another console moved the controller or the
// stored pointer meanwhile) counts for none. The third garbled record
// skipped in a row (no record stored between them) resets the memory.
// Every skip and every reset is also told to the error hook: a record is
// never lost without a trace.
//
// A record is counted (the stored pointer moves on) only when the decoder
// says it was stored, in the same transaction as its rows: one transaction
// per block. A record the decoder refuses ends the block there (the records
// before it are kept) with a go-back; a block the database refuses keeps no
// record at all, its read pointer is set back to the block's start without
// counting a go-back, and the door waits for the next pass. A record numbered
// below the stored pointer is one that was stored already and is passed
// over, one numbered above it means records went missing and brings a
// go-back before anything is stored.
//
// A door that never had a stored pointer starts at the controller's read
// pointer; every other door, at 0 too, has its read pointer set back to the
// stored one when it is ahead. A controller below the stored pointer was
// either set back (another console, a terminal: its records below are those
// stored before, passed over) or its memory started again (a clear, a
// reset, another controller: the pointer follows it); one that has written
// fewer records than the pointer counts started again, any other is told by
// the record counted last, in its slot or not (looked at there when the
// block does not reach it). The stored pointer moves only from the value it
// was judged against (DoorCounter::write, DoorCounter::move): another
// program that moved it meanwhile has the cycle judge anew, and a stored
// pointer that cannot be moved ends the door's turn: nothing is judged
// against a pointer the database does not hold. Before the memory is
// cleared or reset, the commits of its records are put on disk.
//
// Controllers number their records from 0 (the record in slot R carries R)
// or from 1 (it carries R + 1). Each door's base is learnt from the first
// block that shows it beyond doubt (its records run on from R or R + 1, as
// many as the block's header says), kept in DoorCounter, and every number is
// judged against it; until it is known a record must carry R.
//
// A door that lets no record be stored for kIdleCycleLimit cycles in a row
// (it skips records, or its blocks never come whole; the run goes on across
// the door's turns) gives the link to the next door and is reported to the
// error hook; it is read again at the next pass from where it stopped.
//
// Everything here runs on the link thread inside a job.
#include "gatemind/records/saverecord.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace gm {

struct JobContext;

namespace Module1 {

// Hands one record (the text after its STX) to the swipe decoder, which
// tells whether it stored it. `address` is the record's own first two
// characters; sc.batch is the transaction it is counted in.
using RecordSaver = std::function<SaveOutcome(SwipeContext& sc, const QString& doorNo, const QString& address,
                                              const QByteArray& record)>;
// Replaces the decoder the download hands its records to (tests; nullptr
// restores the console's own, Module1::SaveRecord).
void setRecordSaver(RecordSaver saver);

// Makes the polling and receive-all passes read the doors of reader types
// 8, 9, 10 and 12 with ReceiveByCounter (the console does this at start).
void InstallPointerDownload();

// Downloads one door until its memory has been read (or a stop, or no
// reply, or the end of its turn, ctx.turn: one step a cycle). Closes the
// door's socket at the end. Always returns false. The stop flags (StopFlag
// and the download stop StopRev) end it at the next cycle. `sc` is what the
// records are decoded with.
bool ReceiveByCounter(JobContext& ctx, SwipeContext& sc, const QString& doorNo, const QString& address,
                      int socketIndex);

// One cycle: the pointer query, then one block, one memory clear or one
// go-back. True asks for another cycle. `pointer` enters as the stored
// pointer and leaves as the number of the last record accepted (or the
// pointer a go-back was made for).
bool ReceiveBlock(JobContext& ctx, SwipeContext& sc, const QString& doorNo, const QString& address,
                  int socketIndex, int& pointer);

// What a go-back was made for: what the controller showed of the record at
// the stored pointer.
struct GoBackCause {
    // The block showed that record: it was not answered from another slot
    // than the pointer query gave (another reader moved the controller
    // meanwhile) without the record in it.
    bool tellsOfRecord = true;
    // The stored pointer the block was judged against (none: whatever the
    // database holds).
    std::optional<int> at{};
    // The block that brought the record when it was asked for alone, as it
    // came (nullptr: not such a read).
    const QByteArray* alone = nullptr;
};

// Sets the controller's read pointer back to the stored pointer (as the
// database holds it), skips the record there, or resets the memory after
// the third garbled record skipped in a row. A go-back counts toward the
// skip only when it tells of that record and the database still holds the
// pointer it was judged against: a read pointer ahead of the stored one, a
// block the controller answered from elsewhere, or a pointer another
// program moved meanwhile count for nothing. After two go-backs in a row at
// one pointer the download asks for the record alone; only the go-back
// made for that read gives the record up, and what came for it goes to the
// month's errData.log, named with the door and the pointer, and to the
// error hook. `reason` may be replaced by the reset's reason. Writes the
// month's GOBACK file.
void GoBack(JobContext& ctx, const QString& doorNo, const QString& address, int socketIndex, QString& reason,
            const GoBackCause& cause = {});

// Cycles in a row without a stored record after which a door yields.
inline constexpr int kIdleCycleLimit = 20;

// Sets the controller's read pointer to the stored pointer without counting
// a go-back (the database, not the controller, failed): nothing is skipped
// for it. Writes the GOBACK line with the reason.
void SetReadPointer(JobContext& ctx, const QString& doorNo, const QString& address, int socketIndex,
                    const QString& reason);

// --- the per-door download counters ---------------------------------------
// The stored pointer of the door (DoorCounter::value).
int StoredPointer(const QString& doorNo);
// Moves the stored pointer without a record (committed at once), from the
// value its memory copy holds; a door without one gets it, whatever its
// value. False, reported, when the database refused or holds another
// pointer by now.
bool SaveStoredPointer(const QString& doorNo, int pointer);
// The go-back counters of a door. GoBackCounter, GoBackTimes and
// BadDataTimes are the door's doorStates() entry; the count of cycles that
// found W behind R is kept here, per door.
struct GoBackState {
    int goBackCounter = 0;  // stored pointer at the last go-back
    int goBackTimes = 0;    // go-backs made in a row at that pointer
    int badDataTimes = 0;   // garbled records skipped in a row (a stored record ends the row)
    int behindCount = 0;    // cycles in a row that found W behind R
};
GoBackState goBackState(const QString& doorNo);
// Forgets every door's behind count (a new program run; tests). The
// doorStates() entries are reset with that table.
void resetGoBackStates();

// The go-back reasons, as written after "whygo:".
namespace GoBackReason {
inline const QString ReadAhead = QString::fromUtf8("R指標小於收到的刷卡記錄指標");
inline const QString Incomplete = QString::fromUtf8("資料不全");
inline const QString TooShort = QString::fromUtf8("資料長度不足");
inline const QString Missing = QString::fromUtf8("封包遺漏有掉卡");
inline const QString Garbled = QString::fromUtf8("收到??資料");
inline const QString Gap = QString::fromUtf8("有掉筆數");
inline const QString Reset = QString::fromUtf8("收到??資料多筆並且歸零");
// Ours: the controller stood below the stored pointer (it is set to the
// record counted last to tell how, or back to where it stood); and a block
// whose records another program stored meanwhile (set back to its start).
inline const QString Behind = QString::fromUtf8("R指標小於已存指標");
inline const QString Elsewhere = QString::fromUtf8("已存指標已由他處移動");
} // namespace GoBackReason

// The trace files of a door's download (paths in the site folder, by the
// link clock): the raw blocks, the records of accepted blocks, the go-backs
// of the month and the memory clears of the day.
QString OriginalFile(const QString& doorNo);
QString SaveDataFile(const QString& doorNo);
QString GoBackFile(const QString& doorNo);
QString ClearFile(const QString& doorNo);

} // namespace Module1
} // namespace gm
