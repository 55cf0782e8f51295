#pragma once
// What a controller keeps of the site's calendar and rules: the holidays,
// the alarm minutes, the time-zone periods, the duty schedule and the
// blocked-card ranges, as the frames that carry them leave them. The
// controller hands every frame it takes to its store.
#include "ctlsim/frame.h"

#include <map>
#include <string>
#include <vector>

namespace ctlsim {

// One "ZM" period: start and end "HHmm", the two-character weekday code
// and what follows it ("1100" access, mode + "000" card mode and free access).
struct ZonePeriod {
    std::string start, end, weekCode, tail;
};

// One row of the automatic duty schedule ("ZM" rows 11..18 ending "100").
struct DutyRow {
    std::string start, end, mask, duty;
};

// One blocked range ("FE" "6600"): the first card and the last four digits.
struct BlockedRange {
    std::string first, lastLow;
};

// How many blocked ranges and alarm set-up codes a controller keeps; past
// that the oldest give way.
inline constexpr std::size_t kMaxBlockedRanges = 1000;
inline constexpr std::size_t kMaxAlarmCodes = 100;

struct CalendarState {
    std::map<std::string, std::string> holidays;  // month and counter ("121") -> "MMDD"
    std::map<std::string, std::string> alarms;    // hour and slot ("073") -> minute
    std::map<std::string, ZonePeriod> zones;      // by zone number: 01-08 access, 11-18 card mode or free
                                                  // access, 41-88 free access of a reader
    std::map<std::string, DutyRow> duty;          // by row code "11".."18"
    int emptyDutyRows = 0;                        // rows that came without fields
    std::vector<BlockedRange> blocked;            // in the order they came (the newest kMaxBlockedRanges)
    std::vector<std::string> alarmCodes;          // the codes of the alarm set-up ("2801", "0023"), the newest
                                                  // kMaxAlarmCodes
};

class CalendarStore {
public:
    // Looks at one frame the controller took; frames of other kinds pass.
    void observe(const Frame& f);
    const CalendarState& state() const { return s_; }

private:
    CalendarState s_;
    bool alarmMode_ = false;  // "2801" came after the last "1801": "HM" frames are alarm minutes
};

} // namespace ctlsim
