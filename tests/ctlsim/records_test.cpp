// Records the simulator writes must come apart at the positions the console's
// decoder cuts them at, for every card length, kind letter and reader type,
// whether they travel one by one ("DO"/"GO") or in "DU" blocks.
#include "ctlsim/controller.h"
#include "ctlsim/records.h"

#include <gtest/gtest.h>

using namespace ctlsim;

namespace {

// The cut fields of one record. A kind that decode has no branch for leaves its fields empty, so
// the comparisons in the tests fail instead of passing by accident.
struct Decoded {
    bool skipped = false;
    bool clockDate = false;  // date and time come from the computer's clock
    std::string kind, status, address, card, year, md, hm;
    // Position of the record count, from 1; 0 means that the layout's count is not compared.
    int countStart = 0;
};

// The decoder's cutting rules, written out on their own: a field is a start
// and width from 1; a start beyond the end gives an empty text.
Decoded decode(const std::string& r, int n, int t, bool online) {
    Decoded d;
    // Positions are signed because some are computed backwards from a "G" or "*G" and can fall
    // below 1. Those give "<bad>", which matches no expected field; converted to an unsigned
    // offset they would wrap round. A width that runs past the end is shortened by substr.
    auto sub = [&](long pos, std::size_t w) -> std::string {
        if (pos < 1) return "<bad>";
        if (std::size_t(pos - 1) >= r.size()) return "";
        return r.substr(std::size_t(pos - 1), w);
    };
    auto isNum = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    d.kind = sub(3, 1);
    const std::string k = d.kind;
    // A 27-character record is looked at one place later; if no known letter stands there, the
    // status falls back to character 10.
    const std::string letter = r.size() == 27 ? sub(11, 1) : sub(10, 1);
    const std::string statusLetter =
        (letter == "C" || letter == "K" || letter == "D" || letter == "R" || letter == "B") ? letter : sub(10, 1);
    const std::string thisYear = std::to_string(QDate::currentDate().year());
    // The count starts two characters after the star, past the dash. In
    // "01D345678860316074231*-0005" the star is character 22 (p = 21), so the count starts at 24.
    // Without a star the result is 2.
    auto star = [&] {
        const auto p = r.find('*');
        return p == std::string::npos ? 2 : int(p) + 3;
    };
    if (n == 6) {
        // Too short a record is given up with only its kind filled in. The limit counts the extra
        // character that cutPlainReply leaves after the "G": a 29-character type 1 request passes
        // only because of it.
        if (r.size() < std::size_t((t == 3 || t == 11) ? 25 : 30)) return d.skipped = true, d;
        // Position of the first "G" from 1, or 0 if there is none, which turns the relative cuts
        // below into "<bad>". With the "G" at 29, the year is cut at 15, month and day at 17 and
        // the time at 23.
        const long g = long(r.find('G')) + 1;
        if (k == "M" && (t == 1 || t == 2)) {
            d.status = sub(10, 2), d.address = sub(1, 2), d.card = sub(4, 6);
            d.year = "20" + sub(g - 14, 2), d.md = sub(g - 12, 4), d.hm = sub(g - 6, 4);
        } else if (k == "M" && t == 3) {
            d.status = statusLetter, d.address = sub(1, 2), d.card = sub(4, 6), d.clockDate = true;
        } else if ((k == "D" || k == "I") && (t == 3 || t == 11)) {
            d.status = statusLetter, d.address = sub(1, 2), d.card = sub(4, 6);
            // The short layout has one year digit, completed with the first three digits of the
            // current year: "202" and "6" give 2026. A record from another decade would therefore
            // decode wrongly.
            if (online || t == 11) d.clockDate = true;
            else d.year = thisYear.substr(0, 3) + sub(11, 1), d.md = sub(12, 4), d.hm = sub(16, 4);
        } else if (k == "D" || k == "k") {
            d.status = sub(10, 2), d.address = sub(1, 2), d.card = sub(4, 6);
            d.year = "20" + sub(12, 2), d.md = sub(14, 4), d.hm = sub(20, 4);
        } else if (k == "I") {
            d.status = sub(4, 1), d.address = sub(1, 2), d.card = sub(5, 6);
            // The length check above guarantees six characters here, so replacing the first one
            // stays within the text.
            if (!isNum(d.card.substr(0, 1))) d.card[0] = '0';
            d.year = isNum(sub(g - 14, 2)) ? "20" + sub(g - 14, 2) : thisYear;
            d.md = sub(g - 12, 4), d.hm = sub(g - 6, 4);
        } else if (k == "K") {
            d.status = sub(4, 2), d.card = sub(6, 6), d.year = "20" + sub(23, 2), d.md = sub(25, 4), d.hm = sub(31, 4);
        }
        d.countStart = (k == "I" || k == "M") ? 0 : star();
    } else if (n == 4) {
        if (r.size() < std::size_t(t == 3 ? 25 : 30)) return d.skipped = true, d;
        // Four-digit cards are the tail of the six-digit field: each kind is cut two characters
        // later than its six-digit counterpart, at 6 instead of 4, 7 instead of 5, or 8 instead of
        // 6.
        if ((k == "D" && (t == 1 || t == 2 || t == 5 || t == 6)) || k == "k") {
            d.status = sub(10, 2), d.address = sub(1, 2), d.card = sub(6, 4);
            d.year = "20" + sub(12, 2), d.md = sub(14, 4), d.hm = sub(20, 4);
        } else if (k == "I" && t == 3) {
            d.status = statusLetter, d.address = sub(1, 2), d.card = sub(6, 4), d.clockDate = true;
        } else if (k == "I") {
            d.status = sub(4, 2), d.address = sub(1, 2), d.card = sub(7, 4);
            d.year = "20" + sub(20, 2), d.md = sub(22, 4), d.hm = sub(28, 4);
        } else if (k == "K") {
            d.status = sub(4, 2), d.card = sub(8, 4), d.year = "20" + sub(23, 2), d.md = sub(25, 4), d.hm = sub(31, 4);
        }
        d.countStart = star();
    } else if (n == 8 || n == 10 || n == 11) {
        const auto pm = r.find("*G");
        // Position of the star from 1. At the usual 44, the relative cuts below land on the same
        // date, time and count positions as the fixed ones: 25, 27, 33 and 37.
        const long p = pm == std::string::npos ? 44 : long(pm) + 1;
        if (k == "D" || k == "k") {
            d.status = sub(4, 1), d.address = sub(1, 2);
            d.card = t == 7 ? sub(7, std::size_t(n)) : (n == 8 ? sub(13, 8) : sub(11, std::size_t(n)));
            d.year = "20" + sub(25, 2), d.md = sub(27, 4), d.hm = sub(33, 4), d.countStart = 37;
        } else if (k == "E" || k == "I" || k == "K") {
            // The card and status move with the card length. With the star at 44, eight digits put
            // the status at 4 and the card at 13, but ten digits put the status at 2, inside the
            // address.
            d.status = sub(p - 32 - n, 1), d.address = sub(1, 2), d.card = sub(p - 23 - n, std::size_t(n));
            if (d.card == std::string(std::size_t(n), '0')) d.card = sub(5, std::size_t(n));
            d.year = "20" + sub(p - 19, 2), d.md = sub(p - 17, 4), d.hm = sub(p - 11, 4), d.countStart = int(p - 7);
        }
        // Replaces the card cut above. The first two of eleven characters are hex digits for one
        // character, so "4A123456789" becomes "J123456789" (4 * 16 + 10 = 74, "J"). The second
        // digit may also be written ":" to "?" for 10 to 15.
        if (n == 11) {
            const std::string c = sub(9, 11);
            auto nib = [](char ch, bool low) {
                if (ch >= '0' && ch <= '9') return ch - '0';
                if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
                if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
                if (low && ch >= ':' && ch <= '?') return ch - ':' + 10;
                return 0;
            };
            const int code = c.size() >= 2 ? nib(c[0], false) * 16 + nib(c[1], true) : 0;
            d.card = std::string(1, char(code)) + c.substr(2);
        }
    }
    // Must come last: this reader type has one layout for every card length and kind, and it
    // overwrites what the branches above cut. Its eleven-digit card therefore stays in the raw
    // "4A..." form.
    if (t == 10) {
        d.kind = sub(3, 1), d.status = sub(5, 2), d.address = sub(1, 2), d.card = sub(13, std::size_t(n));
        d.year = "20" + sub(25, 2), d.md = sub(27, 4), d.hm = sub(33, 4), d.countStart = 37, d.clockDate = false;
    }
    return d;
}

// What the older-controller download keeps of one reply: from after the
// first STX, running one character past the first record end.
std::string cutPlainReply(const std::string& reply, int t) {
    const std::string end = usesGoRequest(t) ? "\r\n\n" : "G";
    const auto stx = reply.find(STX);
    const std::size_t start = stx == std::string::npos ? 1 : stx + 2;
    const auto e = reply.find(end);
    // Without a record end this is 0, so the expectation below fails and the kept text is empty.
    const std::size_t endPos = e == std::string::npos ? 0 : e + 1;
    EXPECT_LT(start, endPos) << "no good record: " << reply;
    std::string kept = reply.substr(start - 1);
    // The end position counts from the start of the reply but is used as a length after the STX.
    // With the STX first, that keeps one character more than the record end.
    if (kept.size() > endPos) kept = kept.substr(0, endPos);
    return kept;
}

// The combinations decode has a branch for. Change the two together: a combination allowed here
// without a branch there fails on empty fields.
bool decodable(int t, int n, char k) {
    if (t == 10) return true;
    if (n == 4) return k == 'k' || k == 'I' || k == 'K' || (k == 'D' && (t == 1 || t == 2 || t == 5 || t == 6));
    if (n == 6) return k == 'D' || k == 'k' || k == 'I' || k == 'K' || (k == 'M' && t <= 3);
    return k == 'D' || k == 'k' || k == 'E' || k == 'I' || k == 'K';
}

} // namespace

TEST(CtlsimRecords, EveryLayoutDecodesAtTheConsolesPositions) {
    // The current year is needed because the short layout's single year digit is completed from
    // today's date.
    const QDateTime when(QDate(QDate::currentDate().year(), 3, 15), QTime(7, 42, 31));
    int checked = 0;
    for (int t = 1; t <= 13; ++t) {
        for (int n : {4, 6, 8, 10, 11}) {
            for (char k : {'D', 'k', 'I', 'K', 'E', 'M'}) {
                if (!decodable(t, n, k)) continue;
                Swipe s;
                // The eleven-digit case starts from ten characters, since the leading letter takes
                // two hex digits in the record.
                s.card = n == 11 ? "J123456789" : "98765432109";
                s.time = when;
                s.kind = k;
                s.status = "81";
                // Differs from the status, so a layout that put the event in the status place
                // would be noticed.
                s.event = "78";
                RecordContext ctx{.address = "07", .readerType = t, .cardDigits = n, .count = 123};
                const std::string rec = layoutRecord(s, ctx);
                std::vector<std::pair<std::string, std::string>> ways;
                // Type 10 is checked only as a block record; a pointer model of any other type is
                // checked both ways.
                if (t != 10) ways.emplace_back("plain", cutPlainReply(plainRecordReply(rec, t), t));
                if (isPointerModel(t)) ways.emplace_back("block", rec);
                for (const auto& [way, got] : ways) {
                    SCOPED_TRACE(testing::Message() << "type " << t << ", " << n << " digits, kind " << k << ", "
                                                    << way << ": " << got);
                    const Decoded d = decode(got, n, t, false);
                    ASSERT_FALSE(d.skipped);
                    EXPECT_EQ(d.kind, std::string(1, k));
                    // Shorter cards are the last digits of the number: six digits give "432109",
                    // four give "2109".
                    std::string card = n == 11 ? (t == 10 ? "4A123456789" : "J123456789")
                                               : std::string("98765432109").substr(11 - std::size_t(n));
                    EXPECT_EQ(d.card, card);
                    if (!d.clockDate) {
                        EXPECT_EQ(d.year, when.toString("yyyy").toStdString());
                        EXPECT_EQ(d.md, "0315");
                        EXPECT_EQ(d.hm, "0742");
                    }
                    // decode cuts no address for these key records, so there is nothing to
                    // compare.
                    const bool keyNotAddressed = (k == 'K' && (n == 4 || n == 6) && t != 10);
                    if (!keyNotAddressed) {
                        EXPECT_EQ(d.address, "07");
                    }
                    // The status sits where the layout reads it, one or two characters of "81";
                    // long cards' relative kinds read it from the address (see README).
                    if (!((n == 10 || n == 11) && (k == 'E' || k == 'I' || k == 'K') && t != 10)) {
                        ASSERT_FALSE(d.status.empty());
                        EXPECT_EQ(d.status, std::string("81").substr(0, d.status.size()));
                    }
                    if (d.countStart > 0) {
                        // The count is padded to five digits for pointer models and to four for
                        // the others.
                        const std::string want = isPointerModel(t) ? "00123" : "0123";
                        EXPECT_EQ(got.substr(std::size_t(d.countStart - 1), want.size()), want);
                    }
                    // A record never looks like a blank or garbled memory slot.
                    EXPECT_EQ(got.find("0000000000000000"), std::string::npos);
                    if (way == "block") {
                        EXPECT_GE(rec.size(), 41u);
                    }
                    ++checked;
                }
            }
        }
    }
    // Guards against loops that skip nearly everything and still pass. Plain replies alone give 40
    // + 51 + 180 = 271 checks for four, six and longer cards.
    EXPECT_GT(checked, 250);
}

TEST(CtlsimRecords, SampleRecordsAreExact) {
    // A fixed year will do here, because whole records are compared and decode is not involved.
    const QDateTime when(QDate(2026, 3, 16), QTime(7, 42, 31));  // a Monday
    struct Case {
        int type, digits;
        char kind;
        bool exit;
        long count;
        std::string record;
    } cases[] = {
        // 8-digit swipe of a pointer model: slot number at 37-41, "*G" at 44.
        {9, 8, 'D', false, 42, "01D8--------12345678----2603161007420004231*G"},
        // 6-digit swipe of an older model: records still held after it at 37.
        {5, 6, 'D', false, 2, "01D3456788126031610074231---------*-0002"},
        // 6-digit online request of an older model ends at the "G" its date is found from.
        {1, 6, 'I', false, 0, "01I8345678----260316100742" "31G"},
        // The short layout of the models asked with "GO".
        {3, 6, 'D', false, 5, "01D345678860316074231*-0005"},
        // The multi-reader model: reader, status, in/out flag, card at 13.
        {10, 8, 'D', true, 7, "01D3811-----12345678----2603161007420000731*G"},
    };
    for (const auto& c : cases) {
        // Every case sets reader 3, but only the type 10 record shows it, at character 4, ahead of
        // the status.
        Swipe s{.card = c.digits == 6 ? "345678" : "12345678", .time = when, .kind = c.kind, .status = "81",
                .reader = 3, .exit = c.exit};
        RecordContext ctx{.address = "01", .readerType = c.type, .cardDigits = c.digits, .count = c.count};
        EXPECT_EQ(layoutRecord(s, ctx), c.record) << "type " << c.type << " kind " << c.kind;
    }
}

TEST(CtlsimRecords, EnrolmentRepliesPutTheCardWhereTheRunReadsIt) {
    // The run reads the kind at character 4 and the card by kind and card length,
    // counting from the STX.
    struct Case {
        int digits;
        char kind;
        // The six-digit positions are those of decode plus one for the STX. The eight-digit "k"
        // card is different: it follows the kind directly, at 5.
        std::size_t from;  // 1-based, STX = 1
    } cases[] = {{6, 'D', 5}, {6, 'k', 5}, {6, 'I', 6}, {6, 'K', 7}, {8, 'D', 14}, {8, 'k', 5}, {10, 'E', 14}};
    for (const auto& c : cases) {
        const std::string r = enrolmentReply("03", "0012345678", c.kind, c.digits);
        EXPECT_EQ(r[3], c.kind);
        EXPECT_EQ(r.substr(c.from - 1, std::size_t(c.digits)), std::string("0012345678").substr(10 - std::size_t(c.digits)))
            << c.digits << " " << c.kind;
        EXPECT_EQ(r.substr(r.size() - 3), "G\r\n");
    }
}
