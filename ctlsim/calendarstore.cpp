/*
 * Sorts each accepted frame by its command, and "FE" also by its lead byte, and writes what it
 * carries into the state that state() hands out. The order of frames matters: set-up codes decide
 * whether a later "HM" is an alarm or a holiday, and other codes empty a table. A frame whose
 * shape does not fit is dropped silently.
 */
#include "ctlsim/calendarstore.h"

namespace ctlsim {

namespace {

std::string withoutGs(std::string b) {
    while (!b.empty() && b.back() == 'G') b.pop_back();
    return b;
}

bool isZoneOfDuty(const std::string& zone) { return zone.size() == 2 && zone[0] == '1' && zone[1] >= '1' && zone[1] <= '8'; }

// Room for one more entry, the oldest giving way: a peer that repeats a
// frame for ever cannot fill the simulator's memory.
template <class T>
void makeRoom(std::vector<T>& v, std::size_t max) {
    // Erasing size - max + 1 entries leaves max - 1, so the caller's push_back brings the list to
    // exactly max; max must be at least 1.
    if (v.size() >= max) v.erase(v.begin(), v.begin() + std::ptrdiff_t(v.size() - max + 1));
}

} // namespace

void CalendarStore::observe(const Frame& f) {
    const std::string& c = f.command;
    if (c == "FE" && f.lead == DC2) {
        // "6600", first card, "01", last four digits of the last card.
        const std::string b = withoutGs(f.body);
        if (b.rfind("6600", 0) == 0 && b.size() >= 4 + 1 + 2 + 4) {
            makeRoom(s_.blocked, kMaxBlockedRanges);
            // In "660012345678015699", 18 characters long, the first card is the 8 characters from
            // offset 4, "12345678", and the range ends in "5699".
            s_.blocked.push_back({b.substr(4, b.size() - 10), b.substr(b.size() - 4)});
        }
        return;
    }
    if (c == "FE" || c == "SM") {
        const std::string code = withoutGs(f.body);
        if (code == "1801") alarmMode_ = false;
        if (code == "2801") {
            alarmMode_ = true;
            s_.alarmCodes.clear();
        }
        if (alarmMode_ && (code == "2801" || code.rfind("23", 0) == 0 || code.rfind("0023", 0) == 0)) {
            makeRoom(s_.alarmCodes, kMaxAlarmCodes);
            s_.alarmCodes.push_back(code);
        }
        if (code == "0000") s_.blocked.clear();
        if (code == "0016") s_.zones.clear();
        if (code == "0018") s_.holidays.clear();
        return;
    }
    if (c == "HM") {
        // Month or hour, "0", counter or slot, day or minute.
        const std::string b = withoutGs(f.body);
        if (b.size() != 6 || b[2] != '0') return;
        // With alarm mode on, "070330" stores "073" -> "30"; with it off, "120125" stores "121" ->
        // "1225".
        if (alarmMode_) s_.alarms[b.substr(0, 2) + b.substr(3, 1)] = b.substr(4, 2);
        else s_.holidays[b.substr(0, 2) + b.substr(3, 1)] = b.substr(0, 2) + b.substr(4, 2);
        return;
    }
    if (c == "ZM") {
        const std::string b = withoutGs(f.body);
        if (b == "00100") {
            ++s_.emptyDutyRows;
            return;
        }
        if (b.size() < 2 + 2 + 8 + 2 + 4 || b.compare(0, 2, "00") != 0) return;
        const std::string zone = b.substr(2, 2);
        const std::string rest = b.substr(14);
        // Rows 11 to 18 also carry card modes, whose tail ends in "000"; the ending "100" is what
        // makes one a duty row.
        if (isZoneOfDuty(zone) && rest.size() == 4 && rest.compare(1, 3, "100") == 0) {
            s_.duty[zone] = {b.substr(4, 4), b.substr(8, 4), b.substr(12, 2), rest.substr(0, 1)};
            return;
        }
        s_.zones[zone] = {b.substr(4, 4), b.substr(8, 4), b.substr(12, 2), rest};
    }
}

} // namespace ctlsim
