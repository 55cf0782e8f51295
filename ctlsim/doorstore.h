#pragma once
// What a controller keeps of its doors and readers: every door opening the
// console asked for (ACK "DO" for a one-door controller, ACK "D0".."D3" for a
// reader position of the multi-reader model) and the settings of each reader
// position from the BS "DM" reader frame and the "38" free-access codes.
#include <QDateTime>

#include <map>
#include <string>
#include <vector>

namespace ctlsim {

struct DoorOpening {
    QDateTime at{};     // the controller's clock when the frame came
    int position = -1;  // reader position 0..3; -1: the controller's one door ("DO")
};

// One reader position as the "DM" frame left it, each field as sent.
struct ReaderSetting {
    std::string release{};      // release period, seconds (2)
    std::string monitor{};      // monitoring time, half seconds (2)
    std::string alarm{};        // alarm time, half seconds (2)
    std::string switches{};     // "0".."3": safety zone worth 2, door monitoring 1
    std::string trialErrors{};  // "0".."3"
    std::string freeAccess{};   // what the last "38" code of the position said ("1" on, "0" off)
    std::string frame{};        // the body as received
};

class DoorStore {
public:
    // An ACK frame with command "DO" or "D0".."D3".
    void opened(const std::string& command, const QDateTime& at);
    // The body of a BS "DM" frame (after the address); a body too short to
    // hold the fields, or with a position wider than two characters, is kept
    // as its frame alone under position "?".
    void readerParameters(const std::string& body);
    // A function code; on the multi-reader model "38" position+1 then the
    // free-access text sets that reader's free access.
    void functionCode(const std::string& code, int readerType);

    const std::vector<DoorOpening>& openings() const { return openings_; }
    const std::map<std::string, ReaderSetting>& readers() const { return readers_; }

private:
    std::vector<DoorOpening> openings_;
    std::map<std::string, ReaderSetting> readers_;  // by position "0".."3"
};

} // namespace ctlsim
