#pragma once
// Conversion between text and a legacy 8-bit code page (Big5, CP950 and the
// like) through iconv: Qt's own decoders know only the UTF encodings. The
// callers decide what a code page is and what to do with a character it
// lacks; this is only the conversion.
#include <QByteArray>
#include <QString>

namespace kva {

// Bytes in `codePage` to text. Bytes that form no character of the code page
// become U+FFFD, each counted in *bad. False when iconv does not know the
// code page (nothing is written to *out then).
bool decodeCodePage(const QByteArray& bytes, const QString& codePage, QString* out, int* bad = nullptr);

// Text to `codePage`. A character the code page lacks becomes `replacement`
// and is counted in *bad; the first such character is put in *firstBad.
// False when iconv does not know the code page.
bool encodeCodePage(const QString& text, const QString& codePage, QByteArray* out, int* bad = nullptr,
                    const QByteArray& replacement = QByteArray("?"), QString* firstBad = nullptr);

} // namespace kva
