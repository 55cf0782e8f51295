#pragma once
// The road of one swipe record after it has been received: decoded, looked
// up, checked, answered when the card asks to pass, stored as one Access row
// and one History row, counted, written to the record files and shown live
// through the link observer. Every collector calls SaveRecord once per
// record; it runs on the thread of the job that received the record (the
// link thread) and uses that thread's database connection. SaveRecord says
// whether it stored the record; the door's stored pointer is the
// collector's to move, in the same transaction (SwipeBatch).
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/swipedecode.h"
#include "platform/db.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <limits>
#include <QStringList>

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

class SwipeBatch;
struct SwipeDoor;

// How long a re-imported record waits at most for the write lock that
// another connection holds (a long import between its chunks, a compaction)
// before it is given up. (A record an older controller handed out is never
// given up: its door waits for the database turn after turn, see
// Module1::ReceiveOld.)
inline constexpr qint64 kStoreLockWaitMs = 120000;

// What SaveRecord works with besides the record.
struct SwipeContext {
    // The job that received the record: online answers go out on its link,
    // the live swipe to its observer, and its readerType and cardLen are set
    // to the record's door. nullptr (a re-import of saved records): nothing
    // is answered.
    JobContext* job = nullptr;
    SwipeSettings settings;
    // Shows the swipe elsewhere than the job's observer (nullptr: the job's,
    // and without a job nowhere).
    LinkObserver* observer = nullptr;
    // The collector's open batch: the rows go into its transaction and what
    // a stored record does outside the database waits for its commit; the
    // collector counts the record there. nullptr: SaveRecord stores the
    // rows in a transaction of its own and nothing is counted.
    SwipeBatch* batch = nullptr;
    // The door's facts as the collector read them once for its block
    // (ReadSwipeDoor); nullptr, or another door's: read for this record.
    const SwipeDoor* door = nullptr;
    // The record files the collector keeps open for its block (nullptr:
    // each line opens and closes its file).
    LineFiles* files = nullptr;
    // How the rows' own transaction (no batch) waits for the write lock:
    // by default the busy time-out once.
    kva::db::LockWait storeWait{};
    // A write of the caller's that commits with the rows in their own
    // transaction (no batch): a re-import's mark of how far it got. One
    // that fails takes the rows back with it.
    std::function<bool(const QSqlDatabase&, QString*)> alsoWrite{};
    // Whether a card that asks to pass may be answered now: its request is
    // still the last one its controller was sent (every request sent to it
    // since was answered that it holds no more records). The answer names
    // no card, and a controller applies it to the card it handed out last,
    // so a request it has moved past gets no answer: the record is stored
    // as refused (red) and the caller names it as unanswered.
    bool lastRequest = true;
    // The last moment (the app clock's monotonic milliseconds) an answer
    // still reaches the controller while it waits for it: after that the
    // controller has given the card up, and an answer would open the door
    // for nobody there, or for whoever stands at it then. None goes out
    // later; the card is stored as refused and named.
    qint64 answerBy = std::numeric_limits<qint64>::max();
};

// What became of one record.
enum class SaveResult {
    Stored,   // its History and Access rows are written (in the batch, when one is open)
    Skipped,  // too short to decode: only logged (the month's errData.log and the error hook)
    Refused,  // its date is not a date or its card not a number: logged, shown, not stored
    Failed,   // the database would not take its rows: logged; the batch must be rolled back
};
struct SaveOutcome {
    SaveResult result = SaveResult::Skipped;
    // A card that asked to pass got no answer here (its request was moved
    // past, or the record is stored after the fact, or re-imported): `card`.
    bool unanswered = false;
    QString card{};
    QString when{};  // its decoded date and time, as dateText receives it
    // Unanswered because its controller's wait for the answer had run out
    // (SwipeContext::answerBy).
    bool late = false;
    bool stored() const { return result == SaveResult::Stored; }
    // The system's own result: false for a record that was not stored for
    // a reason (refused, failed); true also for a record passed over.
    operator bool() const { return result == SaveResult::Stored || result == SaveResult::Skipped; }
};

// The facts of a door that a swipe's road reads.
struct SwipeDoor {
    QString doorNo;
    bool found = false;
    int cardLen = 0;
    int readerType = 0;
    QString description;
    int ant = 0;
    bool antZero = false;  // the row exists and AnT is 0 (an empty AnT is not)
    bool elevator = false;
};

// One record on its road: what each step found. The steps below fill it in
// order; each can be run alone on a Swipe the earlier ones filled.
struct Swipe {
    QString doorNo, address, record;
    QByteArray raw;
    QDateTime now;
    SwipeDoor door;
    SwipeFields f;
    // classify
    bool employeeFound = false;
    QString card, name, empId, department, photoPath;
    QString status;
    quint32 color = 0;
    QString inOut;
    QString doorDsc;
    int countStart = 0;  // 0: the record carries no count (or was answered online)
    QString countText;   // the count the live panel shows after it (the last one when it carries none)
    int recordsLeft = 0;
    bool unanswered = false;  // it asks to pass and no answer went out for it here
    bool late = false;        // so, as its controller's wait for the answer had run out
    // store
    QDateTime when;
    int ant = 0;
    SaveResult result = SaveResult::Skipped;
    QStringList problems;
    QString decodedDate;  // f.dateText(), made once by decode
    QString dateText() const { return decodedDate; }
};

// The steps of SaveRecord, in their order.
namespace SwipeSteps {
// The door's facts and the record's fields; the first rule of in or out.
// False: the record is too short to decode and goes no further.
bool decode(SwipeContext& sc, Swipe& s, const QString& doorNo, const QString& address, const QString& record);
// The employee, the status text and colour, in or out with the duty words,
// the door description, the count of records left.
void classify(SwipeContext& sc, Swipe& s);
// The online answer to a card that asks to pass (sent here, before the
// checks, so a record that then fails them has been answered all the same).
void answer(SwipeContext& sc, Swipe& s);
// The checks and the History and Access rows; sets and returns s.result.
SaveResult store(SwipeContext& sc, Swipe& s);
// A stored record's counters (RecCount, the door's go-back counters) and
// its record files.
void count(const SwipeContext& sc, const Swipe& s);
// The live row.
void show(SwipeContext& sc, const Swipe& s);
} // namespace SwipeSteps

namespace Module1 {

// The door's facts from its Door row (the five columns the road reads).
// problems receives a failure to read it.
SwipeDoor ReadSwipeDoor(const QString& doorNo, QStringList* problems = nullptr);

// Decodes and stores one record of door doorNo: the steps above, in order.
// address: the controller address the record belongs to (the plain
// download passes the door's, the pointer download and the re-import the
// record's own first two characters); it is compared with the record's
// reader address (the door description is stored only when they agree) and
// written as the reader address of the formatted record line.
//
// dateText receives the decoded "YYYY/MM/DD HH:mm"; recordsLeft the count of
// records the controller still holds (the last one shown when this record
// carries none). Refused: its date is not a date or its card is not a
// number (logged to the error-data log, still shown). Failed: the Access or
// History row could not be written (the raw record goes to the month's
// errData.log and the error hook; nothing is counted). Skipped: a record
// too short to decode: the raw record goes to the month's errData.log and
// the error hook names its door; nothing else happens.
//
// Under a batch (sc.batch) a stored record's counters, files and live row
// wait for the batch's commit; without one they follow at once.
SaveOutcome SaveRecord(SwipeContext& sc, const QString& doorNo, const QString& address, const QString& record,
                       QString& dateText, int& recordsLeft);

// Online answers name no card: a controller applies one to the card that
// asked to pass it handed out last. So a card that asks to pass is answered
// only while no later request to pass has come from its controller:
// `behind` holds what its controller handed out after the card's record, in
// the order it came (records from their address on; one that cannot be
// read, garbled or cut, may have been a request and counts as one), and
// `moreToCome` says that answers of it are still owed, which may hand one
// out. A plain swipe, the answer that none is left or an acknowledgement
// behind the card settles nothing: the card is still the one the answer
// reaches. Both downloads ask this one question.
bool AsksToPass(const QByteArray& record);
bool AnswerReachesCard(const QList<QByteArray>& behind, bool moreToCome);

// A card that asks to pass (its record came just now, and is stored later:
// a download of another door on the line read it) is answered now, as its
// store would answer it; its store later sends no answer of its own and
// stores the status the answer gave. Records that ask nothing, those
// answered before, and those whose request its controller has moved past
// (sc.lastRequest false: stored later without an answer) are left alone.
void AnswerAsItCame(SwipeContext& sc, const QString& doorNo, const QString& address, const QString& record);

// Whether a record would add a swipe to what the database holds. Stored:
// it decodes to a swipe a row of the door holds already (its card, as
// stored or as the end of the employee's card it was stored under, at the
// same date and time), however long ago it was stored, and is the record
// that row was stored from (SameHandout with the record kept beside the
// row, whatever the event log still holds: the seconds and the
// controller's count the record carries tell a second swipe of the card
// within the minute from it): a copy of a record stored before, or the
// same swipe handed out again. A row kept without its record (stored
// before records were kept beside their rows) is told by the History texts
// of that minute, and by the minute alone where none is kept. Unreadable: it decodes
// to no swipe that could be stored (too short to read, a date that is no
// date, a card that is no number). Nothing is written, logged or shown;
// *key (when given): the door, card and time it decodes to ("" when
// Unreadable).
enum class SwipeNovelty { New, Stored, Unreadable };
SwipeNovelty JudgeSwipe(SwipeContext& sc, const QString& doorNo, const QString& record, QString* key = nullptr,
                        QString* error = nullptr);
// Whether two records are one record handed out twice: the same text, or
// one the other cut short at its end (a copy that lost its last bytes).
bool SameHandout(const QByteArray& a, const QByteArray& b);

// Adds one History row: text (nothing when it is empty; cut to
// kMaxStoredLine with a mark) and the time (now when invalid). False when it
// could not be written.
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
