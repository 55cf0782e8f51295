#include "common/codepage.h"

#include "platform/errorlog.h"
#include "platform/settings.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

namespace kva {
namespace {

// Runs iconv over the whole input. On a byte sequence the source code page
// does not know, writes `bad` (already in the target encoding) and skips one
// input unit of `skip` bytes.
bool convert(const QByteArray& in, const char* to, const char* from, const QByteArray& bad, int skip,
             QByteArray* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out->clear();
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    QByteArray buf(4096, Qt::Uninitialized);
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = size_t(buf.size());
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out->append(buf.constData(), buf.size() - int(dstLeft));
        if (r != size_t(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a cut sequence at the end): replace and go on.
        out->append(bad);
        const size_t step = std::min(srcLeft, size_t(skip));
        src += step;
        srcLeft -= step;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state.
    char* dst = buf.data();
    size_t dstLeft = size_t(buf.size());
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out->append(buf.constData(), buf.size() - int(dstLeft));
    iconv_close(cd);
    return true;
}

} // namespace

QString legacyCodePage() {
    const QString cp = GetSetting("DI-Roriz", "Startup", "CodePage", "BIG5").trimmed();
    return cp.isEmpty() ? QStringLiteral("BIG5") : cp;
}

QString decodeLegacy(const QByteArray& bytes) {
    return decodeLegacy(bytes, legacyCodePage());
}

QString decodeLegacy(const QByteArray& bytes, const QString& codePage) {
    QByteArray utf8;
    if (!convert(bytes, "UTF-8", codePage.toLatin1().constData(), QByteArray("\xEF\xBF\xBD"), 1, &utf8)) {
        logError("decodeLegacy", "unknown code page " + codePage + "; text read as Latin-1");
        return QString::fromLatin1(bytes);
    }
    return QString::fromUtf8(utf8);
}

QByteArray encodeLegacy(const QString& text) {
    return encodeLegacy(text, legacyCodePage());
}

QByteArray encodeLegacy(const QString& text, const QString& codePage) {
    // Work from UTF-32 so an unknown character is skipped whole.
    const QList<uint> ucs4 = text.toUcs4();
    QByteArray in(reinterpret_cast<const char*>(ucs4.constData()), int(ucs4.size() * sizeof(uint)));
    QByteArray out;
    const char* from = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-32LE" : "UTF-32BE";
    if (!convert(in, codePage.toLatin1().constData(), from, QByteArray("?"), 4, &out)) {
        logError("encodeLegacy", "unknown code page " + codePage + "; text written as Latin-1");
        return text.toLatin1();
    }
    return out;
}

QString decodeImported(const QByteArray& bytes) {
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(b.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(b);
    if (!utf8.hasError()) return text;
    return decodeLegacy(b);
}

} // namespace kva
