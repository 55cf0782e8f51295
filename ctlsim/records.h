#pragma once
// The swipe records a simulated controller keeps and hands out. A record has
// no separators: each field sits at a fixed position that depends on the
// card length, the reader type and the record's kind letter. README.md lists
// every layout this file writes.
#include <QDateTime>

#include <string>

namespace ctlsim {

// One swipe, event or online request as it is put into a controller.
struct Swipe {
    std::string card{};           // card number; 11-digit (PID) cards may be a letter and nine digits
    QDateTime time{};             // when it happened; invalid = the controller's clock when added
    char kind = 'D';            // 'D' swipe, 'k', 'I'/'K' online request, 'E' event, 'M' alarm
    std::string status = "00";  // status code ("00" legal; "81" password error, "9;" door held open, ...)
    std::string readerAddress{};  // the record's reader address; empty = the controller's address
    int reader = 0;             // reader number 0..3 on the multi-reader model (type 10)
    bool exit = false;          // an exit (out) reader; in/out digit or flag of the layouts that carry one
    std::string event{};          // kind 'E': the two-character event code; empty = status
    // The record as a firmware of its own writes it, sent as it is in place
    // of the layouts below (empty: the layouts). The fields above are then
    // only what the record says.
    std::string text{};
};

// What a record needs from its controller and memory slot.
struct RecordContext {
    std::string address = "01";
    int readerType = 9;
    int cardDigits = 8;
    // Pointer-memory models carry the record's slot number (five digits at
    // 37-41); the others the number of records still held after it (four digits).
    long count = 0;
};

// Reader types whose memory is read by pointers ("CI", "DU", "BC").
bool isPointerModel(int readerType);
// Reader types asked with ENQ "GO" (their records end with CR LF LF).
bool usesGoRequest(int readerType);

// The record text (what follows STX on the wire).
std::string layoutRecord(const Swipe& swipe, const RecordContext& ctx);

// One record as the answer to ENQ "DO"/"GO": STX, the record and its end
// ("G" CR LF, or CR LF LF for the types asked with "GO").
std::string plainRecordReply(const std::string& record, int readerType);

// The answer that no record is left: "T", EOT and the address.
std::string noMoreRecordsReply(const std::string& address);

// The card-read reply of card enrolment: STX, the address, the kind letter
// and the card at the place the enrolment run reads it, then "G" CR LF.
std::string enrolmentReply(const std::string& address, const std::string& card, char kind,
                           int cardDigits);

// The card as the layouts write it: n digits, left-padded with "0" or cut
// to its rightmost n; an 11-digit card given as a letter and nine digits
// gets the letter's code as two hexadecimal digits in front.
std::string cardField(const std::string& card, int n);

} // namespace ctlsim
