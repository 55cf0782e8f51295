#pragma once
// The site's legacy code page (a setting, default Big5): what older files and
// the controllers' name displays use. Conversion goes through iconv, since
// Qt's own decoders know only the UTF encodings.
#include <QByteArray>
#include <QString>

namespace kva {

// The code page name from DI-Roriz\Startup\CodePage, default "BIG5".
QString legacyCodePage();

// Bytes in the legacy code page to text. Bytes that do not form a character
// of the code page become U+FFFD; an unknown code page is logged and the bytes
// are read as Latin-1 so nothing is lost silently.
QString decodeLegacy(const QByteArray& bytes);
QString decodeLegacy(const QByteArray& bytes, const QString& codePage);

// Text to the legacy code page; a character the code page lacks becomes "?".
QByteArray encodeLegacy(const QString& text);
QByteArray encodeLegacy(const QString& text, const QString& codePage);
// The same, counting in *lacking the characters the code page lacks (each
// written as "?").
QByteArray encodeLegacy(const QString& text, const QString& codePage, int* lacking);

// A file an operator supplies: UTF-8 (with or without its byte-order mark)
// when the bytes are valid UTF-8, the legacy code page otherwise.
QString decodeImported(const QByteArray& bytes);

} // namespace kva
