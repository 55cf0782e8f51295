#pragma once
// The status text and colour of a swipe record: what the swipe list, the
// live panel and Access.Status show for it. Pure lookups over the word
// table; the texts follow the user's language, so an accepted swipe always
// compares equal to word 336 as GetWord returns it now.
#include <QString>

namespace gm {

// Colours of a swipe as the observer takes them (0xRRGGBB).
inline constexpr quint32 kSwipeRed = 0xFF0000;   // a refusal or an alarm
inline constexpr quint32 kSwipeBlue = 0x0000FF;  // an accepted or neutral event
inline constexpr quint32 kSwipeDefault = 0x000000;

namespace Module1 {

// The text of a two-character status code ("81" Password Error ...; any
// code outside the table Legal Access) and its colour. For kind "E" the
// code is taken from positions 5 and 6 of the record instead. When
// statusIsLetter, the code is the record's status letter of the short
// layouts and StatusWord names it (findText carries the letter).
QString GetStatusText(const QString& kind, const QString& status, const QString& findText, const QString& record,
                      quint32& color, bool statusIsLetter = false);

// Whether a stored status text is one the status table shows in red (a
// refusal or an alarm), in any language the word table holds.
bool IsRedStatusText(const QString& text);

// The word of a status letter: "K" word 481, "D" or "B" word 1225, else
// code "9" word 531 (blue) and anything else word 336 (blue). color is
// left as it was for "K", "D" and "B".
QString StatusWord(quint32& color, const QString& letter, const QString& code);

} // namespace Module1
} // namespace gm
