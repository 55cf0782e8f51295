#include "platform/codepage.h"

#include <QList>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace kva {
namespace {

// Runs iconv over the whole input. On a sequence the source code page does
// not know, writes `bad` (already in the target encoding), skips one input
// unit of `skip` bytes and notes the offset of that unit.
bool convert(const QByteArray& in, const char* to, const char* from, const QByteArray& bad, int skip,
             QByteArray* out, QList<qsizetype>* badOffsets) {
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
        out->append(buf.constData(), buf.size() - qsizetype(dstLeft));
        if (r != size_t(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a cut sequence at the end): replace and go on.
        if (badOffsets) badOffsets->append(src - in.constData());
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
    out->append(buf.constData(), buf.size() - qsizetype(dstLeft));
    iconv_close(cd);
    return true;
}

} // namespace

bool decodeCodePage(const QByteArray& bytes, const QString& codePage, QString* out, int* bad) {
    QByteArray utf8;
    QList<qsizetype> offsets;
    if (!convert(bytes, "UTF-8", codePage.toLatin1().constData(), QByteArray("\xEF\xBF\xBD"), 1, &utf8, &offsets))
        return false;
    if (bad) *bad = int(offsets.size());
    *out = QString::fromUtf8(utf8);
    return true;
}

bool encodeCodePage(const QString& text, const QString& codePage, QByteArray* out, int* bad,
                    const QByteArray& replacement, QString* firstBad) {
    // Work from UTF-32 so an unknown character is skipped whole.
    const QList<uint> ucs4 = text.toUcs4();
    const QByteArray in(reinterpret_cast<const char*>(ucs4.constData()), qsizetype(ucs4.size() * sizeof(uint)));
    const char* from = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-32LE" : "UTF-32BE";
    QList<qsizetype> offsets;
    if (!convert(in, codePage.toLatin1().constData(), from, replacement, 4, out, &offsets)) return false;
    if (bad) *bad = int(offsets.size());
    if (firstBad && !offsets.isEmpty()) {
        const uint c = ucs4.value(offsets.first() / 4);
        *firstBad = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
    }
    return true;
}

} // namespace kva
