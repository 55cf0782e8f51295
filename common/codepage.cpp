/*
 * Conversions between QString and the site's legacy code page, each short overload filling in a
 * default until the longest calls the platform converter. An unknown code page never fails the
 * caller: it is logged and Latin-1 stands in.
 */
#include "common/codepage.h"

#include "platform/codepage.h"
#include "platform/errorlog.h"
#include "platform/settings.h"

#include <QStringDecoder>

namespace kva {

QString legacyCodePage() {
    const QString cp = GetSetting("DI-Roriz", "Startup", "CodePage", "BIG5").trimmed();
    // A setting of blanks only is empty once trimmed, so it needs the default here too.
    return cp.isEmpty() ? QStringLiteral("BIG5") : cp;
}

QString decodeLegacy(const QByteArray& bytes) {
    return decodeLegacy(bytes, legacyCodePage());
}

QString decodeLegacy(const QByteArray& bytes, const QString& codePage) {
    QString text;
    if (!decodeCodePage(bytes, codePage, &text)) {
        logError("decodeLegacy", "unknown code page " + codePage + "; text read as Latin-1");
        return QString::fromLatin1(bytes);
    }
    return text;
}

QByteArray encodeLegacy(const QString& text) {
    return encodeLegacy(text, legacyCodePage());
}

QByteArray encodeLegacy(const QString& text, const QString& codePage) {
    int lacking = 0;
    return encodeLegacy(text, codePage, &lacking);
}

QByteArray encodeLegacy(const QString& text, const QString& codePage, int* lacking) {
    QByteArray out;
    if (!encodeCodePage(text, codePage, &out, lacking)) {
        logError("encodeLegacy", "unknown code page " + codePage + "; text written as Latin-1");
        *lacking = 0;
        // Counted by code point, so a surrogate pair is one lacking character.
        for (const char32_t c : text.toUcs4())
            if (c > 0xFF) ++*lacking;
        return text.toLatin1();
    }
    return out;
}

QString decodeImported(const QByteArray& bytes) {
    QByteArray b = bytes;
    // With the mark there is no fallback, even for malformed UTF-8.
    if (b.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(b.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Must be a QString, not auto: decode converts lazily, and hasError means nothing before that.
    // Bytes A4 A4 fail here, since A4 cannot start a UTF-8 sequence, and go to decodeLegacy.
    const QString text = utf8.decode(b);
    if (!utf8.hasError()) return text;
    return decodeLegacy(b);
}

} // namespace kva
