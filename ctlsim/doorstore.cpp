#include "ctlsim/doorstore.h"

namespace ctlsim {

void DoorStore::opened(const std::string& command, const QDateTime& at) {
    // A long demo run keeps only the most recent openings.
    if (openings_.size() >= 10000) openings_.erase(openings_.begin(), openings_.begin() + 1000);
    const int position = command == "DO" ? -1 : command[1] - '0';
    openings_.push_back({at, position});
}

void DoorStore::readerParameters(const std::string& body) {
    std::string b = body;
    for (int i = 0; i < 7 && !b.empty() && b.back() == 'G'; ++i) b.pop_back();
    // "000", the position, then eight characters of fields. A position stored
    // wider than one character ("-1") makes the frame one byte longer; a
    // wider one still is no position, and keying by it would let a peer add
    // readers without end.
    if (b.size() < 3 + 1 + 8 || b.size() > 3 + 2 + 8) {
        readers_["?"].frame = body;
        return;
    }
    const std::string fields = b.substr(b.size() - 8);
    ReaderSetting& r = readers_[b.substr(3, b.size() - 3 - 8)];
    r.release = fields.substr(0, 2);
    r.monitor = fields.substr(2, 2);
    r.alarm = fields.substr(4, 2);
    r.switches = fields.substr(6, 1);
    r.trialErrors = fields.substr(7, 1);
    r.frame = body;
}

void DoorStore::functionCode(const std::string& code, int readerType) {
    if (readerType != 10 || code.size() < 3 || code.compare(0, 2, "38") != 0) return;
    const char p = code[2];
    if (p < '1' || p > '4') return;
    readers_[std::string(1, char(p - 1))].freeAccess = code.substr(3);
}

} // namespace ctlsim
