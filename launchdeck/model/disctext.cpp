/*
 * Converts between Unicode text and the CP950 bytes of the disc's files, and holds the checks and
 * messages shared by code that saves such text. Reading always yields some text, while writing
 * refuses whatever it cannot store exactly.
 */
#include "launchdeck/model/disctext.h"

#include "platform/codepage.h"
#include "platform/sitefile.h"
#include "platform/wholefile.h"

namespace kva::launchdeck {
namespace {
const QString kCodePage = QStringLiteral("CP950");
}

QString fromDiscText(const QByteArray& bytes) {
    QString text;
    // Latin-1 maps each byte to one character, so this fallback cannot fail: byte 0xA4 becomes
    // U+00A4.
    if (!decodeCodePage(bytes, kCodePage, &text)) return QString::fromLatin1(bytes);
    return text;
}

bool toDiscText(const QString& text, QByteArray* out, QString* badChar) {
    int bad = 0;
    QString first;
    // A false result means the conversion itself was unavailable; characters that do not fit are
    // counted in bad instead. Callers must not use *out after a false return.
    if (!encodeCodePage(text, kCodePage, out, &bad, QByteArray("?"), &first)) {
        // No CP950 in this iconv: only plain ASCII can be stored safely.
        for (QChar c : text)
            if (c.unicode() > 0x7F) {
                if (badChar) *badChar = c;
                return false;
            }
        *out = text.toLatin1();
        return true;
    }
    if (bad > 0) {
        if (badChar) *badChar = first;
        return false;
    }
    return true;
}

QString unstorableTextMessage(const QString& text, const QString& badChar) {
    return QStringLiteral("The text \"%1\" holds the character \"%2\", which the disc's code page (CP950) "
                          "cannot store. Nothing was saved.")
        .arg(text, badChar);
}

bool holdsLineBreak(const QString& text) {
    for (QChar c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029)) return true;
    return false;
}

QString lineBreakMessage(const QString& setting) {
    return QStringLiteral("\"%1\" holds a line break, which this one-line setting cannot keep. Nothing was saved.")
        .arg(setting);
}

bool writeWholeFile(const QString& path, const QByteArray& bytes) {
    return replaceFile(path, bytes);
}

} // namespace kva::launchdeck
