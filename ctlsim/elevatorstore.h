#pragma once
// What an elevator controller keeps of the console's floor frames: the
// floor groups ("VM" after DC3, group ID, floor code and eleven "G") and the
// floors released by hand ("VM" after DC4, "AAAA0010", floor mask and eleven
// "G"). The person frames of elevator controllers are kept with the other
// persons.
#include "ctlsim/frame.h"

#include <QDateTime>

#include <map>
#include <string>
#include <vector>

namespace ctlsim {

// One floor released by hand.
struct FloorRelease {
    QDateTime at{};       // the controller's clock when it came
    std::string mask{};   // the packed floors as sent (16 or 24 characters)
    std::vector<int> floors{};  // the floors the mask sets
};

class ElevatorStore {
public:
    // Takes the frame when it is one of the two floor frames; false for any
    // other (a group-rights "VM" ends in seven "G", not eleven).
    bool take(const Frame& f, const QDateTime& now);
    // Floor code by the group's two digits, the last upload of each.
    const std::map<std::string, std::string>& floorGroups() const { return groups_; }
    // The releases in the order they came (the newest 1000).
    const std::vector<FloorRelease>& releases() const { return releases_; }

private:
    std::map<std::string, std::string> groups_;
    std::vector<FloorRelease> releases_;
};

// The floors (1..) a packed mask sets, four to a character, the lowest
// floor of the four the highest bit.
std::vector<int> floorsOfMask(const std::string& mask);

} // namespace ctlsim
