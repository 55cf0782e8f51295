#include "ctlsim/records.h"

#include "ctlsim/frame.h"

#include <cstdio>

namespace ctlsim {

namespace {

// Positions no field uses carry this filler: never a digit, so no run of
// sixteen "0" or "3" (which the console reads as a blank memory) can form,
// and never a letter any reply reader looks for.
constexpr char kFill = '-';

class Rec {
public:
    explicit Rec(std::size_t len) : s_(len, kFill) {}
    // Writes text at 1-based position pos, growing the record when needed.
    void put(std::size_t pos, const std::string& text) {
        if (s_.size() < pos - 1 + text.size()) s_.resize(pos - 1 + text.size(), kFill);
        s_.replace(pos - 1, text.size(), text);
    }
    void put(std::size_t pos, char c) { put(pos, std::string(1, c)); }
    std::string str() const { return s_; }

private:
    std::string s_;
};

std::string fitLeft(const std::string& s, std::size_t w) {
    // Codes: the leftmost w characters, or "0" in front of a shorter one.
    if (s.size() >= w) return s.substr(0, w);
    return std::string(w - s.size(), '0') + s;
}

std::string digits(long v, int w) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*ld", w, v < 0 ? 0L : v);
    std::string s(buf);
    return s.size() > std::size_t(w) ? s.substr(s.size() - w) : s;
}

struct DateParts {
    std::string yy, mmdd, hhmm, ss;
    char weekday;  // Monday = 1
    explicit DateParts(const QDateTime& t) {
        yy = t.toString("yy").toStdString();
        mmdd = t.toString("MMdd").toStdString();
        hhmm = t.toString("HHmm").toStdString();
        ss = t.toString("ss").toStdString();
        weekday = char('0' + t.date().dayOfWeek());
    }
};

} // namespace

bool isPointerModel(int t) { return t == 8 || t == 9 || t == 10 || t == 12 || t == 13; }
bool usesGoRequest(int t) { return t == 3 || t == 11; }

std::string cardField(const std::string& card, int n) {
    if (n <= 0) return {};
    if (n == 11 && card.size() == 10 && !(card[0] >= '0' && card[0] <= '9')) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(card[0]));
        return std::string(hex) + card.substr(1);
    }
    if (card.size() >= std::size_t(n)) return card.substr(card.size() - n);
    return std::string(n - card.size(), '0') + card;
}

std::string layoutRecord(const Swipe& sw, const RecordContext& c) {
    if (!sw.text.empty()) return sw.text;
    const int n = c.cardDigits;
    const int t = c.readerType;
    const char k = sw.kind;
    const bool pointer = isPointerModel(t);
    const DateParts d(sw.time);
    const std::string aa = fitLeft(sw.readerAddress.empty() ? c.address : sw.readerAddress, 2);
    const std::string card = cardField(sw.card, n);
    const std::string count = pointer ? digits(c.count, 5) : digits(std::min(c.count, 9999L), 4);
    const char inout = sw.exit ? '0' : '1';
    const std::string event = fitLeft(sw.event.empty() ? sw.status : sw.event, 2);

    // The common tail of the fixed layouts: date and time, "*" and the count at 37.
    auto dateAt = [&](Rec& r, std::size_t yy, bool seconds) {
        r.put(yy, d.yy);
        r.put(yy + 2, d.mmdd);
        r.put(yy + 6, d.weekday);
        r.put(yy + 7, '0');
        r.put(yy + 8, d.hhmm);
        if (seconds) r.put(yy + 12, d.ss);
    };
    auto starCount = [&](Rec& r) {
        r.put(35, '*');
        r.put(37, count);
    };
    // The short layout of the older models asked with "GO": a status letter,
    // the last digit of the year, the date and time, then "*" and the count.
    auto shortLayout = [&](std::size_t cardPos, char inoutAt4) {
        Rec r(27);
        r.put(1, aa);
        r.put(3, k);
        if (inoutAt4) r.put(4, inoutAt4);
        r.put(cardPos, card);
        r.put(10, fitLeft(sw.status, 1));
        r.put(11, d.yy.substr(1));
        r.put(12, d.mmdd);
        r.put(16, d.hhmm);
        r.put(20, d.ss);
        r.put(22, '*');
        r.put(24, digits(std::min(c.count, 9999L), 4));
        return r.str();
    };

    if (t == 10) {
        // The multi-reader model: one layout for every card length.
        Rec r(45);
        r.put(1, aa);
        r.put(3, k);
        r.put(4, char('0' + (sw.reader & 3)));
        r.put(5, fitLeft(sw.status, 2));
        r.put(7, sw.exit ? '1' : '0');
        r.put(13, card);
        dateAt(r, 25, false);
        r.put(37, count);
        r.put(42, d.ss);
        r.put(44, "*G");
        return r.str();
    }

    if (n == 8 || n == 10 || n == 11 || !(n == 4 || n == 6)) {
        // Long cards: the card ends at 20 (11-digit cards run 9-19), the date
        // from 25, the count at 37 and the "*G" marker at 44, so the kinds
        // found relative to "*G" and the fixed kinds share one layout.
        Rec r(45);
        r.put(1, aa);
        r.put(3, k);
        r.put(4, fitLeft(sw.status, 1));
        if (k == 'E') r.put(5, event);
        std::size_t pos;
        if (n == 11) pos = 9;
        else if ((k == 'D' || k == 'k') && t == 7) pos = 7;
        else pos = n <= 20 ? std::size_t(21 - n) : 1;
        r.put(pos, card);
        dateAt(r, 25, false);
        r.put(37, count);
        r.put(42, d.ss);
        r.put(44, "*G");
        return r.str();
    }

    if (n == 6) {
        if (((k == 'D' || k == 'I') && usesGoRequest(t)) || (k == 'M' && t == 3)) return shortLayout(4, 0);
        if (k == 'I' || k == 'M') {
            // Date and time found back from the first "G", which closes the record.
            Rec r(29);
            r.put(1, aa);
            r.put(3, k);
            if (k == 'I') {
                r.put(4, fitLeft(sw.status, 1));
                r.put(5, card);
            } else {
                r.put(4, card);
                r.put(10, fitLeft(sw.status, 2));
            }
            dateAt(r, 15, true);
            r.put(29, 'G');
            if (pointer) r.put(37, count);
            return r.str();
        }
        if (k == 'K') {
            Rec r(36);
            r.put(1, aa);
            r.put(3, k);
            r.put(4, fitLeft(sw.status, 2));
            r.put(6, card);
            dateAt(r, 23, false);
            starCount(r);
            return r.str();
        }
        Rec r(36);
        r.put(1, aa);
        r.put(3, k);
        r.put(4, card);
        r.put(10, fitLeft(sw.status, 2));
        dateAt(r, 12, true);
        starCount(r);
        return r.str();
    }

    // n == 4
    if (k == 'I' && t == 3) return shortLayout(6, inout);
    if (k == 'I') {
        Rec r(36);
        r.put(1, aa);
        r.put(3, k);
        r.put(4, fitLeft(sw.status, 2));
        r.put(7, card);
        dateAt(r, 20, true);
        starCount(r);
        return r.str();
    }
    if (k == 'K') {
        Rec r(36);
        r.put(1, aa);
        r.put(3, k);
        r.put(4, fitLeft(sw.status, 2));
        r.put(6, inout);
        r.put(8, card);
        dateAt(r, 23, false);
        starCount(r);
        return r.str();
    }
    Rec r(36);
    r.put(1, aa);
    r.put(3, k);
    r.put(4, inout);
    r.put(6, card);
    r.put(10, fitLeft(sw.status, 2));
    dateAt(r, 12, true);
    starCount(r);
    return r.str();
}

std::string plainRecordReply(const std::string& record, int readerType) {
    std::string out(1, STX);
    out += record;
    if (usesGoRequest(readerType)) {
        out += "\r\n\n";
    } else {
        if (record.empty() || record.back() != 'G') out += 'G';
        out += "\r\n";
    }
    return out;
}

std::string noMoreRecordsReply(const std::string& address) {
    std::string out = "T";
    out += EOT;
    out += address;
    return out;
}

std::string enrolmentReply(const std::string& address, const std::string& card, char kind,
                           int n) {
    Rec r(20);
    r.put(1, fitLeft(address, 2));
    r.put(3, kind);
    std::size_t pos = 0;  // place in the record text, which follows STX
    if (n == 6) {
        if (kind == 'D' || kind == 'k') pos = 4;
        else if (kind == 'I') pos = 5;
        else if (kind == 'K') pos = 6;
    } else if (n == 8 || n == 10) {
        if (kind == 'D' || kind == 'E') pos = 13;
        else if (kind == 'k') pos = 4;
    }
    if (pos) r.put(pos, cardField(card, n));
    std::string out(1, STX);
    out += r.str();
    out += "G\r\n";
    return out;
}

} // namespace ctlsim
