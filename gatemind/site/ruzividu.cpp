/*
 * Turns a controller's ten-character option text into dialog state and back. Decoding feeds the
 * characters through the same handlers the controls use, so loading a text applies the exclusions
 * between options and may ask the user a question. Encoding starts from ten zeros and writes just
 * the values in range. Both look up the model's card-format list, where the state holds a position
 * and the text holds a digit.
 */
#include "gatemind/site/ruzividu.h"

namespace gm::site {

QList<CardFormat> cardFormats(int model) {
    // Order matters, because cardFormat is an index into this list. For model 10, index 4 is digit
    // '6', not '4'.
    const QList<CardFormat> base = {{1735, '0'}, {1728, '1'}, {1729, '2'}, {1730, '3'}};
    switch (model) {
    case 4: return base;                                            // R520
    case 8: case 9: case 12: case 13: return base + QList<CardFormat>{{1731, '4'}, {1732, '5'}};
    case 10: return base + QList<CardFormat>{{1733, '6'}, {1734, '7'}};  // R810
    default: return {};
    }
}

// Expiry check, staff number and reset exclude one another: ticking one clears the other two,
// while unticking changes nothing else.
void tickExpiry(AdvancedState& s, bool on) {
    s.expiry = on;
    if (!on) return;
    s.staffNumber = false;
    chooseNoReset(s);
}

void tickStaffNumber(AdvancedState& s, bool on) {
    s.staffNumber = on;
    if (!on) return;
    s.expiry = false;
    chooseNoReset(s);
}

void chooseNoReset(AdvancedState& s) {
    s.reset = 0;
    s.hours = -1;
}

void chooseReset(AdvancedState& s) {
    s.reset = 1;
    if (s.hours < 0) s.hours = 0;
    s.expiry = false;
    s.staffNumber = false;
}

void chooseSegments(AdvancedState& s, int position, const Ask& ask) {
    s.segments = position;
    if (position > 0 && s.announce) {
        // An empty ask counts as No, so the segments go back to off and the announcement stays.
        if (ask && ask(1550)) s.announce = false;
        else s.segments = 0;
    }
}

bool confirmAnnounce(AdvancedState& s, const Ask& ask) {
    if (!s.announce) return false;
    if (ask && ask(1549)) {
        // Position 0 raises no question in chooseSegments, so the user isn't asked twice.
        chooseSegments(s, 0, ask);
        return true;
    }
    s.announce = false;
    return false;
}

AdvancedState decodeRuzividu(const QString& text, int model, AdvancedState s, const Ask& ask) {
    // Character k (from 1); "" past the end of a shorter text.
    auto at = [&](int k) { return k <= text.size() ? text.mid(k - 1, 1) : QString(); };

    const QString c1 = at(1);
    if (c1 == QLatin1String("0")) {
        chooseNoReset(s);
    } else if (c1 == QLatin1String("1") || c1 == QLatin1String("2") || c1 == QLatin1String("3")) {
        chooseReset(s);
        s.hours = c1.toInt() - 1;
    }
    // This has to follow the reset: "21" first chooses the 36-hour reset, then the expiry check
    // turns it back to no reset. A staff number at character 5 in turn clears the expiry check.
    tickExpiry(s, at(2) == QLatin1String("1"));
    s.customMessage = at(3) == QLatin1String("1");
    // Set before character 7 is read, since chooseSegments looks at it to decide whether to ask.
    s.announce = at(4) == QLatin1String("1");
    tickStaffNumber(s, at(5) == QLatin1String("1"));
    s.keypadLocked = at(6) == QLatin1String("1");
    // The list's position is the character's value (an empty or non-digit
    // character counts 0); a value the list has no entry for chooses none.
    const QString c7 = at(7);
    const int position = !c7.isEmpty() && c7[0].isDigit() ? c7[0].digitValue() : 0;
    if (position <= 3) chooseSegments(s, position, ask);
    else s.segments = -1;
    const QList<CardFormat> formats = cardFormats(model);
    // A model without a list keeps the caller's cardFormat.
    if (!formats.isEmpty()) {
        const QString c8 = at(8);
        s.cardFormat = 0;  // a digit the list does not hold picks the first entry
        for (int i = 0; i < formats.size(); ++i)
            if (c8.size() == 1 && c8[0] == QLatin1Char(formats[i].digit)) s.cardFormat = i;
    }
    const QString c9 = at(9);
    s.floors = c9 == QLatin1String("1") ? 0 : c9 == QLatin1String("3") ? 2 : c9 == QLatin1String("4") ? 3 : 1;
    return s;
}

QString encodeRuzividu(const AdvancedState& s, int model) {
    QString t = QStringLiteral("0000000000");
    auto put = [&](int k, int digit) { t[k - 1] = QChar(u'0' + digit); };
    // Hours index 1 (36 hours) is written as '2'; no reset leaves the '0'.
    if (s.reset == 1 && s.hours >= 0 && s.hours <= 2) put(1, s.hours + 1);
    if (s.expiry) put(2, 1);
    if (s.customMessage) put(3, 1);
    if (s.announce) put(4, 1);
    if (s.staffNumber) put(5, 1);
    if (s.keypadLocked) put(6, 1);
    if (s.segments >= 0 && s.segments <= 3) put(7, s.segments);
    const QList<CardFormat> formats = cardFormats(model);
    if (s.cardFormat >= 0 && s.cardFormat < formats.size()) t[7] = QLatin1Char(formats[s.cardFormat].digit);
    if (s.floors >= 0 && s.floors <= 3) put(9, s.floors + 1);
    return t;
}

} // namespace gm::site
