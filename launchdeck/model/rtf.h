#pragma once
// A small RTF reader of our own, enough for the documents a disc menu shows
// (RTF objects, the agreement page, the tips and the wizard texts): groups,
// paragraphs and their alignment, bold, italic, underline, strike-out, font
// sizes, the colour and font tables, \'hh in the document's or the font's
// code page and \uN. Destinations it does not show (pictures, style sheets,
// document information, fields' instructions) are skipped. Damaged RTF
// still gives what text could be read; text that is not RTF shows plain.
#include <QByteArray>

class QTextDocument;

namespace kva::launchdeck {

bool isRtf(const QByteArray& bytes);
// Replaces the document's content.
void readRtf(const QByteArray& bytes, QTextDocument* document);
// A file into the document; false (the document emptied) when it cannot be read.
bool loadRtfFile(const QString& path, QTextDocument* document);

} // namespace kva::launchdeck
