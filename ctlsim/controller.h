#pragma once
// One simulated door controller: its address, model, card length, clock,
// record memory with write and read pointers, the stores of what the console
// uploads, and its fault switches. It turns one frame into one reply; the
// simulator carries the bytes.
#include "ctlsim/frame.h"
#include "ctlsim/records.h"

#include <QDateTime>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ctlsim {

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
    qint64 clockOffsetMs = 0;   // the controller's clock minus the system clock
    int generateEverySec = 0;   // demo: mean seconds between generated swipes (0 = off)
    std::vector<std::string> demoCards{};  // demo: cards to swipe; empty = random ones
    int onlinePercent = 0;      // demo: share of generated swipes that ask to pass (kind "I")
    int recordBase = 0;         // pointer models: the number the record in slot 0 carries (0 or 1)
};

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
    };
    Kind kind = Kind::GarbledRecord;
    long slot = 0;
    int times = 1;  // blocks that holding the slot it still spoils (-1: every one)
    int by = 3;     // ReadAhead: slots
};

struct Faults {
    bool silent = false;     // answers nothing, acts on nothing
    int delayMs = 0;         // every reply leaves this much later
    int garbleReplies = 0;   // next n replies garbled (every byte "?" but CR LF); -1 = all
    int dropConnection = 0;  // next n frames close the connection instead of a reply; -1 = all
    int duDamagePointer = -1;  // damage the "DU" block that holds this slot
    int duDamageTimes = 0;     // how many such blocks (-1 = every one)
    DuDamage duDamageKind = DuDamage::GarbledRecord;
    int dropInBlockPointer = -1;  // drop the connection inside the block that holds this slot (-1 = any block)
    int dropInBlockTimes = 0;     // how many blocks (-1 = every one)
    // Further planned faults, each by the slot it spoils; several may wait
    // at once. A block takes at most one damage and one cut.
    std::vector<BlockFault> blockFaults{};
};

struct Person {
    std::string card{};    // the card field as sent
    std::string zone{};    // zone or group
    std::string status{};  // status or legal+limits flags
    std::string pin{};
    std::string extra{};   // date and name fields of the group form
    char lead = 0;
    std::string frame{};   // the body as received
};

struct TimeZoneEntry {
    std::string start, end, weekly, rest;
};

struct OnlineAnswer {
    std::string answer{};     // "DO" open, "NG" refused, "D0".."D3" open one reader (type 10)
    std::string card{};       // card of the last online request handed out, "" when none
    QDateTime at{};           // the simulator's clock when the answer came
    qint64 msAfterRequest;  // milliseconds since that request was handed out (-1 when none)
};

struct ReceivedFrame {
    QDateTime at{};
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
    QDateTime clock{};            // the controller's clock now
    std::string lastWeekday{};    // weekday digit of the last clock frame
    std::map<std::string, Person> persons;            // by card field
    std::map<std::string, TimeZoneEntry> timeZones;   // by group
    std::map<std::string, std::string> holidays;      // by sequence number -> "MMDD"
    std::map<std::string, std::string> doorPins;      // by PIN number "1".."8"
    std::map<std::string, std::string> memoryItems;   // "MM" writes, by memory number
    std::vector<std::string> functionCodes{};           // "FE"/"SM" codes in order received
    std::vector<OnlineAnswer> onlineAnswers;
    std::vector<ReceivedFrame> frames;                // every frame addressed to it
    std::vector<std::string> records{};                 // the record texts held, slot by slot
    std::deque<std::string> pendingEnrolment;
    std::string parameterBlock{};
    Faults faults;
};

// What the line does with one frame.
struct Action {
    bool answered = false;
    std::string reply{};
    int delayMs = 0;
    bool drop = false;            // close the connection (after the first dropAfter bytes of reply)
    std::size_t dropAfter = 0;
};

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
    void enrol(const std::string& card, char kind);
    void clearMemory();
    void setFaults(const Faults& f) { faults_ = f; }
    Faults faults() const { return faults_; }
    void setClockOffsetMs(qint64 ms) { cfg_.clockOffsetMs = ms; }
    void setParameterBlock(const std::string& b) { paramBlock_ = b; }
    ControllerState snapshot() const;
    RecordContext recordContext(long slot) const;
    std::string recordText(long slot) const;

private:
    std::string ack() const;
    std::string handleDo();
    std::string handleDu(const Frame& f, Action& a, qint64 monoMs);
    std::string handleCi() const;
    std::string handleGv() const;
    std::string handleBc(const Frame& f);
    std::string handlePi(const Frame& f) const;
    std::string handleFunctionCode(const Frame& f);
    void handlePerson(const Frame& f);
    void setTimeOfDay(const std::string& hhmmss);
    void setDate(int y, int m, int d);
    void noteServed(long slot, qint64 monoMs);
    static std::string garble(const std::string& reply);

    ControllerConfig cfg_;
    TimeSource systemNow_;
    int capacity_;
    std::vector<Swipe> memory_;  // slot = index; the write pointer is its size
    long read_ = 0;
    long lost_ = 0;
    std::string lastWeekday_{};
    std::map<std::string, Person> persons_;
    std::map<std::string, TimeZoneEntry> timeZones_;
    std::map<std::string, std::string> holidays_;
    std::map<std::string, std::string> doorPins_;
    std::map<std::string, std::string> memoryItems_;
    std::vector<std::string> functionCodes_{};
    std::vector<OnlineAnswer> onlineAnswers_;
    std::vector<ReceivedFrame> frames_;
    std::deque<std::pair<std::string, char>> enrolment_;
    std::string paramBlock_{};
    Faults faults_;
    std::string lastOnlineCard_{};
    qint64 lastOnlineMono_ = -1;
};

} // namespace ctlsim
