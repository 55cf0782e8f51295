#pragma once
// Frames as a controller sees them on its line: a lead control byte, two
// command letters, the two-character address and the fields, most of them
// closed by CR LF. The hub sees its channel codes ("A03", older form "03A"),
// which come alone without lead byte or address.
#include <QtGlobal>

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace ctlsim {

inline constexpr char STX = 0x02;
inline constexpr char EOT = 0x04;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char BEL = 0x07;
inline constexpr char BS = 0x08;
inline constexpr char HT = 0x09;
inline constexpr char FF = 0x0C;
inline constexpr char DC2 = 0x12;
inline constexpr char DC3 = 0x13;
inline constexpr char DC4 = 0x14;
inline constexpr char CR = 0x0D;
inline constexpr char LF = 0x0A;

bool isLeadByte(char c);

struct Frame {
    std::string raw;      // the bytes as they arrived
    char lead = 0;        // 0 when the frame has none
    std::string command;  // the two command letters ("" when there are none)
    std::string address;  // the two characters after the command
    std::string body;     // everything after the address, without a final CR LF
    int hubChannel = -1;  // 0..15 when the frame is a hub channel code
};

// Splits one received frame into its parts; never fails (a short or odd frame
// just leaves parts empty).
Frame parseFrame(std::string_view raw);

// "A00".."A15" or "00A".."15A" -> channel number; anything else -> -1.
int parseHubCode(std::string_view text);

// Cuts a byte stream into frames. A frame is complete when its form says so
// (5 bytes for ENQ/ACK queries, CR LF for setting frames, three characters for
// a hub code, "AY"); a lead byte always starts a new frame; anything left
// incomplete is handed on after the line has been quiet for a while, so
// hand-typed frames without CR LF still get an answer.
// The longest frame the splitter collects: a peer that never ends a frame
// gets what it sent so far handed on as one (garbled) frame, so the buffer
// stays bounded.
inline constexpr std::size_t kMaxFrameBytes = 8192;

class FrameSplitter {
public:
    void feed(std::string_view bytes, qint64 nowMs);
    std::optional<std::string> next();
    // The partial frame, when nothing has arrived for idleMs.
    std::optional<std::string> flushIdle(qint64 nowMs, int idleMs);
    bool hasPartial() const { return !cur_.empty(); }
    qint64 lastByteMs() const { return last_; }

private:
    void push(char c);
    bool complete() const;

    std::string cur_;
    std::deque<std::string> frames_;
    qint64 last_ = 0;
};

} // namespace ctlsim
