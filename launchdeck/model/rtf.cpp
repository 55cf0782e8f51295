/*
 * Turns RTF bytes into the text and formatting of a QTextDocument; bytes without the RTF signature
 * go in as plain text. A single pass walks the input with a stack of group states: an opening
 * brace copies the top state, control words change it, a closing brace drops it. Body bytes are
 * gathered and decoded together, and must be flushed before their format or code page changes.
 * Font and colour numbers are looked up the moment they are read, so the tables have to come
 * before the text that uses them.
 */
#include "launchdeck/model/rtf.h"

#include "launchdeck/model/disctext.h"
#include "platform/codepage.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

namespace kva::launchdeck {
namespace {

// A menu's documents are small; a larger file is shown cut, not held whole.
constexpr qint64 kMaxDocument = 16 * 1024 * 1024;
// Groups nested deeper than this share their parent's state, so the state
// stack stays small whatever a document sends.
constexpr size_t kMaxDepth = 256;

enum class Dest { Text, Skip, FontTable, ColorTable };

// What is in force inside one group. Because '{' copies it and '}' drops the copy, bold set within
// a group ends with that group even without a \b0.
struct GroupState {
    Dest dest = Dest::Text;
    QTextCharFormat format;
    Qt::Alignment alignment = Qt::AlignLeft;
    int codePage = 0; // 0: the document's
    int uc = 1;
    bool starred = false; // the group began with \*
};

struct FontEntry {
    QByteArray name;
    int codePage = 0;
};

// Maps the number of \fcharset to a Windows code page, such as 204 to 1251. An unlisted charset
// gives 0, which leaves the document's own code page in force.
int codePageOfCharset(int charset) {
    switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

// Falls back to Latin-1 when no code page is given or the decoding fails. Latin-1 has a character
// for each byte value, so the text may look wrong but is not lost.
QString decodeIn(const QByteArray& bytes, int codePage) {
    if (bytes.isEmpty()) return QString();
    QString text;
    if (codePage > 0 && decodeCodePage(bytes, QStringLiteral("CP%1").arg(codePage), &text)) return text;
    return QString::fromLatin1(bytes);
}

// Groups whose content is not body text. They need listing because an unknown word is ignored and
// its group read on as text: without "pict" here, a picture's hex digits would appear in the
// document.
const QSet<QByteArray>& skippedDestinations() {
    static const QSet<QByteArray> set = {
        "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf", "footer", "footerl",
        "footerr", "footerf", "fldinst", "themedata", "colorschememapping", "latentstyles", "datastore",
        "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator", "mmathPr", "bkmkstart", "bkmkend",
        "footnote", "annotation", "filetbl", "revtbl", "pn", "pntext", "nonshppict", "shp", "userprops"};
    return set;
}

// Keeps a reference to the input, so the byte array must outlive the reader. The position is not
// rewound, so one object serves one run.
class Reader {
public:
    Reader(const QByteArray& in, QTextDocument* doc) : in_(in), doc_(doc), cursor_(doc) {}

    void run() {
        doc_->clear();
        cursor_ = QTextCursor(doc_);
        // This base state lies beneath the outermost group and is not popped, so st() stays valid
        // even when a document has more closing braces than opening ones.
        stack_.push_back(GroupState{});
        // The outermost "{\rtf1": the loop below reads it as an ordinary group.
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == '{') {
                flush();
                ++pos_;
                // With the base state counted, 255 nested groups get a state of their own. The
                // next one only raises extraDepth_, and endGroup() counts that back down before it
                // pops again, which keeps the braces paired.
                if (stack_.size() >= kMaxDepth) {
                    ++extraDepth_;
                    continue;
                }
                stack_.push_back(stack_.back());
                stack_.back().starred = false;
            } else if (c == '}') {
                flush();
                ++pos_;
                endGroup();
            } else if (c == '\\') {
                controlWord();
            } else if (c == '\r' || c == '\n') {
                // Raw line breaks are mere layout. They do not flush, so a two-byte character
                // whose halves stand on different lines still decodes whole.
                ++pos_;
            } else {
                ++pos_;
                character(quint8(c));
            }
        }
        flush();
        setBlockAlignment();
    }

private:
    GroupState& st() { return stack_.back(); }

    int codePage() {
        if (st().codePage > 0) return st().codePage;
        return docCodePage_;
    }

    void endGroup() {
        if (extraDepth_ > 0) {
            --extraDepth_;
            return;
        }
        const Dest ended = st().dest;
        // An entry that was not ended by a semicolon is stored when its group closes. After a
        // semicolon fontNumber_ is already -1, so nothing is stored twice.
        if (ended == Dest::FontTable && fontNumber_ >= 0) closeFont();
        if (stack_.size() > 1) stack_.pop_back();
    }

    void closeFont() {
        QByteArray name = pendingFontName_.trimmed();
        if (name.endsWith(';')) name.chop(1);
        fonts_[fontNumber_] = FontEntry{name, fontCodePage_};
        pendingFontName_.clear();
        fontNumber_ = -1;
        fontCodePage_ = 0;
    }

    // Takes one plain or \'xx byte to wherever the group's destination sends it. The skip count is
    // checked first, so a fallback written as \'3f counts as one character, just like a bare '?'.
    void character(quint8 c) {
        if (skipCount_ > 0) {
            --skipCount_;
            return;
        }
        switch (st().dest) {
        case Dest::Skip: return;
        case Dest::FontTable:
            if (c == ';') {
                if (fontNumber_ >= 0) closeFont();
            } else {
                pendingFontName_.append(char(c));
            }
            return;
        case Dest::ColorTable:
            if (c == ';') {
                // A semicolon with no colour words before it stores an invalid QColor, meaning the
                // default colour. "\colortbl;\red255\green0\blue0;" thus gives an invalid entry 0
                // and red as entry 1, and \cf1 selects red.
                colors_.push_back(colorSet_ ? QColor(red_, green_, blue_) : QColor());
                red_ = green_ = blue_ = 0;
                colorSet_ = false;
            }
            return;
        case Dest::Text:
            // Bytes wait here rather than being decoded singly, because a character may take two:
            // under code page 932, \'93\'fa is one letter.
            pendingBytes_.append(char(c));
            pendingCodePage_ = codePage();
            return;
        }
    }

    // Must run while the old state is still on top: appendText() uses the current format and drops
    // the text if the destination is no longer Text.
    void flush() {
        if (pendingBytes_.isEmpty()) return;
        appendText(decodeIn(pendingBytes_, pendingCodePage_));
        pendingBytes_.clear();
    }

    void appendText(const QString& text) {
        if (text.isEmpty() || st().dest != Dest::Text) return;
        cursor_.insertText(text, st().format);
    }

    // Called as a paragraph ends, so the alignment in force at \par decides for the whole
    // paragraph, not the one at its start.
    void setBlockAlignment() {
        QTextBlockFormat f = cursor_.blockFormat();
        f.setAlignment(st().alignment);
        cursor_.setBlockFormat(f);
    }

    void paragraph() {
        flush();
        if (st().dest != Dest::Text) return;
        setBlockAlignment();
        cursor_.insertBlock();
    }

    void controlWord() {
        ++pos_; // the backslash
        if (pos_ >= in_.size()) return;
        const char c = in_[pos_];
        if (!isalpha(quint8(c))) {
            ++pos_;
            controlSymbol(c);
            return;
        }
        const qsizetype start = pos_;
        while (pos_ < in_.size() && isalpha(quint8(in_[pos_])) && pos_ - start < 32) ++pos_;
        const QByteArray word = in_.mid(start, pos_ - start);
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        if (pos_ < in_.size() && in_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        int digits = 0;
        while (pos_ < in_.size() && isdigit(quint8(in_[pos_]))) {
            // Digits past the tenth are consumed but not added, so the value cannot overflow 64
            // bits. The clamp below then fits it to an int: 9999999999 becomes 2147483647.
            if (digits < 10) param = param * 10 + (in_[pos_] - '0');
            ++digits;
            ++pos_;
            hasParam = true;
        }
        if (negative) param = -param;
        param = std::clamp<qint64>(param, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        // Just one space is swallowed; a second one is text.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_; // the delimiter belongs to the word
        apply(word, hasParam, int(param));
    }

    void controlSymbol(char c) {
        switch (c) {
        case '\'': {
            if (pos_ + 2 > in_.size()) {
                pos_ = in_.size();
                return;
            }
            bool ok = false;
            // Two characters that are not hex digits are consumed without producing anything.
            const int v = in_.mid(pos_, 2).toInt(&ok, 16);
            pos_ += 2;
            if (ok) character(quint8(v));
            return;
        }
        case '*':
            st().starred = true;
            // An ignorable destination we do not know is skipped whole.
            if (st().dest == Dest::Text) st().dest = Dest::Skip;
            return;
        case '~': literal(QChar(0xA0)); return;
        case '_': literal(QLatin1Char('-')); return;
        case '-': return;
        // A backslash at the end of a line acts as \par. With CR LF the CR makes the paragraph and
        // run() passes over the LF, so there is only one.
        case '\r':
        case '\n': paragraph(); return;
        case '\\':
        case '{':
        case '}': character(quint8(c)); return;
        default: return;
        }
    }

    // Inserts a character that is already Unicode. The waiting bytes are flushed first to keep the
    // order, and it uses up one fallback place as a byte would.
    void literal(QChar ch) {
        if (skipCount_ > 0) {
            --skipCount_;
            return;
        }
        flush();
        appendText(QString(ch));
    }

    void apply(const QByteArray& w, bool hasParam, int p) {
        GroupState& s = st();
        if (skippedDestinations().contains(w)) {
            flush();
            s.dest = Dest::Skip;
            return;
        }
        if (w == "fonttbl") {
            flush();
            s.dest = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            flush();
            s.dest = Dest::ColorTable;
            colors_.clear();
            return;
        }
        // Handled before the test for a skipped group, since binary data may sit inside a picture,
        // where a stray brace byte would otherwise upset the group stack.
        if (w == "bin") {
            // Binary data of the given length: skipped, within the bytes left.
            flush();
            pos_ += std::clamp<qsizetype>(p, 0, in_.size() - pos_);
            return;
        }
        if (s.dest == Dest::FontTable) {
            if (w == "f") {
                if (fontNumber_ >= 0) closeFont();
                fontNumber_ = p;
            } else if (w == "fcharset") {
                // \cpg wins over \fcharset in either order: it overwrites the value, while the
                // charset only fills in an empty one.
                if (fontCodePage_ == 0) fontCodePage_ = codePageOfCharset(p);
            } else if (w == "cpg") {
                fontCodePage_ = p;
            }
            return;
        }
        if (s.dest == Dest::ColorTable) {
            if (w == "red") red_ = qBound(0, p, 255), colorSet_ = true;
            else if (w == "green") green_ = qBound(0, p, 255), colorSet_ = true;
            else if (w == "blue") blue_ = qBound(0, p, 255), colorSet_ = true;
            return;
        }
        if (s.dest == Dest::Skip) return;
        if (w == "u") {
            flush();
            // The parameter is a signed 16-bit number, so code units above 32767 arrive negative:
            // -3913 + 65536 = 61623, or U+F0B7.
            const int code = p < 0 ? p + 65536 : p;
            if (code > 0 && code < 65536) appendText(QString(QChar(char16_t(code))));
            // The fallback characters that follow stand for the same letter.
            skipCount_ = s.uc;
            return;
        }
        if (w == "uc") {
            s.uc = qBound(0, p, 8);
            return;
        }
        // The words below change the format or code page or insert text, so the characters read
        // before them must go in first, under the old state.
        flush();
        if (w == "ansicpg") docCodePage_ = p;
        else if (w == "par" || w == "sect") paragraph();
        else if (w == "line") appendText(QString(QChar::LineSeparator));
        else if (w == "tab") appendText(QStringLiteral("\t"));
        else if (w == "emdash") appendText(QString(QChar(0x2014)));
        else if (w == "endash") appendText(QString(QChar(0x2013)));
        else if (w == "bullet") appendText(QString(QChar(0x2022)));
        else if (w == "lquote") appendText(QString(QChar(0x2018)));
        else if (w == "rquote") appendText(QString(QChar(0x2019)));
        else if (w == "ldblquote") appendText(QString(QChar(0x201C)));
        else if (w == "rdblquote") appendText(QString(QChar(0x201D)));
        else if (w == "pard") s.alignment = Qt::AlignLeft;
        else if (w == "ql") s.alignment = Qt::AlignLeft;
        else if (w == "qr") s.alignment = Qt::AlignRight;
        else if (w == "qc") s.alignment = Qt::AlignHCenter;
        else if (w == "qj") s.alignment = Qt::AlignJustify;
        else if (w == "plain") {
            s.format = QTextCharFormat();
            s.codePage = 0;
        } else if (w == "b") s.format.setFontWeight(hasParam && p == 0 ? QFont::Normal : QFont::Bold);
        else if (w == "i") s.format.setFontItalic(!(hasParam && p == 0));
        else if (w == "ul") s.format.setFontUnderline(!(hasParam && p == 0));
        else if (w == "ulnone") s.format.setFontUnderline(false);
        else if (w == "strike") s.format.setFontStrikeOut(!(hasParam && p == 0));
        else if (w == "fs" && p > 0) s.format.setFontPointSize(qBound(1, p, 3276) / 2.0);
        else if (w == "cf") {
            if (p > 0 && p < int(colors_.size()) && colors_[p].isValid())
                s.format.setForeground(colors_[p]);
            else
                s.format.clearForeground();
        } else if (w == "f") {
            // A number missing from the font table leaves both font and code page unchanged.
            auto it = fonts_.constFind(p);
            if (it != fonts_.constEnd()) {
                if (!it->name.isEmpty())
                    s.format.setFontFamilies({decodeIn(it->name, it->codePage ? it->codePage : docCodePage_)});
                s.codePage = it->codePage;
            }
        }
    }

    const QByteArray& in_;
    QTextDocument* doc_;
    QTextCursor cursor_;
    qsizetype pos_ = 0;
    std::vector<GroupState> stack_;
    qsizetype extraDepth_ = 0;
    QByteArray pendingBytes_;
    int pendingCodePage_ = 0;
    int docCodePage_ = 1252;
    int skipCount_ = 0;
    QHash<int, FontEntry> fonts_;
    // -1 while no font entry is open.
    int fontNumber_ = -1;
    int fontCodePage_ = 0;
    QByteArray pendingFontName_;
    std::vector<QColor> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;
};

QString plainText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder does its work on conversion to QString, so hasError() means something only after
    // this line. Text that is not valid UTF-8 is read as disc text instead.
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return fromDiscText(bytes);
}

} // namespace

// The signature must stand at the very first byte; even a leading space makes the file plain text.
bool isRtf(const QByteArray& bytes) {
    return bytes.startsWith("{\\rtf");
}

void readRtf(const QByteArray& bytes, QTextDocument* document) {
    if (!isRtf(bytes)) {
        document->setPlainText(plainText(bytes));
        return;
    }
    Reader(bytes, document).run();
}

bool loadRtfFile(const QString& path, QTextDocument* document) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Clears the document so that a failed load does not leave the previous text showing.
        document->clear();
        return false;
    }
    readRtf(f.read(kMaxDocument), document);
    return true;
}

} // namespace kva::launchdeck
