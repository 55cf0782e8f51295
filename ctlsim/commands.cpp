/*
 * Turns one typed line into one reply: the line is split at blanks, the first word picks the
 * command, and the rest are positional arguments checked before the simulator is asked. A swipe
 * goes to the simulator and reports the outcome it filled in; a show takes a controller's state
 * and renders it through describeState. Whatever matches no command, including one with too few or
 * too many words, ends at the help text.
 */
#include "ctlsim/commands.h"

#include "ctlsim/simulator.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace ctlsim {

namespace {

// The parts of "all", in print order. Each name must match a branch of describePart; one without a
// branch would add nothing to the output and raise no error.
const char* const kStateParts[] = {"clock", "records", "persons", "rights", "zones", "holidays", "pins", "parameters"};

const char kCommandHelp[] =
    "swipe CONTROLLER CARD [STATUS] [READER]  a swipe now; without STATUS the controller judges the card\n"
    "show CONTROLLER [WHAT]                   WHAT: persons, rights, zones, holidays, pins, parameters,\n"
    "                                         clock, records or all (the default)\n"
    "list                                     the controllers\n"
    "help                                     this list\n";

std::vector<std::string> commandWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Bytes as they came (a name is in the site's code page): printable ASCII
// as it is, the rest as \xNN.
std::string printableBytes(const std::string& bytes) {
    // The loop variable is unsigned so that a byte such as 0xA4 prints as \xA4; as a negative char
    // it would widen to an int and print as FFFFFFA4. The longest result is four characters and
    // the closing zero, which fits buf.
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127) {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// Every known part writes at least its heading line, even when its table is empty, so no output at
// all means an unknown name. runCommand relies on this, and a new part must keep to it.
void describePart(std::ostringstream& out, const ControllerState& st, const std::string& what) {
    if (what == "clock") {
        out << "clock " << st.clock.toString("yyyy-MM-dd HH:mm:ss ddd").toStdString() << "\n";
    } else if (what == "records") {
        out << "records " << st.writePointer - st.readPointer << " to fetch, W " << st.writePointer << " R "
            << st.readPointer << ", capacity " << st.capacity << ", lost " << st.lost << "\n";
    } else if (what == "persons") {
        out << "persons " << st.persons.size() << "\n";
        for (const auto& [card, p] : st.persons)
            out << "  " << card << " form " << p.form << " zone/group " << p.zone << " status " << p.status << " pin "
                << p.pin << (p.number.empty() ? "" : " number " + printableBytes(p.number))
                << (p.name.empty() ? "" : " name " + printableBytes(p.name)) << "\n";
    } else if (what == "rights") {
        out << "rights " << st.groupRights.size() << "\n";
        for (const auto& [group, r] : st.groupRights)
            out << "  group " << group << " legal " << r.legal << " limits " << r.limits << " masks " << r.masks << "\n";
    } else if (what == "zones") {
        out << "zones " << st.calendar.zones.size() << "\n";
        for (const auto& [zone, z] : st.calendar.zones)
            out << "  " << zone << " " << z.start << "-" << z.end << " days " << z.weekCode << " " << z.tail << "\n";
    } else if (what == "holidays") {
        out << "holidays " << st.calendar.holidays.size() << "\n";
        for (const auto& [slot, day] : st.calendar.holidays) out << "  " << slot << " " << day << "\n";
    } else if (what == "pins") {
        out << "door pins " << st.doorPins.size() << "\n";
        for (const auto& [n, pin] : st.doorPins) out << "  " << n << " " << pin << "\n";
    } else if (what == "parameters") {
        out << "parameters " << st.parameters.size() << "\n";
        for (const auto& [code, value] : st.parameters) out << "  " << code << " " << value << "\n";
    }
}

} // namespace

std::string describeState(const ControllerState& st, const std::string& what) {
    std::ostringstream out;
    if (what == "all") {
        for (const char* p : kStateParts) describePart(out, st, p);
    } else {
        describePart(out, st, what);
    }
    return out.str();
}

std::string runCommand(Simulator& sim, const std::string& line) {
    const std::vector<std::string> w = commandWords(line);
    if (w.empty()) return {};
    const std::string& cmd = w[0];
    if (cmd == "help" || cmd == "?") return kCommandHelp;
    if (cmd == "list") {
        std::string out;
        for (const std::string& name : sim.controllerNames()) {
            const ControllerState st = sim.state(name);
            out += name + ": address " + st.config.address + ", reader type " + std::to_string(st.config.readerType) +
                   ", " + std::to_string(st.config.cardDigits) + "-digit cards\n";
        }
        return out;
    }
    // The name is checked before swipe or show uses it, so those branches can take w[1] as
    // existing. A command too short to hold its arguments skips this and gets the help text
    // instead.
    if ((cmd == "swipe" && w.size() >= 3) || (cmd == "show" && w.size() >= 2)) {
        if (!sim.hasController(w[1])) return "no controller " + w[1] + " (list names them)\n";
    }
    if (cmd == "swipe" && w.size() >= 3 && w.size() <= 5) {
        int reader = 0;
        if (w.size() == 5) {
            // Comparing the single character refuses "12", "-1" and "x" alike without parsing a
            // number.
            if (w[4].size() != 1 || w[4][0] < '0' || w[4][0] > '3') return "READER is 0 to 3\n";
            reader = w[4][0] - '0';
        }
        // Arguments go by position, so a reader can only be given after a status. An empty status
        // stands for "let the controller judge".
        const std::string status = w.size() >= 4 ? w[3] : std::string();
        if (!status.empty() && status.size() != 2) return "STATUS is two characters, as \"00\" or \"82\"\n";
        Swipe s;
        const bool stored = sim.swipeCard(w[1], w[2], status, reader, &s);
        if (!stored) return w[1] + ": memory full, the swipe is lost\n";
        // Prints the status found in s, not the typed one, so a swipe without STATUS shows how the
        // controller judged it; any status but "00" reads as refused.
        return w[1] + ": swipe " + s.card + " kind " + s.kind + " status " + s.status +
               (s.status == "00" ? " (legal)" : " (refused)") + "\n";
    }
    if (cmd == "show" && w.size() >= 2 && w.size() <= 3) {
        const std::string what = w.size() == 3 ? w[2] : "all";
        const std::string text = describeState(sim.state(w[1]), what);
        // Empty text can only come from an unknown part name, since an existing but empty table
        // still prints its heading.
        return text.empty() ? "nothing called " + what + "; " + kCommandHelp : text;
    }
    return "not a command: " + line + "\n" + kCommandHelp;
}

} // namespace ctlsim
