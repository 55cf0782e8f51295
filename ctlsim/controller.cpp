#include "ctlsim/controller.h"

#include "platform/walltime.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ctlsim {

namespace {

std::string digits(long v, int w) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*ld", w, v < 0 ? 0L : v);
    std::string s(buf);
    return s.size() > std::size_t(w) ? s.substr(s.size() - w) : s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The leading digits of s from pos, at most max of them.
std::string leadingDigits(const std::string& s, std::size_t pos, std::size_t max = 32) {
    std::string out;
    while (pos < s.size() && isDigit(s[pos]) && out.size() < max) out += s[pos++];
    return out;
}

std::string stripTrailing(std::string s, char c, std::size_t max) {
    while (max-- > 0 && !s.empty() && s.back() == c) s.pop_back();
    return s;
}

// Width of the card field of the person frames by card length.
std::size_t personCardWidth(int n) {
    if (n == 8 || n == 10) return 8;
    if (n == 11) return 10;
    return 4;
}

std::string rightPadded(const std::string& s, std::size_t w) {
    if (s.size() >= w) return s.substr(s.size() - w);
    return std::string(w - s.size(), '0') + s;
}

// Two card fields name the same card when they agree on the digits both
// carry, counted from the right.
bool sameCard(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    return n > 0 && a.compare(a.size() - n, n, b, b.size() - n, n) == 0;
}

} // namespace

int capacityForLetter(char letter) {
    switch (letter) {
    case 'M': return 10000;
    case 'N': return 32000;
    case 'P': return 8000;
    default: return 1000;
    }
}

std::string defaultModel(int t) {
    static const char* names[] = {"R410", "R420", "R510", "R520", "R610", "R630", "R430",
                                  "R530", "R710", "R810", "R910", "R440", "R540"};
    return t >= 1 && t <= 13 ? names[t - 1] : "R000";
}

std::string defaultMarker(int t) {
    if (t == 9) return "R710";
    if (t == 11) return "R912";
    if (isPointerModel(t)) return "R560";
    return {};
}

std::string lineNoise(std::size_t n, std::uint32_t& state) {
    std::string out(n, '\0');
    for (char& c : out) {
        state = state * 1664525u + 1013904223u;
        c = char(0x80 | (state >> 24));
    }
    return out;
}

Controller::Controller(ControllerConfig cfg, TimeSource systemNow)
    : cfg_(std::move(cfg)), systemNow_(std::move(systemNow)) {
    startedAt_ = systemNow_();
    startedWall_ = kva::wallOf(startedAt_);
    capacity_ = cfg_.capacity > 0 ? cfg_.capacity : capacityForLetter(cfg_.memoryLetter);
    if (cfg_.model.empty()) cfg_.model = defaultModel(cfg_.readerType);
    if (cfg_.marker.empty()) cfg_.marker = defaultMarker(cfg_.readerType);
    // No fixed block: the reply is built from the settings received.
    faults_ = cfg_.faults;
    // Each controller's noise differs, and is the same on every run.
    for (char c : cfg_.name + cfg_.address) noise_ = noise_ * 31u + std::uint8_t(c);
}

QDateTime Controller::runningClock() const {
    // Time passed as instants; a system clock read in a skipped hour (a fake
    // one) is no instant and counts by its fields.
    const QDateTime now = systemNow_();
    const qint64 passed = startedAt_.isValid() && now.isValid() ? startedAt_.msecsTo(now)
                                                                : startedWall_.msecsTo(kva::wallOf(now));
    return startedWall_.addMSecs(passed);
}

QDateTime Controller::clockNow() const { return runningClock().addMSecs(cfg_.clockOffsetMs); }

bool Controller::addSwipe(Swipe s) {
    // A full memory keeps what it holds and loses the new swipe; the console
    // clears the memory long before that.
    if (long(memory_.size()) >= capacity_) {
        ++lost_;
        return false;
    }
    if (!s.time.isValid()) s.time = clockNow();
    memory_.push_back(std::move(s));
    return true;
}

namespace {

// A two-character code of four-bit characters ("0".."?"): its eight bits.
int codeBits(const std::string& code) {
    if (code.size() < 2) return 0;
    auto nibble = [](char c) { return (c >= '0' && c <= '?') ? c - '0' : 0; };
    return (nibble(code[0]) << 4) | nibble(code[1]);
}

// Whether an access zone's period holds a moment: the weekday's bit of its
// code (Sunday bit 0, Monday bit 1 ... Saturday bit 6) and start <= HHmm <= end.
bool zoneHolds(const ZonePeriod& z, const QDateTime& when) {
    if (!(codeBits(z.weekCode) & (1 << (when.date().dayOfWeek() % 7)))) return false;
    const std::string hhmm = when.toString("HHmm").toStdString();
    return z.start.size() == 4 && z.end.size() == 4 && z.start <= hhmm && hhmm <= z.end;
}

// The end date a person's frame carried, by its form: "YYMMDD00" (the
// group, type 4 and multi-reader forms; "MMDD0099" from the year 2100 on)
// or "00YYMMDD" (an elevator person). Invalid when the field holds none
// ("00000000", an employee number, "12345678").
QDate endDateOf(const Person& p) {
    const std::string& n = p.number;
    if (n.size() != 8 || n.find_first_not_of("0123456789") != std::string::npos) return {};
    auto num = [&](std::size_t at) { return std::stoi(n.substr(at, 2)); };
    if (p.form == "elevator") return n.compare(0, 2, "00") == 0 ? QDate(2000 + num(2), num(4), num(6)) : QDate();
    if (n.compare(4, 4, "0099") == 0) return QDate(2100, num(0), num(2));
    if (n.compare(6, 2, "00") == 0) return QDate(2000 + num(0), num(2), num(4));
    return {};
}

} // namespace

std::string Controller::accessStatus(const std::string& card, const QDateTime& when) const {
    const Person* p = nullptr;
    for (const auto& [field, person] : persons_)
        if (sameCard(field, card)) p = &person;
    if (!p) return "82";
    const std::map<std::string, ZonePeriod>& zones = calendar_.state().zones;
    auto anyZone = [&](int mask) {
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1 << i))) continue;
            const auto z = zones.find("0" + std::to_string(i + 1));
            if (z != zones.end() && zoneHolds(z->second, when)) return true;
        }
        return false;
    };
    // With its expiry check on ("2601"), a controller refuses a card after
    // the end date its frame carried.
    const auto check = parameters_.find("26");
    if (check != parameters_.end() && check->second == "01") {
        const QDate end = endDateOf(*p);
        if (end.isValid() && end < when.date()) return "88";
    }
    // An elevator person rides with its floor group: legal, it is admitted.
    if (p->form == "elevator") return !p->status.empty() && p->status[0] == '1' ? "00" : "83";
    if (p->form == "group" || p->form == "F10") {
        const auto g = groupRights_.find(p->zone);
        if (g == groupRights_.end()) return "83";
        if (!g->second.limits.empty() && g->second.limits != "00") return "00";
        return anyZone(codeBits(g->second.masks.substr(0, 2))) ? "00" : "83";
    }
    // The person's own legal and "at any time" flags, and its zone: a person
    // held as not legal is refused whatever its time flag says.
    if (!p->status.empty() && p->status[0] == '0') return "83";
    if (p->status.size() >= 2 && p->status[1] == '1') return "00";
    if (p->zone.empty() || p->zone == "00") return "00";
    const auto z = zones.find(p->zone);
    return z != zones.end() && zoneHolds(z->second, when) ? "00" : "83";
}

char Controller::swipeKind() const {
    const int t = cfg_.readerType;
    return cfg_.cardDigits == 4 && !(t == 1 || t == 2 || t == 5 || t == 6) ? 'k' : 'D';
}

Swipe Controller::recordedSwipe(const std::string& card, const std::string& status, char kind, int reader,
                                bool exit) const {
    Swipe s;
    s.card = card;
    s.time = clockNow();
    s.kind = kind;
    s.reader = reader;
    s.exit = exit;
    const bool request = kind == 'I' || kind == 'K';
    s.status = !status.empty() ? status : request ? "00" : accessStatus(card, s.time);
    const bool longCard = cfg_.cardDigits == 8 || cfg_.cardDigits == 10 || cfg_.cardDigits == 11;
    if (longCard && cfg_.readerType != 10 && !request && s.status != "00" && s.status.size() >= 2) {
        s.kind = 'E';
        s.event = s.status;
    }
    return s;
}

void Controller::enrol(const std::string& card, char kind, long afterRead) {
    enrolment_.push_back({card, kind, afterRead});
}

void Controller::clearMemory() {
    memory_.clear();
    late_.clear();
    read_ = 0;
    if (lastCiW_ > 0) lastCiW_ = 0;
}

void Controller::ciReplySent(qint64 monoMs) {
    lastCiSentMono_ = monoMs;
    for (auto& [swipe, ms] : afterCi_) due_.emplace_back(monoMs + std::max(ms, 0), std::move(swipe));
    afterCi_.clear();
    if (cfg_.swipeAfterCiMs >= 0) {
        Swipe s;
        const auto& cards = cfg_.demoCards;
        s.card = cards.empty() ? std::string("1") : cards[standingCard_++ % cards.size()];
        due_.emplace_back(monoMs + cfg_.swipeAfterCiMs, std::move(s));
    }
    std::stable_sort(due_.begin(), due_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::vector<std::string> Controller::landDueSwipes(qint64 monoMs) {
    std::vector<std::string> landed;
    while (!due_.empty() && due_.front().first <= monoMs) {
        Swipe s = std::move(due_.front().second);
        due_.erase(due_.begin());
        landed.push_back(s.card);
        addSwipe(std::move(s));
    }
    return landed;
}

qint64 Controller::nextSwipeDue() const { return due_.empty() ? -1 : due_.front().first; }

RecordContext Controller::recordContext(long slot) const {
    RecordContext c;
    c.address = cfg_.address;
    c.readerType = cfg_.readerType;
    c.cardDigits = cfg_.cardDigits;
    c.count = isPointerModel(cfg_.readerType) ? slot + cfg_.recordBase : long(memory_.size()) - slot - 1;
    return c;
}

std::string Controller::recordText(long slot) const {
    if (slot < 0 || slot >= long(memory_.size())) return {};
    return layoutRecord(memory_[slot], recordContext(slot));
}

std::string Controller::ack() const {
    return std::string(1, STX) + cfg_.address + "TG\r\n";
}

std::string Controller::garble(const std::string& reply) {
    std::string g = reply;
    for (char& c : g)
        if (c != CR && c != LF) c = '?';
    return g;
}

std::string Controller::damaged(const std::string& reply, FrameDamage how) const {
    std::size_t end = reply.size();
    while (end > 0 && (reply[end - 1] == CR || reply[end - 1] == LF)) --end;
    std::string text = reply.substr(0, end), mark = reply.substr(end);
    switch (how) {
    case FrameDamage::CutShort:
        return text.substr(0, text.size() / 2) + mark;
    case FrameDamage::NoEndMark:
        return text;
    case FrameDamage::OtherAddress: {
        // The address as the reply carries it, after its STX.
        const std::size_t at = text.find(cfg_.address, text.empty() || text[0] != STX ? 0 : 1);
        if (at == std::string::npos) return text + mark;
        const int n = std::atoi(cfg_.address.c_str());
        char other[12];
        std::snprintf(other, sizeof other, "%02d", n == 99 ? 98 : n + 1);
        text.replace(at, cfg_.address.size(), std::string(other).substr(0, cfg_.address.size()));
        return text + mark;
    }
    case FrameDamage::LostHead:
        return text.substr(std::min(text.size(), std::size_t(std::max(0, faults_.lostHeadBytes)))) + mark;
    }
    return text + mark;
}

void Controller::noteServed(long slot, qint64 monoMs) {
    const Swipe& s = memory_[slot];
    if (s.kind == 'I' || s.kind == 'K') {
        lastOnlineCard_ = s.card;
        lastOnlineMono_ = monoMs;
    }
}

Action Controller::handle(const Frame& f, qint64 monoMs) {
    Action a;
    if (faults_.silent || (!faults_.ignoreBody.empty() && f.body == faults_.ignoreBody) ||
        (!faults_.ignoreBodyFrom.empty() && f.body.rfind(faults_.ignoreBodyFrom, 0) == 0) ||
        (faults_.deafWhileLate && f.lead == ENQ && (f.command == "DO" || f.command == "GO") &&
         monoMs < answersHeldUntil_)) {
        ++framesUnheard_;
        return a;
    }
    if (faults_.dropConnection != 0) {
        if (faults_.dropConnection > 0) --faults_.dropConnection;
        a.drop = true;
        return a;
    }
    // A long demo run keeps only the most recent frames.
    if (frames_.size() >= 10000) frames_.erase(frames_.begin(), frames_.begin() + 1000);
    frames_.push_back({clockNow(), f.lead, f.command, f.body});
    calendar_.observe(f);
    const std::string& c = f.command;
    std::string reply;
    bool answer = true;
    const QDateTime now = clockNow();

    bool ci = false, plain = false;
    if (f.lead == ENQ && (c == "DO" || c == "GO")) {
        reply = handlePlain(a, monoMs);
        plain = true;
    } else if (f.lead == ACK && c == "GV") {
        reply = handleGv();
    } else if (f.lead == ACK && c == "CI") {
        reply = handleCi();
        ci = true;
        // A pointer query that finds every record read out tells it too.
        if (read_ >= long(memory_.size())) enrolPresented_ = !enrolment_.empty();
        if (faults_.nulPointerReplies != 0) {
            if (faults_.nulPointerReplies > 0) --faults_.nulPointerReplies;
            const std::size_t w = reply.find('W');
            if (w != std::string::npos && w + 5 < reply.size()) reply.replace(w + 4, 2, 2, '\0');
        }
        lastCiW_ = long(memory_.size());
        if (faults_.otherReaderAfterCi != 0) {
            if (faults_.otherReaderFromCi > 0) {
                --faults_.otherReaderFromCi;
            } else {
                if (faults_.otherReaderAfterCi > 0) --faults_.otherReaderAfterCi;
                const long w = long(memory_.size());
                read_ = faults_.otherReaderTo < 0 ? w : std::min(faults_.otherReaderTo, w);
            }
        }
        a.onSent = [this](qint64 sentMs) { ciReplySent(sentMs); };
    } else if (f.lead == ACK && c == "WI") {
        reply = std::string(1, STX) + "WI" + cfg_.address + now.toString("HHmmss").toStdString() + "\r\n";
    } else if (f.lead == ACK && c == "YI") {
        reply = std::string(1, STX) + cfg_.address + now.toString("yyMMdd").toStdString() + "\r\n";
    } else if (f.lead == ACK && (c == "DO" || c == "NG" || (c.size() == 2 && c[0] == 'D' && isDigit(c[1])))) {
        OnlineAnswer o;
        o.answer = c;
        o.card = lastOnlineCard_;
        o.at = now;
        o.msAfterRequest = lastOnlineMono_ >= 0 ? monoMs - lastOnlineMono_ : -1;
        onlineAnswers_.push_back(o);
        doors_.opened(c, now);
        reply = ack();
    } else if (c == "DU") {
        reply = handleDu(f, a, monoMs);
    } else if (c == "BC") {
        reply = handleBc(f, monoMs);
    } else if (c == "WS" || c == "WP") {
        if (!f.body.empty()) lastWeekday_ = f.body.substr(0, 1);
        const std::string t = leadingDigits(f.body, 2, 6);
        if (t.size() >= 4) setTimeOfDay(t);
        reply = ack();
    } else if (c == "YS") {
        const std::string d = leadingDigits(f.body, 0, 6);
        if (d.size() == 6)
            setDate(2000 + std::stoi(d.substr(0, 2)), std::stoi(d.substr(2, 2)), std::stoi(d.substr(4, 2)));
        reply = ack();
    } else if (c == "MM") {
        // Memory writes of the models that keep their clock in numbered cells.
        const std::string item = stripTrailing(f.body, 'G', 1);
        if (item.size() >= 8) {
            const std::string key = item.substr(0, 4), value = item.substr(4, 4);
            memoryItems_[key] = value;
            if (key == "6666" || key == "7777") {
                // Person of the models that keep their cards in memory cells:
                // "6666" allowed, "7777" not.
                Person p;
                p.lead = f.lead;
                p.frame = f.body;
                p.card = item.substr(4);
                p.status = key == "6666" ? "1" : "0";
                persons_[p.card] = p;
            } else if (key == "1221") lastWeekday_ = value.substr(3, 1);
            else if (key == "1222" && leadingDigits(value, 0).size() == 4) setTimeOfDay(value);
            else if ((key == "1331" || key == "1332") && leadingDigits(value, 0).size() == 4) {
                const QDate d = now.date();
                const int hi = std::stoi(value.substr(0, 2)), lo = std::stoi(value.substr(2, 2));
                // Months never pass 12 and years here start at 19xx, so the
                // two pairings of month-day and year cannot be mistaken.
                if (hi >= 19) setDate(std::stoi(value), d.month(), d.day());
                else setDate(d.year(), hi, lo);
            }
        }
        reply = ack();
    } else if (c == "PM") {
        handlePerson(f);
        reply = ack();
    } else if (elevator_.take(f, now)) {
        reply = ack();
    } else if (c == "VM" && f.lead == DC3) {
        handleGroupRight(f);
        reply = ack();
    } else if (c == "PI") {
        reply = handlePi(f);
    } else if (c == "FE" || c == "SM") {
        reply = handleFunctionCode(f);
    } else if (c == "DM" && f.lead == BS) {
        doors_.readerParameters(f.body);
        reply = ack();
    } else if (c == "HM") {
        const std::string b = stripTrailing(f.body, 'G', 1);
        if (b.size() >= 6) holidays_[b.substr(3, b.size() - 5)] = b.substr(0, 2) + b.substr(b.size() - 2);
        reply = ack();
    } else if (c == "ZM") {
        const std::string b = stripTrailing(f.body, 'G', 1);
        if (b.size() >= 18) timeZones_[b.substr(2, 2)] = {b.substr(4, 4), b.substr(8, 4), b.substr(12, 2), b.substr(14)};
        else timeZones_[b] = {};
        reply = ack();
    } else if (c.size() == 2 && std::isupper(static_cast<unsigned char>(c[0])) &&
               std::isupper(static_cast<unsigned char>(c[1])) && f.lead != 0) {
        // Any other well-formed command is taken and acknowledged.
        reply = ack();
    } else {
        answer = false;
        frames_.pop_back();
    }

    if (!answer) return a;
    a.answered = true;
    if (faults_.garbleReplies != 0) {
        if (faults_.garbleReplies > 0) --faults_.garbleReplies;
        reply = garble(reply);
    }
    if (faults_.damagedReplies != 0 && !reply.empty()) {
        if (faults_.damagedReplies > 0) --faults_.damagedReplies;
        std::string copy = damaged(reply, faults_.damage);
        if (faults_.damagedInstead) reply = std::move(copy);
        else a.before = std::move(copy);
    }
    a.reply = std::move(reply);
    a.delayMs = ci && cfg_.ciImmediate ? 0 : faults_.delayMs;
    const long slot = lateSlot_;
    if (plain) a.delayMs = plainAnswerDelay(a.delayMs, monoMs);
    if (plain && slot >= 0 && faults_.pauseMs != 0 && faults_.pauseAfterBytes > 0 &&
        std::size_t(faults_.pauseAfterBytes) < a.reply.size() &&
        std::find(faults_.pausedAnswers.begin(), faults_.pausedAnswers.end(), slot) != faults_.pausedAnswers.end()) {
        a.pauseAfter = std::size_t(faults_.pauseAfterBytes);
        a.pauseMs = faults_.pauseMs;
        return a;
    }
    if (plain && faults_.lastLineFeedMs > 0 && !a.reply.empty() && a.reply.back() == '\n')
        a.lastByteMs = faults_.lastLineFeedMs;
    if (faults_.lastByteMs > 0 && a.reply.size() > 1) a.lastByteMs = std::max(a.lastByteMs, faults_.lastByteMs);
    return a;
}

int Controller::plainAnswerDelay(int delayMs, qint64 monoMs) {
    const bool late = lateSlot_ >= 0 && std::find(faults_.lateAnswers.begin(), faults_.lateAnswers.end(),
                                                  lateSlot_) != faults_.lateAnswers.end();
    lateSlot_ = -1;
    qint64 leaves = monoMs + (late ? std::max(delayMs, faults_.lateAnswerMs) : delayMs);
    const bool behind = monoMs < answersHeldUntil_;
    // Behind an answer still held back: after it, on its own.
    if (behind) leaves = std::max(leaves, answersHeldUntil_ + faults_.lateAnswerGapMs);
    if (late || behind) answersHeldUntil_ = leaves;
    return int(leaves - monoMs);
}

std::string Controller::handlePlain(Action& a, qint64 monoMs) {
    std::string reply;
    bool record = false;
    if (!enrolment_.empty() && (!cfg_.enrolAfterNoneLeft || enrolPresented_) &&
        read_ >= enrolment_.front().afterRead) {
        auto [card, kind, afterRead] = enrolment_.front();
        enrolment_.pop_front();
        reply = enrolmentReply(cfg_.address, card, kind, cfg_.cardDigits);
    } else if (read_ >= long(memory_.size())) {
        reply = noMoreRecordsReply(cfg_.address);
        enrolPresented_ = !enrolment_.empty();
    } else {
        const long slot = read_++;
        lateSlot_ = slot;
        noteServed(slot, monoMs);
        std::string text = recordText(slot);
        if (faults_.plain == PlainFault::Half) text.resize(text.size() / 2);
        reply = plainRecordReply(text, cfg_.readerType);
        for (const RecordDamage& d : faults_.recordDamages) {
            // The record's bytes follow the STX; its end mark stays.
            if (d.slot != slot || d.at < 1 || std::size_t(d.at) >= reply.size()) continue;
            if (d.kind == RecordDamage::Kind::LostByte) reply.erase(std::size_t(d.at), 1);
            else reply.insert(std::size_t(d.at), 1, d.byte);
        }
        record = true;
    }
    if (!late_.empty()) return std::exchange(late_, {}) + reply;
    if (record && faults_.lateRecords != 0 && faults_.plain == PlainFault::None) {
        if (faults_.lateRecords > 0) --faults_.lateRecords;
        late_ = std::move(reply);
        return {};
    }
    if (faults_.plain == PlainFault::Garbage) return lineNoise(reply.size(), noise_);
    if (faults_.plain == PlainFault::Endless) {
        // The line draws the noise as it goes, so no end is ever held here.
        a.noiseBytes = faults_.endlessBytes < 0 ? -1 : faults_.endlessBytes;
        a.noiseState = noise_;
        noise_ = noise_ * 2654435761u + 1u;
        return {};
    }
    return reply;
}

std::string Controller::handleGv() const {
    std::string r(1, STX);
    r += "GV" + cfg_.address + "T ";
    // The memory marker and letter sit right before the eight-character
    // version, which starts seven characters after the "T".
    std::string mem = cfg_.marker.empty() ? std::string("-----") : (cfg_.marker + cfg_.memoryLetter);
    mem.resize(5, '-');
    r += mem;
    std::string v = cfg_.version;
    v.resize(8, ' ');
    r += v + " " + cfg_.model + "G\r\n";
    return r;
}

std::string Controller::handleCi() const {
    const long w = long(memory_.size());
    std::string r(1, STX);
    r += "CI" + cfg_.address + "T" + digits(std::min(w - read_, 9999L), 4);
    r += "W" + digits(w, 5) + "R" + digits(read_, 5) + "G\r\n";
    return r;
}

std::string Controller::handleBc(const Frame& f, qint64 monoMs) {
    const std::string& b = f.body;
    if (b.rfind("RAAAAA", 0) == 0) {
        // Everything held goes, even what came after the pointer query that
        // decided the clear: the count of such records is what a test looks at.
        MemoryClear m;
        m.at = clockNow();
        m.msAfterCiReply = lastCiSentMono_ >= 0 ? monoMs - lastCiSentMono_ : -1;
        m.writePointer = long(memory_.size());
        m.readPointer = read_;
        m.wipedUnread = m.writePointer - m.readPointer;
        m.storedAfterCiReply = lastCiW_ < 0 ? m.writePointer : std::max(0L, m.writePointer - lastCiW_);
        wipedUnread_ += m.wipedUnread;
        clears_.push_back(m);
        clearMemory();
    } else if (!b.empty() && b[0] == 'R') {
        const std::string d = leadingDigits(b, 1, 6);
        if (!d.empty()) read_ = std::min(std::stol(d), long(memory_.size()));
    }
    return ack();
}

std::string Controller::handleDu(const Frame& f, Action& a, qint64 monoMs) {
    const long w = long(memory_.size());
    const long start = read_;
    long end = start;
    const std::string& b = f.body;
    if (b.rfind("RTTTTT", 0) == 0) {
        end = w;
    } else if (!b.empty() && b[0] == 'R') {
        const std::string d = leadingDigits(b, 1, 6);
        if (!d.empty()) end = std::clamp(std::stol(d), start, w);
    }

    bool damage = faults_.duDamageTimes != 0 && faults_.duDamagePointer >= start &&
                  faults_.duDamagePointer < end;
    if (damage && faults_.duDamageTimes > 0) --faults_.duDamageTimes;
    long damageSlot = faults_.duDamagePointer;
    DuDamage damageKind = faults_.duDamageKind;
    bool dropAny = faults_.dropInBlockPointer < 0 && end > start;
    bool drop = faults_.dropInBlockTimes != 0 &&
                (dropAny || (faults_.dropInBlockPointer >= start && faults_.dropInBlockPointer < end));
    if (drop && faults_.dropInBlockTimes > 0) --faults_.dropInBlockTimes;
    long dropSlot = faults_.dropInBlockPointer;
    long readAhead = 0;
    long cutAfter = -1;  // bytes the block is cut after (CutAfter)
    for (BlockFault& bf : faults_.blockFaults) {
        if (bf.times == 0 || bf.slot < start || bf.slot >= end) continue;
        const bool isDrop = bf.kind == BlockFault::Kind::DropInBlock || bf.kind == BlockFault::Kind::CutAfter;
        const bool isAhead = bf.kind == BlockFault::Kind::ReadAhead;
        if ((isDrop && drop) || (!isDrop && !isAhead && damage) || (isAhead && readAhead > 0)) continue;
        if (bf.times > 0) --bf.times;
        if (isAhead) {
            readAhead = std::max(bf.by, 1);
        } else if (isDrop) {
            drop = true;
            dropAny = false;
            dropSlot = bf.slot;
            if (bf.kind == BlockFault::Kind::CutAfter) cutAfter = std::max(bf.by, 0);
        } else {
            damage = true;
            damageSlot = bf.slot;
            damageKind = bf.kind == BlockFault::Kind::MissingRecord ? DuDamage::MissingRecord
                         : bf.kind == BlockFault::Kind::WrongEnd    ? DuDamage::WrongEnd
                                                                    : DuDamage::GarbledRecord;
        }
    }
    std::erase_if(faults_.blockFaults, [](const BlockFault& bf) { return bf.times == 0; });

    long shownEnd = end;
    if (damage && damageKind == DuDamage::WrongEnd) ++shownEnd;
    std::string r(1, STX);
    r += "DU" + cfg_.address + "TR" + digits(start, 5) + "N" + digits(std::min(end - start, 99L), 2);
    r += "D" + digits(start, 5) + "E" + digits(shownEnd, 5) + "\r\n";
    std::size_t dropAt = std::string::npos;
    for (long slot = start; slot < end; ++slot) {
        noteServed(slot, monoMs);
        std::string rec = recordText(slot);
        if (damage && slot == damageSlot) {
            if (damageKind == DuDamage::MissingRecord) continue;
            if (damageKind == DuDamage::GarbledRecord) {
                if (rec.size() < 25) rec.resize(25, '-');
                rec.replace(9, 16, std::string(16, '?'));
            }
        }
        if (drop && dropAt == std::string::npos &&
            (dropAny ? slot == start + (end - start) / 2 : slot == dropSlot))
            dropAt = r.size() + 1 + rec.size() / 2;
        r += STX;
        r += rec;
        r += "\r\n";
    }
    r += "G\r\n";
    read_ = std::min(end + readAhead, w);
    if (drop) {
        a.drop = true;
        a.dropAfter = cutAfter >= 0                 ? std::min(std::size_t(cutAfter), r.size())
                      : dropAt == std::string::npos ? r.size() / 2
                                                    : dropAt;
    }
    return r;
}

std::string Controller::handlePi(const Frame& f) const {
    const std::string card = stripTrailing(f.body, 'G', 8);
    const Person* found = nullptr;
    for (const auto& [key, p] : persons_) {
        if (sameCard(key, card)) {
            found = &p;
            break;
        }
    }
    // "1" when the card would be let through now, as a swipe of it is judged.
    const char answer = accessStatus(card, clockNow()) == "00" ? '1' : '0';
    const std::string zone = found ? rightPadded(found->zone, 2) : "00";
    const std::string status = found ? rightPadded(found->status, 2) : "00";
    const std::string pin = found ? rightPadded(found->pin, 4) : "0000";
    std::string r(1, STX);
    if (cfg_.readerType == 5 || cfg_.readerType == 6) {
        // These models answer without "T" and repeat the card as asked (four
        // digits for the 4- and 6-digit doors): the answer stands at 8 + the
        // card's width (12, 16 or 18).
        r += "0" + cfg_.address + card + zone + "0" + answer + "G\r\n";
        return r;
    }
    r += "TPI" + cfg_.address + card + zone + status + pin + "0" + answer + "G\r\n";
    return r;
}

std::string Controller::handleFunctionCode(const Frame& f) {
    if (f.lead == FF && f.body.rfind("460", 0) == 0 && f.body.size() >= 4) {
        const std::string rest = stripTrailing(f.body.substr(4), 'G', 7);
        doorPins_[f.body.substr(3, 1)] = rest;
        functionCodes_.push_back(f.body.substr(0, 4));
        return ack();
    }
    const std::string code = stripTrailing(f.body, 'G', 7);
    functionCodes_.push_back(code);
    doors_.functionCode(code, cfg_.readerType);
    if (code == "4700") doorPins_.clear();
    if (code == "0000") persons_.clear();
    if (code == "0072") groupRights_.clear();
    if (code == "0016") timeZones_.clear();
    if (code == "0018") holidays_.clear();
    if (code.size() == 4 && code[0] != '0' && code != "4700" && code != "8500")
        parameters_[code.substr(0, 2)] = code.substr(2);
    if (code == "8500") {
        std::string r(1, STX);
        r += paramBlock_.empty() ? parameterReply() : "TP" + paramBlock_;
        return r + "G\r\n";
    }
    return ack();
}

namespace {

// A byte as two code characters ("0".."9", ":".."?"), high half first.
std::string codePair(int v) {
    v = std::clamp(v, 0, 255);
    return {char('0' + v / 16), char('0' + v % 16)};
}

int number(const std::string& t) {
    int v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Sets bit 1..8 (1 = 0x80) of the byte whose two code characters start at i.
void setBit(std::string& s, std::size_t i, int bit) {
    char& c = s[i + (bit - 1) / 4];
    c = char('0' + ((c - '0') | (8 >> ((bit - 1) % 4))));
}

} // namespace

// The parameter reply after STX (without "G" CR LF), in the layout of the
// reader type, filled from the settings the function codes left.
std::string Controller::parameterReply() const {
    auto value = [&](const char* setting) {
        const auto it = parameters_.find(setting);
        return it == parameters_.end() ? std::string() : it->second;
    };
    auto on = [&](const char* setting) { return value(setting) == "01"; };
    // Card with key code ("33") or card only ("32"): whichever came last.
    bool keyCode = false;
    for (const std::string& c : functionCodes_)
        if (c.size() == 4 && (c.rfind("32", 0) == 0 || c.rfind("33", 0) == 0)) keyCode = c[1] == '3';
    const std::string release = value("21").empty() ? "03" : value("21");
    const int releaseHalves = 2 * number(release);
    const bool holiday = !value("83").empty() && value("83") != "00";
    const bool realTime = value("89") == "03";
    const int errorCode = number(value("84"));
    const std::string mode = value("38");
    const int type = cfg_.readerType;

    if (type == 8 || type == 9 || type == 12) {
        std::string b(32, '0');
        auto field = [](int k) { return std::size_t(2 * k); };
        b.replace(field(0), 2, "96");
        if (errorCode & 1) setBit(b, field(6), 4);
        if (errorCode & 2) setBit(b, field(6), 3);
        if (mode == "03") setBit(b, field(8), 1);
        if (value("34") == "02") setBit(b, field(8), 2);
        b.replace(field(9), 2, codePair(number(release)));
        if (on("35")) setBit(b, field(10), 1);
        if (mode == "02") setBit(b, field(10), 3);
        if (on("39")) setBit(b, field(10), 4);
        b.replace(field(11), 2, codePair(number(value("23"))));
        b[field(12)] = char('0' + std::clamp(number(value("24")), 0, 15));
        if (mode == "01") setBit(b, field(13), 3);
        if (keyCode) setBit(b, field(13), 8);
        if (holiday) setBit(b, field(14), 3);
        if (on("12")) setBit(b, field(14), 4);
        if (on("11")) setBit(b, field(14), 5);
        if (on("26")) setBit(b, field(14), 8);
        if (value("34") == "01") setBit(b, field(15), 1);
        if (on("18")) setBit(b, field(15), 2);
        if (on("16")) setBit(b, field(15), 3);
        if (on("15")) setBit(b, field(15), 4);
        if (on("96")) setBit(b, field(15), 5);
        return "TP" + b;
    }
    if (type == 4) {
        std::string b(14, '0');  // data positions 1..14 at 0..13
        b.replace(0, 2, codePair(releaseHalves));
        if (on("35")) setBit(b, 2, 1);
        if (on("39")) setBit(b, 2, 4);
        b[4] = char('0' + std::clamp(number(value("23")), 0, 15));
        if (mode == "01") setBit(b, 8, 3);
        if (keyCode) setBit(b, 8, 8);
        if (errorCode & 1) setBit(b, 10, 1);
        if (on("27")) setBit(b, 10, 2);
        if (holiday) setBit(b, 10, 3);
        if (on("12")) setBit(b, 10, 4);
        if (on("11")) setBit(b, 10, 5);
        if (on("26")) setBit(b, 10, 8);
        if (value("34") == "01") setBit(b, 12, 1);
        if (on("16")) setBit(b, 12, 3);
        if (on("15")) setBit(b, 12, 4);
        if (realTime) setBit(b, 12, 8);
        return "TP" + b;
    }
    if (type == 3) {
        // Labelled text; the set-mode models send the monitoring time doubled.
        char text[64];
        std::snprintf(text, sizeof text, "TDoor Rel=%02d Monitor =%02d ", std::clamp(releaseHalves, 0, 99),
                      std::clamp(number(value("23")), 0, 99));
        return text;
    }
    // The T form: the "T" is position 1.
    std::string t = "TP" + std::string(22, '0');
    t.replace(10, 2, releaseHalves <= 9 ? "0" + std::to_string(releaseHalves) : codePair(releaseHalves));
    if (keyCode) t[19] = '1';
    if (on("11")) setBit(t, 21, 1);
    if (on("16")) setBit(t, 22, 3);
    if (on("15")) setBit(t, 22, 4);
    if (realTime) t[23] = '1';
    return t;
}

void Controller::handlePerson(const Frame& f) {
    Person p;
    p.lead = f.lead;
    p.frame = f.body;
    const std::size_t w = personCardWidth(cfg_.cardDigits);
    const int type = cfg_.readerType;
    auto trailingGs = [](const std::string& b) {
        std::size_t n = 0;
        while (n < b.size() && b[b.size() - 1 - n] == 'G') ++n;
        return n;
    };
    auto withoutTrailer = [](const std::string& b, std::size_t n) { return b.substr(0, b.size() - std::min(n, b.size())); };
    // Card, zone (or group), legal+limits (or status), then the PIN and the
    // fields after it: an 8-character number (date or employee number) and
    // the name. The console's PINs are four digits; a shorter one is told by
    // the 16 characters that follow it, a name wider than 8 bytes (a cut
    // name of double-byte characters) by the four digits the PIN then has.
    // The date forms (`shortDate`) send "00" alone for no end date, so their
    // PIN is followed by 10 characters then.
    auto fields = [&](const std::string& b, std::size_t cardAt, bool shortDate = false) {
        const std::size_t after = shortDate && b.size() < cardAt + w + 4 + 16 ? 10 : 16;
        if (b.size() < cardAt + w + 4 + after) {
            p.card = b.substr(std::min(cardAt, b.size()), w);
            return;
        }
        p.card = b.substr(cardAt, w);
        p.zone = b.substr(cardAt + w, 2);
        p.status = b.substr(cardAt + w + 2, 2);
        const std::string rest = b.substr(cardAt + w + 4);
        std::size_t pinLen = rest.size() - after;
        if (pinLen > 4) pinLen = leadingDigits(rest, 0, 4).size();
        p.pin = rest.substr(0, pinLen);
        p.extra = rest.substr(pinLen);
        p.number = p.extra.substr(0, after - 8);
        p.name = p.extra.substr(after - 8);
    };
    if (f.lead == BS || f.lead == DC2) {
        // The frame library's two forms: card, zone, status, PIN and "G";
        // the card is four digits after BS and whatever is left after DC2.
        p.form = f.lead == BS ? "BS" : "DC2";
        const std::string b = stripTrailing(f.body, 'G', 1);
        if (b.size() < 8 || (f.lead == BS && b.size() < 12)) {
            p.card = b.substr(0, std::min(w, b.size()));
        } else {
            const std::size_t cw = f.lead == BS ? 4 : b.size() - 8;
            p.card = b.substr(0, cw);
            p.zone = b.substr(cw, 2);
            p.status = b.substr(cw + 2, 2);
            p.pin = b.substr(cw + 4);
        }
        if (p.zone == "00" && p.status == "00") {
            // Deletion may name the whole card number where the upload sent
            // only its last digits: both are matched from the right.
            std::erase_if(persons_, [&](const auto& kv) { return sameCard(kv.first, p.card); });
            return;
        }
    } else if (f.lead == DC3) {
        // Multi-reader model: card, group, status character, limits, PIN, date, "11000000".
        p.form = "F10";
        fields(stripTrailing(f.body, 'G', 7), 0, true);
    } else if (f.lead == DC4) {
        // The trailer by the model where the model fixes it: a name may end
        // in "G" bytes (a double-byte character's second byte can be one).
        const std::size_t gs = trailingGs(f.body);
        const bool sixG = type == 2 || (type != 4 && type != 12 && type != 8 && type != 9 && type != 13 && gs == 6);
        const bool tenG = type == 4 || type == 12 || (!sixG && gs >= 10);
        if (sixG) {
            // "00000000", card, zone, legal, limits, PIN and the name: the PIN
            // is taken as the digits (at most four) before the name.
            p.form = "F2";
            const std::string b = withoutTrailer(f.body, 6);
            if (b.size() < 8 + w + 4) {
                p.card = b.substr(std::min<std::size_t>(8, b.size()), w);
            } else {
                p.card = b.substr(8, w);
                p.zone = b.substr(8 + w, 2);
                p.status = b.substr(8 + w + 2, 2);
                const std::string rest = b.substr(8 + w + 4);
                p.pin = leadingDigits(rest, 0, 4);
                p.extra = p.name = rest.substr(p.pin.size());
            }
        } else if (tenG) {
            // Date or employee number and name (or "12345678") before ten "G".
            p.form = type == 12 ? "F12" : (type == 8 || type == 9 || type == 13) ? "elevator" : "F4";
            fields(withoutTrailer(f.body, 10), 0, type == 4);
        } else {
            // The group form: card, group, legal, limits, PIN, date (8), name (8 columns), seven "G".
            p.form = "group";
            fields(withoutTrailer(f.body, 7), 0);
        }
    } else {
        p.card = f.body.substr(0, std::min(w, f.body.size()));
    }
    persons_[p.card] = p;
}

void Controller::handleGroupRight(const Frame& f) {
    // DC3 "VM" aa "00" group, then 2 + 2 + 16 characters and the trailer.
    const std::string b = stripTrailing(f.body, 'G', 7);
    if (b.size() < 4) return;
    GroupRight g;
    g.frame = f.body;
    g.legal = b.substr(4, 2);
    g.limits = b.size() > 6 ? b.substr(6, 2) : std::string();
    g.masks = b.size() > 8 ? b.substr(8) : std::string();
    groupRights_[b.substr(2, 2)] = g;
}

void Controller::setTimeOfDay(const std::string& t) {
    const int h = std::stoi(t.substr(0, 2)), m = std::stoi(t.substr(2, 2));
    const int s = t.size() >= 6 ? std::stoi(t.substr(4, 2)) : 0;
    const QTime time(h, m, s);
    if (!time.isValid()) return;
    const QDateTime target = kva::wallTime(clockNow().date(), time);
    cfg_.clockOffsetMs = runningClock().msecsTo(target);
}

void Controller::setDate(int y, int m, int d) {
    const QDate date(y, m, d);
    if (!date.isValid()) return;
    const QDateTime target = kva::wallTime(date, clockNow().time());
    cfg_.clockOffsetMs = runningClock().msecsTo(target);
}

ControllerState Controller::snapshot() const {
    ControllerState s;
    s.config = cfg_;
    s.calendar = calendar_.state();
    s.capacity = capacity_;
    s.writePointer = long(memory_.size());
    s.readPointer = read_;
    s.lost = lost_;
    s.clock = clockNow();
    s.lastWeekday = lastWeekday_;
    s.persons = persons_;
    s.groupRights = groupRights_;
    s.timeZones = timeZones_;
    s.holidays = holidays_;
    s.doorPins = doorPins_;
    s.memoryItems = memoryItems_;
    s.functionCodes = functionCodes_;
    s.parameters = parameters_;
    s.onlineAnswers = onlineAnswers_;
    s.frames = frames_;
    s.framesUnheard = framesUnheard_;
    for (long i = 0; i < long(memory_.size()); ++i) s.records.push_back(recordText(i));
    for (const auto& e : enrolment_) s.pendingEnrolment.push_back(e.card);
    s.parameterBlock = paramBlock_;
    s.faults = faults_;
    s.clears = clears_;
    s.wipedUnread = wipedUnread_;
    s.floorGroups = elevator_.floorGroups();
    s.floorReleases = elevator_.releases();
    s.doorOpenings = doors_.openings();
    s.readers = doors_.readers();
    return s;
}

} // namespace ctlsim
