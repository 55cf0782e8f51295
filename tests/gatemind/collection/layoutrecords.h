#pragma once
// Records as a controller of its own firmware writes them, built from the
// record layouts field by field (not by the simulator's record builder):
// the fields where the layouts read them, and a tail of the firmware's own
// that may run a character or two longer or shorter than another
// firmware's. The simulator only carries them (Swipe::text).
#include "ctlsim/simulator.h"
#include "platform/db.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <string>

namespace layoutrec {

struct Spec {
    int readerType = 2;
    int cardDigits = 8;
    char kind = 'k';       // "k" (or "D") : every model reads it by fixed positions
    std::string address = "01";
    std::string card;      // cardDigits digits
    QDateTime time;
    int count = 0;         // records still held; the pointer models: the record number
    int longer = 0;        // characters more (less: fewer) in the firmware's own tail
};

inline bool pointerModel(int type) { return type == 8 || type == 9 || type == 10 || type == 12; }
// The record number of the pointer-memory models (and type 13) fills five
// digits from the count's place; the others count four.
inline bool fiveDigitCount(int type) { return pointerModel(type) || type == 13; }

inline std::string digitsOf(long v, int width) {
    std::string s = std::to_string(v);
    return s.size() >= std::size_t(width) ? s.substr(s.size() - std::size_t(width)) : std::string(width - s.size(), '0') + s;
}

// The record text (what follows STX; no end mark). Fixed positions of the
// "D"/"k" rows: 4 and 6 digits: card at 6 or 4, status at 10, yy at 12,
// month-day at 14, hour-minute at 20, the count two past the first "*";
// 8 digits: status at 4, card at 13 (type 7: 7), yy at 25, month-day at
// 27, hour-minute at 33, count at 37. What no layout reads is "-" (the
// firmware's filler), and the tail past the count (seconds, filler, "*G" of
// the long cards) is where one firmware's record is longer than another's.
inline std::string build(const Spec& s) {
    const std::string yy = s.time.toString("yy").toStdString();
    const std::string md = s.time.toString("MMdd").toStdString();
    const std::string hm = s.time.toString("HHmm").toStdString();
    const std::string ss = s.time.toString("ss").toStdString();
    std::string r(64, '-');
    const auto put = [&](int pos, const std::string& t) { r.replace(std::size_t(pos - 1), t.size(), t); };
    put(1, s.address);
    r[2] = s.kind;
    const std::string count = digitsOf(s.count, fiveDigitCount(s.readerType) ? 5 : 4);
    if (s.cardDigits >= 8) {
        put(4, "0");
        put(s.readerType == 7 ? 7 : 13, s.card);
        put(25, yy);
        put(27, md);
        put(33, hm);
        put(37, count);
        // Then a filler to 41, the seconds and "*G" at 44: a tail longer by
        // fillers before the seconds, or shorter by its first characters.
        std::string tail = std::string(std::size_t(41 - 36 - int(count.size())), '-') + ss + "*G";
        if (s.longer > 0) tail = std::string(std::size_t(s.longer), '-') + tail;
        if (s.longer < 0) tail = tail.substr(std::size_t(-s.longer));
        r = r.substr(0, 36) + count + tail;
        return r;
    }
    if (s.cardDigits == 4) {
        put(4, "1");  // in/out digit
        put(6, s.card);
    } else {
        put(4, s.card);
    }
    put(10, "00");
    put(12, yy);
    put(14, md);
    put(20, hm);
    put(24, ss);
    // The filler before "*" is the firmware's own: the count follows it.
    // The pointer models' record number stays at 37-41 (a record of theirs
    // is at least 40 characters): their tail runs on past it instead.
    const bool numbered = pointerModel(s.readerType);
    const int star = numbered ? 35 : 35 + s.longer;
    put(star, "*");
    put(star + 2, count);
    const int end = star + 1 + int(count.size()) + (numbered ? s.longer : 0);
    return r.substr(0, std::size_t(end));
}

// The cards and times a door's Access rows hold, in card order, as
// swipeText writes one: "card yyyy-MM-dd HH:mm:00", joined by ";".
inline QString storedSwipes(const QString& doorNo) {
    return kva::db::scalar(kva::db::connection(),
                           "SELECT group_concat(s, ';') FROM (SELECT ID || ' ' || Date AS s FROM Access WHERE "
                           "DoorNo = ? ORDER BY ID)",
                           {doorNo})
        .toString();
}
inline QString swipeText(const std::string& card, const QDateTime& t) {
    return QString::fromStdString(card) + " " + t.toString("yyyy-MM-dd HH:mm:00");
}

// Puts `records` "k" records of such a firmware (`longer` characters
// longer) into the controller, one a minute and a second from `from`, cards
// 2301 on; their count is what the controller still holds after each, or
// on the pointer models the record number (the slot, from 0). Returns the
// swipes they are to be stored as (storedSwipes). False in *fed when the
// simulator refused one.
inline QStringList feed(ctlsim::Simulator& sim, const std::string& controller, int readerType, int cardDigits,
                        int longer, const QDateTime& from, int records, bool* fed) {
    QStringList expected;
    *fed = true;
    for (int i = 0; i < records; ++i) {
        const QDateTime t = from.addSecs(61 * i);
        const std::string card = digitsOf(2301 + i, cardDigits);
        const std::string text = build({.readerType = readerType,
                                        .cardDigits = cardDigits,
                                        .card = card,
                                        .time = t,
                                        .count = pointerModel(readerType) ? i : records - 1 - i,
                                        .longer = longer});
        *fed = *fed && sim.addSwipe(controller, {.card = card, .time = t, .kind = 'k', .text = text});
        expected << swipeText(card, t);
    }
    return expected;
}

} // namespace layoutrec
