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

QString shownValue(QString text) {
    return text.replace(u'\r', QLatin1String("<CR>"))
        .replace(u'\n', QLatin1String("<LF>"))
        .replace(QChar(0), QLatin1String("<NUL>"));
}

namespace {

enum class Quoted { Closed, Malformed, Unclosed };

// Reads a value in quotes from `from`, just after its opening quote: its
// text up to the quote that closes it (followed by the separator or the
// text's end), each doubled quote made one. *next: the index after that
// quote. Malformed: a quote inside is followed by anything else.
Quoted readQuoted(const QString& text, qsizetype from, QString* content, qsizetype* next, QChar separator = u',') {
    content->clear();
    for (qsizetype j = from;;) {
        const qsizetype k = text.indexOf(u'"', j);
        if (k < 0) return Quoted::Unclosed;
        if (k + 1 < text.size() && text.at(k + 1) == u'"') {
            content->append(QStringView(text).mid(j, k - j)).append(u'"');
            j = k + 2;
            continue;
        }
        if (k + 1 < text.size() && text.at(k + 1) != separator) return Quoted::Malformed;
        content->append(QStringView(text).mid(j, k - j));
        *next = k + 1;
        return Quoted::Closed;
    }
}

bool isControl(QChar c) { return c.category() == QChar::Other_Control; }

} // namespace

CommaSplit splitCommaText(const QString& text, Unclosed unclosed, QChar separator) {
    CommaSplit out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (;;) {
        CommaField field;
        qsizetype end = -1;  // where the field ends: its comma, or n
        if (i < n && text.at(i) == u'"') {
            qsizetype next = 0;
            const Quoted q = readQuoted(text, i + 1, &field.text, &next, separator);
            if (q == Quoted::Unclosed && unclosed == Unclosed::Open) {
                out.open = true;
                return out;
            }
            if (q == Quoted::Closed) {
                field.quoted = true;
                end = next;
            }
        }
        if (end < 0) {
            end = text.indexOf(separator, i);
            if (end < 0) end = n;
            field.text = text.mid(i, end - i);
        }
        out.fields << field;
        if (end >= n) return out;
        i = end + 1;  // past the separator; after a final one an empty field follows
    }
}

QString commaField(const QString& value) {
    bool quote = value == QLatin1String(" ") || std::any_of(value.cbegin(), value.cend(), [](QChar c) {
                     return c == u',' || (isControl(c) && c != u'\t');
                 });
    // A value beginning with a quote stays as it is only when it reads back
    // so: a quote inside it is followed by something that shows it is no
    // quoting (`"Ace" Lee`).
    if (!quote && value.startsWith(u'"')) {
        QString content;
        qsizetype next = 0;
        quote = readQuoted(value, 1, &content, &next) != Quoted::Malformed;
    }
    if (!quote) return value;
    return u'"' + QString(value).replace(u'"', QLatin1String("\"\"")) + u'"';
}

bool holdsNoText(const CommaField& field) {
    if (field.quoted) return field.text.contains(QChar(0));
    return std::any_of(field.text.cbegin(), field.text.cend(), [](QChar c) { return isControl(c) && c != u'\t'; });
}

} // namespace kva
