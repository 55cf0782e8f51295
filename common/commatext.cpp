#include "common/commatext.h"

#include "common/codepage.h"
#include "platform/codepage.h"

#include <QStringDecoder>
#include <algorithm>

namespace kva {

CommaLine readCommaLine(const QByteArray& bytes, bool ended, QString* text) {
    text->clear();
    if (!ended && !bytes.isEmpty() && !bytes.endsWith(',')) return CommaLine::Cut;
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray b = marked ? bytes.mid(3) : bytes;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(b);
    if (!utf8.hasError()) {
        *text = decoded;
        return CommaLine::Text;
    }
    // The mark said UTF-8 and the bytes are not.
    if (marked) return CommaLine::Unreadable;
    int bad = 0;
    if (!decodeCodePage(b, legacyCodePage(), &decoded, &bad)) decoded = decodeLegacy(b);
    if (bad > 0) return CommaLine::Unreadable;
    *text = decoded;
    return CommaLine::Text;
}

bool holdsControl(const QString& field) {
    return std::any_of(field.cbegin(), field.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool beginsQuoted(const QString& field) { return field.startsWith(u'"'); }

qsizetype firstQuotedField(const QStringList& fields) {
    const auto at = std::find_if(fields.cbegin(), fields.cend(), beginsQuoted);
    return at == fields.cend() ? -1 : qsizetype(at - fields.cbegin());
}

} // namespace kva
