/*
 * Turns a swipe's status code or letter into its display text and colour. GetStatusText is the way
 * in: it passes letters on to StatusWord and looks two-character codes up in kStatusTable, with
 * blue word 336 as the fallback. IsRedStatusText goes the other way, from a stored text back to
 * the red rows of the same table.
 */
#include "gatemind/records/statustext.h"

#include "gatemind/core/words.h"

namespace gm::Module1 {

namespace {

struct StatusRow {
    const char* code;
    int word;
    quint32 color;
};

// Codes are two nibble characters; ":" to ">" write 10 to 14.
const StatusRow kStatusTable[] = {
    {"78", 1698, kSwipeBlue}, {"79", 1720, kSwipeBlue}, {"81", 475, kSwipeRed},  {"82", 476, kSwipeRed},
    {"83", 477, kSwipeRed},   {"85", 478, kSwipeRed},   {"86", 479, kSwipeRed},  {"89", 479, kSwipeRed},
    {"91", 480, kSwipeRed},   {"88", 1555, kSwipeRed},  {"8:", 1721, kSwipeRed}, {"9:", 1722, kSwipeRed},
    {"9;", 1723, kSwipeRed},  {"9<", 1724, kSwipeRed},  {"9=", 1725, kSwipeRed}, {"9>", 1726, kSwipeRed},
};

} // namespace

bool IsRedStatusText(const QString& text) {
    if (text.isEmpty()) return false;
    for (const StatusRow& row : kStatusTable)
        if (row.color == kSwipeRed && words().matches(text, row.word)) return true;
    return false;
}

QString StatusWord(quint32& color, const QString& letter, const QString& code) {
    // Returns before color is assigned, so the blue GetStatusText set beforehand stands.
    if (letter == QLatin1String("K")) return GetWord(481);
    if (letter == QLatin1String("D") || letter == QLatin1String("B")) return GetWord(1225);
    color = kSwipeBlue;
    return GetWord(code == QLatin1String("9") ? 531 : 336);
}

QString GetStatusText(const QString& kind, const QString& status, const QString& findText, const QString& record,
                      quint32& color, bool statusIsLetter) {
    color = kSwipeDefault;
    if (statusIsLetter && kind != QLatin1String("E")) {
        // Neutral unless the letter's word says otherwise.
        color = kSwipeBlue;
        return StatusWord(color, findText, status);
    }
    // mid counts from 0: a kind "E" record starting "01E08:" gives code "8:", which is word 1721
    // in red. Kind "E" comes here even when statusIsLetter is set.
    const QString code = kind == QLatin1String("E") ? record.mid(4, 2) : status;
    for (const StatusRow& row : kStatusTable) {
        if (code == QLatin1String(row.code)) {
            color = row.color;
            return GetWord(row.word);
        }
    }
    color = kSwipeBlue;
    return GetWord(336);
}

} // namespace gm::Module1
