/*
 * Builds a SimConfig from INI-like text, from a file holding such text, or from fixed defaults.
 * The parser goes line by line: a section header opens a new line or controller at the end of its
 * list, and the settings below it go to that newest entry. Order therefore matters, for a
 * controller also joins the line declared last before it. The first bad line stops the parse with
 * its number in the message, while the default port is filled in only after the last line.
 */
#include "ctlsim/config.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace ctlsim {

namespace {

// Text of blanks only gives "", because the second loop stops where the first one ended. The casts
// matter: isspace is undefined for negative char values.
std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// True only when the whole text is one decimal number: "12" passes, "12x" stops at position 2 of 3
// and fails. The catch covers text without digits and values too large for long. After a false
// result out may still have been changed, so it must not be used.
bool toInt(const std::string& v, long& out) {
    if (v.empty()) return false;
    std::size_t pos = 0;
    try {
        out = std::stol(v, &pos);
    } catch (...) {
        return false;
    }
    return pos == v.size();
}

// The return value says whether the word was understood, and out holds its meaning; the comma
// expression sets out first and then returns true, also for "no".
bool toBool(const std::string& v, bool& out) {
    const std::string l = lower(v);
    if (l == "yes" || l == "true" || l == "on" || l == "1") return out = true, true;
    if (l == "no" || l == "false" || l == "off" || l == "0") return out = false, true;
    return false;
}

} // namespace

// Adds to cfg rather than replacing it, and keeps what was read before a bad line, so on false the
// caller holds a partly filled configuration. error may be null.
bool parseConfig(const std::string& text, SimConfig& cfg, std::string* error) {
    enum class Sec { None, Sim, Line, Controller } sec = Sec::None;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    int defaultPort = 4001;
    // Runs parallel to cfg.lines, one flag pushed with each new line, so cfg must come in without
    // lines for the indexes to agree.
    std::vector<bool> portGiven;
    auto fail = [&](const std::string& msg) {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + msg;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string s = trim(raw);
        // Comments take a whole line; a "#" after a value belongs to the value, so "port = 4001 #
        // main" is refused as a number.
        if (s.empty() || s[0] == '#' || s[0] == ';') continue;
        if (s.front() == '[') {
            if (s.back() != ']') return fail("unclosed section header");
            const std::string h = trim(s.substr(1, s.size() - 2));
            // Only the first blank separates, so "[line com 1]" gives the kind "line" and the name
            // "com 1".
            const auto sp = h.find_first_of(" \t");
            const std::string kind = lower(h.substr(0, sp));
            const std::string name = sp == std::string::npos ? std::string() : trim(h.substr(sp));
            if (kind == "simulator") {
                sec = Sec::Sim;
            } else if (kind == "line" || kind == "controller") {
                if (name.empty()) return fail("a " + kind + " needs a name: [" + kind + " NAME]");
                if (kind == "line") {
                    LineConfig l;
                    l.name = name;
                    cfg.lines.push_back(l);
                    portGiven.push_back(false);
                    sec = Sec::Line;
                } else {
                    ControllerConfig c;
                    c.name = name;
                    // A default that a "line = NAME" setting below can replace. Neither name is
                    // checked against the declared lines here.
                    if (!cfg.lines.empty()) c.line = cfg.lines.back().name;
                    cfg.controllers.push_back(c);
                    sec = Sec::Controller;
                }
            } else {
                return fail("unknown section \"" + kind + "\"");
            }
            continue;
        }
        // Splitting at the first "=" lets a value contain further ones.
        const auto eq = s.find('=');
        if (eq == std::string::npos) return fail("expected key = value");
        const std::string key = lower(trim(s.substr(0, eq)));
        const std::string val = trim(s.substr(eq + 1));
        long n = 0;
        bool b = false;
        if (sec == Sec::None) return fail("\"" + key + "\" outside a section");
        if (sec == Sec::Sim) {
            // The range checks sit in the conditions, so a known key with a bad value falls
            // through to the last else and is reported like an unknown key. The line and
            // controller settings below work the same way.
            if (key == "port" && toInt(val, n) && n >= 0 && n <= 65535) defaultPort = int(n);
            else if (key == "idle-flush-ms" && toInt(val, n) && n > 0) cfg.idleFlushMs = int(n);
            else return fail("bad simulator setting \"" + key + " = " + val + "\"");
            continue;
        }
        if (sec == Sec::Line) {
            LineConfig& l = cfg.lines.back();
            if (key == "kind") {
                const std::string k = lower(val);
                if (k == "tcp") l.kind = LineConfig::Kind::Tcp;
                else if (k == "pty") l.kind = LineConfig::Kind::Pty;
                else return fail("kind is tcp or pty");
            } else if (key == "address" || key == "host") {
                l.host = val;
            } else if (key == "port" && toInt(val, n) && n >= 0 && n <= 65535) {
                l.port = int(n);
                portGiven.back() = true;
            } else if (key == "link") {
                l.ptyLink = val;
            } else if (key == "baud" && toInt(val, n) && n >= 0) {
                l.baud = int(n);
            } else if (key == "hub" && toBool(val, b)) {
                l.hub = b;
            } else {
                return fail("bad line setting \"" + key + " = " + val + "\"");
            }
            continue;
        }
        ControllerConfig& c = cfg.controllers.back();
        if (key == "line") {
            c.line = val;
        } else if (key == "address") {
            // Stored with two digits at all times: "7" becomes "07".
            if (val.empty() || val.size() > 2 || !std::all_of(val.begin(), val.end(), ::isdigit))
                return fail("address is one or two digits");
            c.address = val.size() == 1 ? "0" + val : val;
        } else if (key == "reader-type" && toInt(val, n) && n >= 1 && n <= 13) {
            c.readerType = int(n);
        } else if (key == "card-digits" && toInt(val, n) && n >= 1 && n <= 16) {
            c.cardDigits = int(n);
        } else if (key == "memory" && val.size() == 1) {
            c.memoryLetter = char(std::toupper(static_cast<unsigned char>(val[0])));
        } else if (key == "capacity" && toInt(val, n) && n > 0) {
            c.capacity = int(n);
        } else if (key == "channel") {
            // "A05" loses its letter and "05" is read in base ten, giving 5; "a15" gives 15 and
            // "16" is refused.
            std::string v = val;
            if (!v.empty() && (v[0] == 'A' || v[0] == 'a')) v = v.substr(1);
            if (!toInt(v, n) || n < 0 || n > 15) return fail("channel is 0..15 or A00..A15");
            c.channel = int(n);
        } else if (key == "model") {
            c.model = val;
        } else if (key == "marker") {
            c.marker = val;
        } else if (key == "version") {
            c.version = val;
        } else if (key == "clock-offset" && toInt(val, n)) {
            // Seconds in the file, milliseconds in the configuration; a negative offset is
            // accepted. Widening before the multiplication keeps large values from overflowing a
            // 32-bit long.
            c.clockOffsetMs = qint64(n) * 1000;
        } else if (key == "generate" && toInt(val, n) && n >= 0) {
            c.generateEverySec = int(n);
        } else if (key == "generate-after" && toInt(val, n) && n >= 0) {
            c.generateAfterSec = int(n);
        } else if ((key == "record-base" || key == "record_base") && toInt(val, n) && (n == 0 || n == 1)) {
            c.recordBase = int(n);
        } else if (key == "online-percent" && toInt(val, n) && n >= 0 && n <= 100) {
            c.onlinePercent = int(n);
        } else if (key == "ci-immediate" && toBool(val, b)) {
            c.ciImmediate = b;
        } else if (key == "swipe-after-ci" && toInt(val, n) && n >= 0 && n <= 3600000) {
            c.swipeAfterCiMs = int(n);
        } else if (key == "fault") {
            const std::string f = lower(val);
            if (f == "none") c.faults.plain = PlainFault::None;
            else if (f == "garbage") c.faults.plain = PlainFault::Garbage;
            else if (f == "half") c.faults.plain = PlainFault::Half;
            else if (f == "endless") c.faults.plain = PlainFault::Endless;
            else return fail("fault is none, garbage, half or endless");
        } else if (key == "endless-bytes" && toInt(val, n) && n > 0) {
            c.faults.endlessBytes = n;
        } else if (key == "cards") {
            // A second "cards" setting replaces the first list instead of extending it, and empty
            // items are dropped: "11, ,22" gives two cards.
            c.demoCards.clear();
            std::string item;
            std::istringstream cards(val);
            while (std::getline(cards, item, ',')) {
                item = trim(item);
                if (!item.empty()) c.demoCards.push_back(item);
            }
        } else {
            return fail("bad controller setting \"" + key + " = " + val + "\"");
        }
    }
    // Done last so that a [simulator] port counts wherever its section stands, even below the
    // lines. The flag, not the value, tells whether a port was set, so an explicit "port = 0"
    // survives.
    for (std::size_t i = 0; i < cfg.lines.size() && i < portGiven.size(); ++i)
        if (!portGiven[i]) cfg.lines[i].port = defaultPort;
    return true;
}

bool loadConfig(const std::string& path, SimConfig& cfg, std::string* error) {
    std::ifstream f(path);
    if (!f) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    // An empty file puts ss in a failed state, yet str() still gives "", which parses as a valid
    // configuration with no lines.
    ss << f.rdbuf();
    return parseConfig(ss.str(), cfg, error);
}

SimConfig defaultConfig() {
    SimConfig cfg;
    cfg.addTcpLine("net", "127.0.0.1", 4001);
    cfg.addPtyLine("com1");
    // The initializers must name the fields in the order ControllerConfig declares them; fields
    // left out keep their defaults. Address "01" occurs twice, but on different lines.
    cfg.addController({.name = "net01", .line = "net", .address = "01", .readerType = 9, .cardDigits = 8,
                       .generateEverySec = 20});
    cfg.addController({.name = "com01", .line = "com1", .address = "01", .readerType = 5, .cardDigits = 6,
                       .generateEverySec = 30});
    // Shares the line "com1" with com01, so the two are told apart by address.
    cfg.addController({.name = "com02", .line = "com1", .address = "02", .readerType = 8, .cardDigits = 8,
                       .memoryLetter = 'M', .generateEverySec = 30});
    return cfg;
}

} // namespace ctlsim
