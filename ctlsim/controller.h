#pragma once
// One simulated door controller: its address, model, card length, clock,
// record memory with write and read pointers, the stores of what the console
// uploads, and its fault switches. It turns one frame into one reply; the
// simulator carries the bytes.
#include "ctlsim/calendarstore.h"
#include "ctlsim/elevatorstore.h"
#include "ctlsim/doorstore.h"
#include "ctlsim/frame.h"
#include "ctlsim/records.h"

#include <QDateTime>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ctlsim {


int capacityForLetter(char letter);
std::string defaultModel(int readerType);
std::string defaultMarker(int readerType);

enum class DuDamage {
    GarbledRecord,  // the record at the pointer carries sixteen "?"
    MissingRecord,  // the record at the pointer is left out of the block
    WrongEnd,       // the block's end pointer is one too high
};

// One planned fault of the "DU" blocks that hold a slot (Faults::blockFaults).
struct BlockFault {
    enum class Kind {
        GarbledRecord,  // as DuDamage
        MissingRecord,
        WrongEnd,
        DropInBlock,    // the block is cut inside the record and the connection closed
        ReadAhead,      // after the block the read pointer runs `by` slots further (at most to W)
        CutAfter,       // as DropInBlock, the cut after the block's first `by` bytes
    };
    Kind kind = Kind::GarbledRecord;
    long slot = 0;
    int times = 1;  // blocks that holding the slot it still spoils (-1: every one)
    int by = 3;     // ReadAhead: slots; CutAfter: bytes
};

// An older controller's plain download gone wrong, as on a wrong baud rate
// or a broken line. Noise is bytes from 0x80 up: never STX, EOT, CR, LF or a
// letter a reply reader looks for, so it never ends a reply.
enum class PlainFault {
    None,
    Garbage,  // every answer to "DO"/"GO" is noise of the answer's length
    Half,     // each record answer carries the first half of its record, then its usual end
    Endless,  // every answer to "DO"/"GO" is noise that keeps coming (Faults::endlessBytes)
};

// A damaged copy of a reply (Faults::damagedReplies): the reply's text cut
// to half its length, its end mark kept; the whole of it without its end
// mark (CR LF); the whole of it with another controller's address; or the
// whole of it without its first Faults::lostHeadBytes bytes (STX included),
// as a console that read them and stopped leaves it to the next.
enum class FrameDamage { CutShort, NoEndMark, OtherAddress, LostHead };

// A record of the plain download damaged inside it on its way, as a line
// that drops or doubles a byte does (Faults::recordDamages): the answer that
// hands out `slot` goes out with its record's byte at `at` (1-based, after
// the STX) lost, or with `byte` put in front of it.
struct RecordDamage {
    enum class Kind { LostByte, AddedByte };
    Kind kind = Kind::LostByte;
    long slot = 0;
    int at = 1;
    char byte = '5';
};

struct Faults {
    bool silent = false;     // answers nothing, acts on nothing
    std::string ignoreBody{};  // a frame with this body is neither answered nor acted on (empty: none)
    std::string ignoreBodyFrom{};  // nor one whose body begins with this (a card's frames: its number; empty: none)
    int delayMs = 0;         // every reply leaves this much later
    int garbleReplies = 0;   // next n replies garbled (every byte "?" but CR LF); -1 = all
    int dropConnection = 0;  // next n frames close the connection instead of a reply; -1 = all
    int nulPointerReplies = 0;  // next n pointer replies ("CI") end their W field in two NUL bytes; -1 = all
    int duDamagePointer = -1;  // damage the "DU" block that holds this slot
    int duDamageTimes = 0;     // how many such blocks (-1 = every one)
    DuDamage duDamageKind = DuDamage::GarbledRecord;
    int dropInBlockPointer = -1;  // drop the connection inside the block that holds this slot (-1 = any block)
    int dropInBlockTimes = 0;     // how many blocks (-1 = every one)
    // Further planned faults, each by the slot it spoils; several may wait
    // at once. A block takes at most one damage and one cut.
    std::vector<BlockFault> blockFaults{};
    // What the plain download (ENQ "DO"/"GO") gets. The read pointer moves on
    // all the same: the controller believes it sent the record.
    PlainFault plain = PlainFault::None;
    long endlessBytes = -1;  // PlainFault::Endless: bytes of noise per request (-1: no end)
    // Late answers of the plain download: the next n record answers (-1: every
    // other one) leave only with the answer to the request after them, in one
    // piece, as an answer that missed the console's receive time-out arrives
    // with the answer to the request sent again. The read pointer moves on as
    // usual, so that request gets the next record (or the answer that none is
    // left).
    int lateRecords = 0;
    // Late answers of the plain download, each in a write of its own: the
    // answer that hands out one of these record slots leaves lateAnswerMs
    // after its request came, and every plain answer made before it has
    // left follows it, lateAnswerGapMs after the answer before, also on its
    // own: a controller busy for a while that then answers each request it
    // got, on a socket that sends every write as it is made. The read
    // pointer moves on as usual, so a request sent again meanwhile is
    // answered with the next record.
    std::vector<long> lateAnswers{};
    int lateAnswerMs = 0;
    int lateAnswerGapMs = 30;
    // While such an answer is held back, plain requests go unheard (a busy
    // controller on a line that drops what comes meanwhile): no answer, no
    // record handed out.
    bool deafWhileLate = false;
    // Damaged frames: the next n replies (-1: every one) go out behind a
    // damaged copy of themselves (`damage`), which leaves at once, ahead of
    // the reply and of its delay; with damagedInstead the copy goes in the
    // reply's place, and the reply never does. The frame is acted on all
    // the same.
    int damagedReplies = 0;
    FrameDamage damage = FrameDamage::CutShort;
    bool damagedInstead = false;
    int lostHeadBytes = 1;
    // Another reader at this controller (a second console on a connection
    // of its own): right after each of the next n "CI" replies (-1: every
    // one), once otherReaderFromCi replies have passed, and before anything
    // else is read, its requests move the read pointer to otherReaderTo
    // (-1: W, every record fetched; kept within 0..W), as its block request
    // or its go-back would.
    int otherReaderAfterCi = 0;
    int otherReaderFromCi = 0;
    long otherReaderTo = -1;
    // The last line feed of every plain answer that ends in one (the record
    // answers of the models asked with "GO" end CR LF LF) leaves this much
    // after the rest of the answer, and whatever this controller answers
    // next waits behind it: a converter or line that holds a byte back.
    int lastLineFeedMs = 0;
    // The last byte of every answer this controller makes (any reply longer
    // than one byte: records, the answer that none is left, acknowledgements)
    // leaves this much after the rest of it, and whatever it answers next
    // waits behind it: a converter that stalls before each answer's end.
    int lastByteMs = 0;
    // A record answer that stalls on its way: the plain answer that hands
    // out one of these record slots leaves its first pauseAfterBytes bytes
    // (STX included), then the rest pauseMs later, and whatever this
    // controller answers next waits behind it (a line or converter that
    // stalls in the middle of an answer). A pauseMs below 0: the rest never
    // comes (the line lost it), and nothing waits behind it.
    std::vector<long> pausedAnswers{};
    int pauseAfterBytes = 15;
    int pauseMs = 0;
    // Records damaged inside on their way, each by the slot it spoils (the
    // read pointer moves on as usual).
    std::vector<RecordDamage> recordDamages{};
};

struct ControllerConfig {
    std::string name{};           // how the simulator and its callers name it
    std::string line{};           // the line it sits on
    std::string address = "01"; // two digits
    int readerType = 9;         // 1..13
    int cardDigits = 8;         // 4, 6, 8, 10 or 11
    char memoryLetter = 'L';    // L 1000, M 10000, N 32000, P 8000 records
    int capacity = 0;           // records; 0 = from the memory letter
    int channel = -1;           // hub channel 0..15 on a hub line
    std::string model{};          // model name; empty = by reader type ("R710" for 9, ...)
    std::string marker{};         // memory marker in the model reply; empty = by reader type
    std::string version = "V1.00.00";
    qint64 clockOffsetMs = 0;   // the controller's clock minus the system clock (as a wall time)
    int generateEverySec = 0;   // demo: mean seconds between generated swipes (0 = off)
    int generateAfterSec = -1;  // demo: seconds before the first generated swipe (-1 = one interval)
    std::vector<std::string> demoCards{};  // demo: cards to swipe; empty = random ones
    int onlinePercent = 0;      // demo: share of generated swipes that ask to pass (kind "I")
    int recordBase = 0;         // pointer models: the record number slot 0 carries (1: counted from 1)
    bool ciImmediate = false;   // "CI" replies leave at once, whatever Faults::delayMs says
    int swipeAfterCiMs = -1;    // a swipe lands this long after every "CI" reply has left (-1 = off)
    // Cards queued for enrolment are presented only once the controller has
    // told that it holds no more records (a plain request answered so, or a
    // pointer query that finds every record read): the operator presents
    // them after the records held are out. Else at once, ahead of them.
    bool enrolAfterNoneLeft = false;
    Faults faults{};            // the fault switches it starts with
};

struct Person {
    std::string card{};    // the card field as sent
    std::string zone{};    // zone or group
    std::string status{};  // status or legal+limits flags
    std::string pin{};
    std::string extra{};   // the fields after the PIN (date, number, name), as sent
    // The frame form the person came in: "BS" and "DC2" (the frame library's
    // forms), "MM" (memory cells), "F2" (type 2 with its name), "F4" (type
    // 4's date or number form), "F10" (the multi-reader form), "F12" (type
    // 12's number and name), "group" (types 8, 9, 13: group, date and name),
    // "elevator" (types 8, 9, 13 with ten "G": floor group and number).
    std::string form{};
    std::string number{};  // the 8 characters after the PIN: an end date or an employee number
    std::string name{};    // the name field as sent (bytes of the site's code page), or what stands in its place
    char lead = 0;
    std::string frame{};   // the body as received
};

// One rights group as a DC3 "VM" frame left it: the characters at 10-11
// (the time mask, or on the multi-reader model the D code and the legal
// flag), 12-13 (the limits) and 14-29 (the time mask eight times), counted
// from the lead byte.
struct GroupRight {
    std::string legal{};
    std::string limits{};
    std::string masks{};
    std::string frame{};   // the body as received
};

struct TimeZoneEntry {
    std::string start, end, weekly, rest;
};

struct OnlineAnswer {
    std::string answer{};     // "DO" open, "NG" refused, "D0".."D3" open one reader (type 10)
    std::string card{};       // card of the last online request handed out, "" when none
    QDateTime at{};           // the controller's clock (a wall time) when the answer came
    qint64 msAfterRequest;  // milliseconds since that request was handed out (-1 when none)
};

// One memory clear ("BC" "RAAAAA..."): when it came after the last "CI"
// reply and what it wiped. The clear wipes every record held, as the real
// controller does, including any stored after the "CI" reply.
struct MemoryClear {
    QDateTime at{};               // the controller's clock (a wall time) when the frame came
    qint64 msAfterCiReply = -1;   // since the last "CI" reply's last byte left (-1: no reply yet)
    long writePointer = 0;        // the pointers when it came
    long readPointer = 0;
    long wipedUnread = 0;         // records never handed out that it wiped (W - R)
    long storedAfterCiReply = 0;  // records stored since the last "CI" reply was made (not in its W)
};

struct ReceivedFrame {
    QDateTime at{};  // the controller's clock (a wall time) when it came
    char lead;
    std::string command{};
    std::string body{};
};

// A copy of everything a test may want to look at.
struct ControllerState {
    ControllerConfig config;
    int capacity = 0;
    long writePointer = 0;
    long readPointer = 0;
    long lost = 0;              // swipes dropped because the memory was full
    QDateTime clock{};            // the controller's clock now, as a wall time
    std::string lastWeekday{};    // weekday digit of the last clock frame
    std::map<std::string, Person> persons;            // by card field
    std::map<std::string, GroupRight> groupRights;    // by the group's two digits
    std::map<std::string, TimeZoneEntry> timeZones;   // by group
    std::map<std::string, std::string> holidays;      // by sequence number -> "MMDD"
    std::map<std::string, std::string> doorPins;      // by PIN number "1".."8"
    std::map<std::string, std::string> memoryItems;   // "MM" writes, by memory number
    std::vector<std::string> functionCodes{};           // "FE"/"SM" codes in order received
    // The settings the function codes left, by setting: the code's first two
    // characters ("21" release time, "11" door monitoring, "89" real-time or
    // batch mode) -> the last two of the last code of that setting ("05").
    // The commands among the codes ("00xx" clears, "0750"/"0850" resets,
    // "4700", "460n" door PINs, "8500" query) are not settings.
    std::map<std::string, std::string> parameters;
    std::vector<OnlineAnswer> onlineAnswers;
    std::vector<ReceivedFrame> frames;                // every frame addressed to it
    long framesUnheard = 0;  // frames addressed to it that a fault kept it from hearing (silent, deaf)
    std::vector<std::string> records{};                 // the record texts held, slot by slot
    std::deque<std::string> pendingEnrolment;
    std::string parameterBlock{};
    Faults faults;
    std::vector<MemoryClear> clears;  // every "RAAAAA" clear, in order
    long wipedUnread = 0;             // records wiped unread by those clears, in all
    CalendarState calendar;           // holidays, alarm minutes, zones, duty schedule, blocked ranges
    std::map<std::string, std::string> floorGroups;  // elevator: floor code by group ID
    std::vector<FloorRelease> floorReleases;         // elevator: floors released by hand, in order
    std::vector<DoorOpening> doorOpenings;           // every door opened, in order
    std::map<std::string, ReaderSetting> readers;    // by reader position "0".."3"
};

// What the line does with one frame.
struct Action {
    bool answered = false;
    std::string reply{};
    std::string before{};         // bytes that leave at once, ahead of the reply and its delay
    int delayMs = 0;
    bool drop = false;            // close the connection (after the first dropAfter bytes of reply)
    std::size_t dropAfter = 0;
    int lastByteMs = 0;           // the reply's last byte leaves this much after the rest
    std::size_t pauseAfter = 0;   // or: the reply's first bytes leave, the rest pauseMs after them
    int pauseMs = 0;
    long noiseBytes = 0;          // noise that follows the reply (-1: no end; see lineNoise)
    std::uint32_t noiseState = 0; // where that noise starts
    // Called (on the loop thread, simulator locked) once the whole reply has
    // been written, with the loop's monotonic milliseconds.
    std::function<void(qint64)> onSent{};
};

// n bytes of line noise (0x80..0xFF), going on from state.
std::string lineNoise(std::size_t n, std::uint32_t& state);

class Controller {
public:
    using TimeSource = std::function<QDateTime()>;
    Controller(ControllerConfig cfg, TimeSource systemNow);

    const ControllerConfig& config() const { return cfg_; }
    int capacity() const { return capacity_; }
    QDateTime clockNow() const;

    // A frame addressed to this controller (address already matched).
    Action handle(const Frame& f, qint64 monoMs);

    // Stores a swipe in the memory; false when the memory is full.
    bool addSwipe(Swipe s);
    // The status this controller gives a swipe of `card` at `when` from what
    // was uploaded to it: "82" (card error) for a card it does not hold,
    // "83" (time-zone error) for one whose rights admit no time then, "00"
    // (legal) otherwise. Rights: the group's "VM" rights on the models that
    // keep groups (no rights uploaded: no time), else the person's own flags
    // and zone; "at any time" admits whatever the zones say, else one of the
    // allowed access zones ("ZM" 01-08) must hold the weekday and the time.
    // An elevator person is admitted by its legal flag (it rides with its
    // floor group). "88" (valid period passed) for a card whose frame carried
    // an end date before `when`, while the expiry check ("26") is on.
    std::string accessStatus(const std::string& card, const QDateTime& when) const;
    // The kind letter of a plain swipe here: "k" on the 4-digit models whose
    // "D" record the console does not read, else "D".
    char swipeKind() const;
    // A swipe of `card` now, as this controller keeps it: `status` when given,
    // else accessStatus (an online request, kind "I"/"K", asks the console
    // and carries "00"). On the long-card models (8, 10 or 11 digits, not the
    // multi-reader model) a refused swipe is kept as an event record (kind
    // "E") with the code at 5-6: their swipe record holds one character of
    // the status, which reads as a legal access.
    Swipe recordedSwipe(const std::string& card, const std::string& status = {}, char kind = 'D', int reader = 0,
                        bool exit = false) const;
    // `afterRead`: presented only once that many of its records were read.
    void enrol(const std::string& card, char kind, long afterRead = 0);
    void clearMemory();
    void setFaults(const Faults& f) {
        faults_ = f;
        answersHeldUntil_ = -1;
    }
    Faults faults() const { return faults_; }
    void setClockOffsetMs(qint64 ms) { cfg_.clockOffsetMs = ms; }
    void setParameterBlock(const std::string& b) { paramBlock_ = b; }
    void setRecordBase(int base) { cfg_.recordBase = base; }
    void setCiImmediate(bool on) { cfg_.ciImmediate = on; }
    void setSwipeAfterCiMs(int ms) { cfg_.swipeAfterCiMs = ms; }
    // The swipe lands `ms` after the next "CI" reply has left.
    void addSwipeAfterCi(Swipe s, int ms) { afterCi_.emplace_back(std::move(s), ms); }
    // The line wrote the last byte of a "CI" reply at monoMs.
    void ciReplySent(qint64 monoMs);
    // Stores the swipes due by monoMs; returns their cards (for the trace).
    std::vector<std::string> landDueSwipes(qint64 monoMs);
    // When the next planned swipe is due (-1: none planned).
    qint64 nextSwipeDue() const;
    ControllerState snapshot() const;
    RecordContext recordContext(long slot) const;
    std::string recordText(long slot) const;

private:
    std::string ack() const;
    std::string handleDo();
    std::string handleDu(const Frame& f, Action& a, qint64 monoMs);
    std::string handleCi() const;
    std::string handleGv() const;
    std::string handleBc(const Frame& f, qint64 monoMs);
    std::string handlePlain(Action& a, qint64 monoMs);
    // The delay of a plain answer made at monoMs (Faults::lateAnswers).
    int plainAnswerDelay(int delayMs, qint64 monoMs);
    std::string handlePi(const Frame& f) const;
    std::string handleFunctionCode(const Frame& f);
    std::string parameterReply() const;
    void handlePerson(const Frame& f);
    void handleGroupRight(const Frame& f);
    void setTimeOfDay(const std::string& hhmmss);
    void setDate(int y, int m, int d);
    void noteServed(long slot, qint64 monoMs);
    static std::string garble(const std::string& reply);
    std::string damaged(const std::string& reply, FrameDamage how) const;

    ControllerConfig cfg_;
    TimeSource systemNow_;
    // The controller's own clock runs on from the wall time the system clock
    // showed when it was made, by the time that passes, with no local-time
    // rules: it shows the hour a clock change skips, and does not go back
    // in autumn, until it is set.
    QDateTime startedAt_;    // the system clock then
    QDateTime startedWall_;  // the wall time it showed
    QDateTime runningClock() const;  // the system clock's wall time, run on without changes
    int capacity_;
    std::vector<Swipe> memory_;  // slot = index; the write pointer is its size
    long read_ = 0;
    long lost_ = 0;
    std::string lastWeekday_{};
    std::map<std::string, Person> persons_;
    std::map<std::string, GroupRight> groupRights_;
    std::map<std::string, TimeZoneEntry> timeZones_;
    std::map<std::string, std::string> holidays_;
    std::map<std::string, std::string> doorPins_;
    std::map<std::string, std::string> memoryItems_;
    std::vector<std::string> functionCodes_{};
    std::map<std::string, std::string> parameters_;
    std::vector<OnlineAnswer> onlineAnswers_;
    std::vector<ReceivedFrame> frames_;
    long framesUnheard_ = 0;
    struct Enrolment {
        std::string card;
        char kind;
        long afterRead;
    };
    std::deque<Enrolment> enrolment_;
    bool enrolPresented_ = false;  // ControllerConfig::enrolAfterNoneLeft: none left was answered
    std::string paramBlock_{};
    Faults faults_;
    std::string lastOnlineCard_{};
    qint64 lastOnlineMono_ = -1;
    std::uint32_t noise_ = 0;
    std::string late_{};          // a record answer held back (Faults::lateRecords)
    long lateSlot_ = -1;            // the record slot the plain answer at hand hands out
    qint64 answersHeldUntil_ = -1;  // when the last plain answer held back leaves (Faults::lateAnswers)
    long lastCiW_ = -1;           // W of the last "CI" reply made (-1: none)
    qint64 lastCiSentMono_ = -1;  // when its last byte left
    std::vector<std::pair<Swipe, int>> afterCi_;  // waiting for the next "CI" reply
    std::vector<std::pair<qint64, Swipe>> due_;   // planned, by when they land
    std::size_t standingCard_ = 0;
    std::vector<MemoryClear> clears_;
    long wipedUnread_ = 0;
    CalendarStore calendar_;
    ElevatorStore elevator_;
    DoorStore doors_;
};

} // namespace ctlsim
