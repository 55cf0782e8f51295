#pragma once
// Card numbers as the site keeps them (Employee.ID, Encode.ID, Access.ID):
// the one check every way a card comes in goes through (the employee
// editor, the older-database conversion, the table import, the swipe
// decoder).
#include <QString>

namespace gm {

// A card number is digits only, at most this long (the width of the upload
// lists' card column).
inline constexpr int kMaxCardDigits = 12;

// Only the digits 0 to 9 (not another script's digits, no sign, no blank),
// at least one. What a decoded swipe must carry to be stored.
bool IsCardNumber(const QString& card);

// Why card is no number a person can be given, "" when it is one: it is
// empty, holds anything but the digits 0 to 9, has more than
// kMaxCardDigits of them, or is nothing but zeros (the empty card field of
// the controllers' lists, which no reader sends).
QString PersonCardRefusal(const QString& card);
inline bool IsPersonCard(const QString& card) { return PersonCardRefusal(card).isEmpty(); }

// Why card is no number a stored swipe can carry, "" when it is one: as for
// a person, except that zeros are a card (the decoder stores such records).
QString RecordCardRefusal(const QString& card);

} // namespace gm
