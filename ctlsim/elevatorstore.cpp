/*
 * Sorts floor frames by lead byte, length and prefix, then stores their packed floors. A group
 * upload replaces the code under its ID, while a manual release is appended with its mask decoded.
 * A rejected frame changes nothing.
 */
#include "ctlsim/elevatorstore.h"

namespace ctlsim {

namespace {

std::size_t trailingGs(const std::string& b) {
    std::size_t n = 0;
    while (n < b.size() && b[b.size() - 1 - n] == 'G') ++n;
    return n;
}

// '0'..'?' are sixteen consecutive codes, so subtracting '0' gives the 0..15 that floorsOfMask
// needs.
bool packed(const std::string& s) {
    for (char c : s)
        if (c < '0' || c > '?') return false;
    return true;
}

} // namespace

std::vector<int> floorsOfMask(const std::string& mask) {
    std::vector<int> out;
    for (std::size_t k = 0; k < mask.size(); ++k) {
        const int v = mask[k] - '0';
        // Mask "05": k = 1, v = 5 has bits 4 and 1, giving floors 6 and 8.
        for (int b = 0; b < 4; ++b)
            if (v & (8 >> b)) out.push_back(int(4 * k) + b + 1);
    }
    return out;
}

bool ElevatorStore::take(const Frame& f, const QDateTime& now) {
    if (f.command != "VM" || trailingGs(f.body) != 11) return false;
    const std::string b = f.body.substr(0, f.body.size() - 11);
    if (f.lead == DC3 && (b.size() == 24 || b.size() == 32) && b.compare(0, 2, "00") == 0 && packed(b.substr(4))) {
        groups_[b.substr(2, 2)] = b.substr(4);
        return true;
    }
    if (f.lead == DC4 && (b.size() == 24 || b.size() == 32) && b.compare(0, 8, "AAAA0010") == 0 &&
        packed(b.substr(8))) {
        // At 1000 entries the oldest 100 go together, leaving 901 after the push.
        if (releases_.size() >= 1000) releases_.erase(releases_.begin(), releases_.begin() + 100);
        const std::string mask = b.substr(8);
        releases_.push_back({now, mask, floorsOfMask(mask)});
        return true;
    }
    return false;
}

} // namespace ctlsim
