#include "ctlsim/frame.h"

namespace ctlsim {

bool isLeadByte(char c) {
    switch (c) {
    case ENQ: case ACK: case BEL: case BS: case HT: case FF: case DC2: case DC3: case DC4:
        return true;
    default:
        return false;
    }
}

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

int parseHubCode(std::string_view t) {
    if (t.size() != 3) return -1;
    std::string_view digits;
    if (t[0] == 'A' && isDigit(t[1]) && isDigit(t[2])) digits = t.substr(1, 2);
    else if (t[2] == 'A' && isDigit(t[0]) && isDigit(t[1])) digits = t.substr(0, 2);
    else return -1;
    const int n = (digits[0] - '0') * 10 + (digits[1] - '0');
    return n <= 15 ? n : -1;
}

Frame parseFrame(std::string_view raw) {
    Frame f;
    f.raw = std::string(raw);
    std::string_view t = raw;
    if (t.size() >= 2 && t.substr(t.size() - 2) == "\r\n") t.remove_suffix(2);
    f.hubChannel = parseHubCode(t);
    if (f.hubChannel >= 0) return f;
    std::size_t i = 0;
    if (!t.empty() && isLeadByte(t[0])) {
        f.lead = t[0];
        i = 1;
    }
    if (t.size() >= i + 2) {
        f.command = std::string(t.substr(i, 2));
        i += 2;
    } else {
        return f;
    }
    if (t.size() >= i + 2) {
        f.address = std::string(t.substr(i, 2));
        i += 2;
    } else {
        f.address = std::string(t.substr(i));
        return f;
    }
    f.body = std::string(t.substr(i));
    return f;
}

void FrameSplitter::feed(std::string_view bytes, qint64 nowMs) {
    if (!bytes.empty()) last_ = nowMs;
    for (char c : bytes) push(c);
}

void FrameSplitter::push(char c) {
    if (isLeadByte(c) && !cur_.empty()) {
        frames_.push_back(std::move(cur_));
        cur_.clear();
    }
    cur_.push_back(c);
    if (cur_.size() >= kMaxFrameBytes) {
        frames_.push_back(std::move(cur_));
        cur_.clear();
        return;
    }
    if (complete()) {
        // A CR LF left after a frame that was complete without it is no frame.
        if (cur_ != "\r\n") frames_.push_back(std::move(cur_));
        cur_.clear();
    }
}

bool FrameSplitter::complete() const {
    const std::size_t n = cur_.size();
    const bool crlf = n >= 2 && cur_[n - 2] == CR && cur_[n - 1] == LF;
    const char first = cur_[0];
    if (first == ENQ || first == ACK) {
        if (n < 3) return false;
        const std::string_view cmd(cur_.data() + 1, 2);
        // The memory writes and set-mode frames of the older models lead with
        // ACK but carry fields and CR LF like the setting frames.
        if (cmd == "SM") return crlf;
        // Memory writes end in "G" CR LF, but a person written to memory
        // cells ends in "G" alone; a CR LF after it is taken as an empty frame.
        if (cmd == "MM") return crlf || (n >= 14 && cur_[n - 1] == 'G');
        return n == 5;
    }
    if (isLeadByte(first)) return crlf;
    if (crlf) return true;
    if (cur_ == "AY") return true;
    return parseHubCode(cur_) >= 0;
}

std::optional<std::string> FrameSplitter::next() {
    if (frames_.empty()) return std::nullopt;
    std::string f = std::move(frames_.front());
    frames_.pop_front();
    return f;
}

std::optional<std::string> FrameSplitter::flushIdle(qint64 nowMs, int idleMs) {
    if (cur_.empty() || nowMs - last_ < idleMs) return std::nullopt;
    std::string f = std::move(cur_);
    cur_.clear();
    return f;
}

} // namespace ctlsim
