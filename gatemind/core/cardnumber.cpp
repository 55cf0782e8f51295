/*
 * Decides whether a text can serve as a card number and, if not, words the reason. Both public
 * refusals share one chain of checks and differ only in whether zeros alone pass.
 */
#include "gatemind/core/cardnumber.h"

#include <algorithm>

namespace gm {

namespace {

// The card as a refusal shows it: what cannot be printed as "?", long ones cut.
QString shownCard(const QString& card) {
    QString s = card.left(24);
    for (QChar& c : s)
        if (!c.isPrint()) c = u'?';
    return s + (card.size() > 24 ? QStringLiteral("...") : QString());
}

QString refusal(const QString& card, bool zerosAreACard) {
    if (card.isEmpty()) return QStringLiteral("no card number");
    if (!IsCardNumber(card)) return QStringLiteral("card number \"%1\" is not digits").arg(shownCard(card));
    if (card.size() > kMaxCardDigits)
        return QStringLiteral("card number \"%1\" has more than %2 digits").arg(shownCard(card)).arg(kMaxCardDigits);
    // Only 1 to 12 digits get this far, so the card is shown uncut: "0000" is refused for a person
    // but passes for a record.
    if (!zerosAreACard && std::all_of(card.begin(), card.end(), [](QChar c) { return c == u'0'; }))
        return QStringLiteral("card number \"%1\" is no card (zeros only)").arg(card);
    return QString();
}

} // namespace

bool IsCardNumber(const QString& card) {
    // all_of holds for an empty text, hence the separate test.
    return !card.isEmpty() && std::all_of(card.begin(), card.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString PersonCardRefusal(const QString& card) { return refusal(card, false); }

QString RecordCardRefusal(const QString& card) { return refusal(card, true); }

} // namespace gm
