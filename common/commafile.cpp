#include "common/commafile.h"

#include <QByteArray>
#include <deque>
#include <map>

namespace kva {

namespace {

// A cut row's lines held to name each; the rest are refused and counted.
constexpr int kRunHeld = 64;
// A value in quotes over lines is looked ahead through this many lines at
// the most (and maxRowBytes) to tell whether it reads two ways.
constexpr int kValueLinesLooked = 1024;
// A run of CRs is looked through this far for the LF that makes it one line end.
constexpr qsizetype kCrLookahead = 64 * 1024;

// ---------------------------------------------------------------- lines

// A line of the file as bytes: its text up to the limit, and its end.
struct RawLine {
    qint64 number = 0;
    QByteArray bytes;     // without its end; empty when tooLong
    QByteArray end;       // "\n" with the CRs before it, one "\r", or "" (the file's last line)
    bool tooLong = false;
    // A line too long to hold, as far as reading it by its bytes tells.
    qint64 commas = 0;
    bool hasQuote = false;
    bool commaLast = false;
    qint64 size = 0;      // its bytes, held or not
    bool endsWithComma() const { return tooLong ? commaLast : bytes.endsWith(','); }
    qint64 commaCount() const { return tooLong ? commas : bytes.count(','); }
    bool blank() const { return !tooLong && bytes.isEmpty(); }
};

// Splits what a file holds into lines. A line ends at LF, the CRs just
// before it part of its end (one as an export writes it, more as a transfer
// that turned each LF into CR LF again leaves it), or at a CR that no LF
// follows. A byte-order mark before the file's first line is no part of it.
class LineSplitter {
public:
    LineSplitter(ImportFile& file, const ImportFile::Wait& wait, qint64 maxLine)
        : file_(file), wait_(wait), maxLine_(maxLine) {}
    enum Status { Reading, End, Stopped, Failed };
    // The next line; false at the file's end (or a stop or a failure).
    bool next(RawLine* line) {
        *line = RawLine();
        if (first_) {
            first_ = false;
            if (!fill(3) && status_ != End) return false;
            if (QByteArrayView(buf_).sliced(at_).startsWith("\xEF\xBB\xBF")) at_ += 3;
        }
        line->number = number_ + 1;
        for (;;) {
            // The line's bytes up to the first CR or LF in what is held.
            qsizetype i = at_;
            const qsizetype n = buf_.size();
            while (i < n && buf_[i] != '\n' && buf_[i] != '\r') ++i;
            take(line, at_, i);
            at_ = i;
            if (i < n) break;
            if (!more()) {
                if (status_ != End) return false;
                if (line->size == 0) return false;  // nothing after the last line end
                ++number_;
                return true;
            }
        }
        // A line end: LF, or CRs up to an LF, or a CR alone.
        if (buf_[at_] == '\n') {
            line->end = "\n";
            ++at_;
        } else if (loneCrs_ > 0) {
            // A CR of a run already known to end in no LF.
            line->end = "\r";
            ++at_;
            --loneCrs_;
        } else {
            qsizetype crs = 0;
            for (;;) {
                while (at_ + crs < buf_.size() && buf_[at_ + crs] == '\r' && crs < kCrLookahead) ++crs;
                if (at_ + crs < buf_.size() || crs >= kCrLookahead || !more()) break;
            }
            if (status_ == Stopped || status_ == Failed) return false;
            if (at_ + crs < buf_.size() && buf_[at_ + crs] == '\n') {
                line->end = buf_.mid(at_, crs + 1);
                at_ += crs + 1;
            } else {
                // Each CR of the run ends a line of its own.
                line->end = "\r";
                ++at_;
                loneCrs_ = crs - 1;
            }
        }
        ++number_;
        return true;
    }
    Status status() const { return status_; }
    const QString& error() const { return error_; }

private:
    void take(RawLine* line, qsizetype from, qsizetype to) {
        const qsizetype count = to - from;
        if (count <= 0) return;
        const QByteArrayView part = QByteArrayView(buf_).sliced(from, count);
        line->size += count;
        if (!line->tooLong && line->bytes.size() + count > maxLine_) {
            line->tooLong = true;
            line->commas = line->bytes.count(',');
            line->hasQuote = line->bytes.contains('"');
            line->bytes.clear();
        }
        if (line->tooLong) {
            line->commas += part.count(',');
            line->hasQuote = line->hasQuote || part.contains('"');
            line->commaLast = part.endsWith(',');
        } else {
            line->bytes.append(part);
        }
    }
    // At least `want` bytes held after at_, as far as the file has them.
    bool fill(qsizetype want) {
        while (buf_.size() - at_ < want)
            if (!more()) return false;
        return true;
    }
    bool more() {
        if (status_ != Reading) return false;
        if (at_ > 0) {
            buf_.remove(0, at_);
            at_ = 0;
        }
        char chunk[65536];
        qint64 got = 0;
        switch (file_.read(chunk, sizeof chunk, &got, wait_, &error_)) {
        case ImportFile::Read::Data: buf_.append(chunk, got); return true;
        case ImportFile::Read::End: status_ = End; return false;
        case ImportFile::Read::Stopped: status_ = Stopped; return false;
        case ImportFile::Read::Failed: status_ = Failed; return false;
        }
        return false;
    }

    ImportFile& file_;
    ImportFile::Wait wait_;
    qint64 maxLine_;
    QByteArray buf_;
    qsizetype at_ = 0;
    qint64 number_ = 0;
    qsizetype loneCrs_ = 0;  // CRs ahead that end lines of their own
    bool first_ = true;
    Status status_ = Reading;
    QString error_;
};

// ---------------------------------------------------------------- reading in quotes

bool controlByte(char c) { return (uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7F; }

// Whether a value read from quotes needed them (by its bytes: a comma, a
// quote, a line break or another control character but a tab, one blank).
bool neededQuotes(QByteArrayView content) {
    if (content == " ") return true;
    for (const char c : content)
        if (c == ',' || c == '"' || controlByte(c)) return true;
    return false;
}

// A row read in quotes, line by line: where it stands between lines.
struct QuotedState {
    bool open = false;       // inside a value in quotes at the line's end
    qint64 openLine = 0;     // the line its opening quote stands on
    bool openNeeds = false;  // what the open value held so far needs its quotes
    bool openComma = false;  // the open value begins with a comma
};

// What one line read in quotes gives.
struct QuotedLine {
    qint64 commas = 0;          // outside quotes
    bool finalComma = false;    // the row's text ends in a comma outside quotes (at the row's end)
    bool closedQuoted = false;  // a value in quotes closed on it
    bool neededQuotes = false;  // one that needed them (a value over lines does)
    bool malformed = false;     // a value over lines closed by other text than a comma or the line's end
    // A value closed on it that begins and ends with a comma: read bare, its
    // quotes are fields by themselves, as an older export's ditto marks are.
    bool dittoLike = false;
    qint64 others = 0;          // the other character asked for, outside quotes
};

// Reads one line in quotes from the state it starts in, as splitCommaText
// reads a row's text: a field beginning with a quote is a value in quotes up
// to the quote closing it (a line end inside it is its own); one closed on
// its own line by other text is read as it stands, up to the next comma.
// sep: the character between fields (`commas` then counts those); other: a
// character `others` counts outside quotes.
QuotedLine readQuotedLine(QByteArrayView line, QuotedState& st, char sep = ',', char other = 0) {
    QuotedLine out;
    const qsizetype n = line.size();
    qsizetype i = 0;
    // The quote closing the value that begins (or goes on) at `from`: its
    // place, or -1 when the line ends inside the value.
    auto closing = [&](qsizetype from) -> qsizetype {
        for (qsizetype j = from;;) {
            const qsizetype k = line.indexOf('"', j);
            if (k < 0) return -1;
            if (k + 1 < n && line[k + 1] == '"') {
                j = k + 2;
                continue;
            }
            return k;
        }
    };
    bool afterComma = false;  // the field at i follows a comma
    if (st.open) {
        const qsizetype k = closing(0);
        if (k < 0) return out;  // the value goes on in the next line
        if (k + 1 < n && line[k + 1] != sep) {
            out.malformed = true;
            return out;
        }
        st.open = false;
        out.closedQuoted = out.neededQuotes = true;
        // The closing quote alone as a field: at the line's start, or after a comma.
        out.dittoLike = st.openComma && (k == 0 || line[k - 1] == sep);
        if (k + 1 >= n) return out;
        ++out.commas;
        i = k + 2;
        afterComma = true;
    }
    for (;;) {
        if (i < n && line[i] == '"') {
            const qsizetype k = closing(i + 1);
            if (k < 0) {
                st.open = true;
                st.openNeeds = true;
                st.openComma = i + 1 < n && line[i + 1] == sep;
                return out;
            }
            if (k + 1 >= n || line[k + 1] == sep) {
                out.closedQuoted = true;
                const QByteArrayView content = line.sliced(i + 1, k - i - 1);
                out.neededQuotes = out.neededQuotes || neededQuotes(content);
                out.dittoLike =
                    out.dittoLike || (content.size() >= 2 && content.startsWith(sep) && content.endsWith(sep));
                if (k + 1 >= n) return out;
                ++out.commas;
                i = k + 2;
                afterComma = true;
                continue;
            }
            // Closed by other text on its own line: as it stands, up to the next comma.
        }
        const qsizetype e = line.indexOf(sep, i);
        if (other) out.others += line.sliced(i, (e < 0 ? n : e) - i).count(other);
        if (e < 0) {
            out.finalComma = afterComma && i >= n;
            return out;
        }
        ++out.commas;
        i = e + 1;
        afterComma = true;
    }
}

// The first field of a line, read alone, that stands in quotes closed on it
// (split as splitCommaText with Unclosed::AsIs), -1 when none does.
qsizetype firstClosedQuoted(const QList<CommaField>& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].quoted) return i;
    return -1;
}

// The fields of a line split at every comma, and whether it ends in one.
QList<CommaField> bareFields(const QString& text, bool* finalComma) {
    QList<CommaField> out;
    for (const QString& part : text.split(u',')) out << CommaField{part, false};
    *finalComma = out.size() > 1 && out.last().text.isEmpty();
    if (*finalComma) out.removeLast();
    return out;
}

QString lineWhy(qint64 line, const QString& why) { return QStringLiteral("line %1: %2").arg(line).arg(why); }

// A row's bytes counted for another separator than the comma: read in quotes
// at it, the separators between fields and the commas outside its values;
// read in quotes at commas, the commas between fields and that character
// outside values.
struct SeparatorCount {
    qint64 seps = 0, commas = 0;                  // read at the separator
    qint64 commasOutside = 0, sepsOutside = 0;    // read at commas
    void add(QByteArrayView bytes, char sep, QuotedState& st, QuotedState& atCommas) {
        // Neither character between quotes, nor the separator at all: its
        // commas alone, read either way.
        if (!st.open && !atCommas.open && !bytes.contains(sep) && !bytes.contains('"')) {
            const qint64 c = bytes.count(',');
            commas += c;
            commasOutside += c;
            return;
        }
        const QuotedLine q = readQuotedLine(bytes, st, sep, ',');
        seps += q.commas;
        commas += q.others;
        const QuotedLine c = readQuotedLine(bytes, atCommas, ',', sep);
        commasOutside += c.commas;
        sepsOutside += c.others;
    }
    // The row's fields stand between the separator, not commas, read either way.
    bool favours() const { return seps > commas && sepsOutside > commasOutside; }
};

using Refuted = std::function<bool(const QList<CommaField>&)>;

// A split's fields without the empty one after a final separator.
QList<CommaField> splitFields(const CommaSplit& split) {
    QList<CommaField> f = split.fields;
    if (split.endsWithComma()) f.removeLast();
    return f;
}

// Which character a row's fields stand in the table's columns at, as the
// table tells: 1 the separator (read at commas, a column the import reads
// holds what it never holds, and read at the separator none does), -1 the
// comma (the other way round), 0 when the table tells neither (it is not
// told, both readings hold such a value or neither does, or the row holds
// no separator between fields).
int tableSays(QByteArrayView bytes, char sep, const Refuted& refuted) {
    if (!refuted || !bytes.contains(sep)) return 0;
    QString text;
    if (readCommaLine(bytes.toByteArray(), true, &text) != CommaLine::Text) return 0;
    const CommaSplit atSep = splitCommaText(text, Unclosed::AsIs, QChar::fromLatin1(sep));
    if (atSep.fields.size() < 2) return 0;
    const bool sepRefuted = refuted(splitFields(atSep));
    const bool commaRefuted = refuted(splitFields(splitCommaText(text, Unclosed::AsIs)));
    if (sepRefuted == commaRefuted) return 0;
    return commaRefuted ? 1 : -1;
}


} // namespace

// ---------------------------------------------------------------- the reader

struct CommaFileReader::Impl {
    ImportFile& file;
    ImportFile::Wait wait;
    CommaFileLimits limits;
    std::unique_ptr<LineSplitter> lines;
    CommaForm form = CommaForm::Neither;
    QString quotedStops, bareStops;
    QString separatorWhy;  // a file whose rows are split at another character than the comma
    char otherSeparator = 0;
    Status status = Reading;
    QString error;

    // What the first reading found.
    qint64 lastLine = 0;        // the file's last line
    bool lastLineEnded = true;  // whether it has its line end
    qint64 rowWidth = -1;       // in quotes: the commas of the rows that end in one (-1: none does)
    // In quotes: the commas of the widest row but a last one without its
    // line end (-1: no such row), and its fields.
    qint64 widestCommas = -1;
    int widestFields = 0;
    int bareWidth = 0;          // bare: the fields of the file's rows
    // Most of its lines end in their comma, as an export writes them: read in
    // quotes, a row without it, shorter than the rows with it, is a row a line
    // break inside a value cut (lists pasted one after another, some of whose
    // rows end in a blank last cell's comma, are no export's).
    bool exportForm = false;
    qint64 lastCommaRow = 0;  // in quotes: the first line of the last row that ends in a comma

    // The second reading: lines read ahead of the piece at hand.
    std::deque<RawLine> ahead;
    bool ended = false;
    // Read bare, a file that fits in quotes too: where the reading in quotes
    // stands at the line at hand, and the lines of a value in quotes over
    // lines still to be refused as reading two ways.
    bool quotedFits = false;
    QuotedState inQuotes;
    qint64 twoWaysUpTo = 0, valueLine = 0;
    qsizetype valueField = -1;
    // The row handed out before the one at hand (any piece but a blank line):
    // whether there was one, and, read in quotes, its commas, whether it
    // ended in one and its fields (-1: not known, as for a line too long).
    struct Before {
        bool any = false;
        qint64 commas = -1;
        bool finalComma = false;
        qsizetype fields = -1;
    } before;

    Impl(ImportFile& f, const ImportFile::Wait& w, const CommaFileLimits& l) : file(f), wait(w), limits(l) {}

    void newSplitter() { lines = std::make_unique<LineSplitter>(file, wait, limits.maxRowBytes); }
    bool stopOrFail() {
        if (lines->status() == LineSplitter::Stopped) status = Stopped;
        else if (lines->status() == LineSplitter::Failed) {
            status = Failed;
            error = lines->error();
        }
        return status != Reading;
    }

    bool scan(const std::function<void(qint64)>& progress);
    const RawLine* peek(size_t k) {
        while (ahead.size() <= k) {
            if (ended) return nullptr;
            RawLine l;
            if (!lines->next(&l)) {
                ended = true;
                stopOrFail();
                return nullptr;
            }
            ahead.push_back(std::move(l));
        }
        return &ahead[k];
    }
    RawLine takeLine() {
        RawLine l = std::move(ahead.front());
        ahead.pop_front();
        if (form == CommaForm::Bare && quotedFits && !l.tooLong) readQuotedLine(l.bytes, inQuotes);
        return l;
    }
    qint64 valueOverLines(const RawLine& first, qsizetype* field);
    bool shortRowGoesOn(qsizetype fields);
    CommaPiece nextQuoted();
    CommaPiece quotedPiece(Before* shape);
    bool rowOfAList(qint64 commas);
    CommaPiece nextBare();
    CommaPiece barePiece();
    CommaPiece bareRun();
};

bool CommaFileReader::Impl::scan(const std::function<void(qint64)>& progress) {
    const int columns = limits.columns;
    // ---- read in quotes
    QuotedState st;
    bool quotedFails = false;
    auto quotedStop = [&](qint64 line, const QString& why) {
        if (quotedFails) return;
        quotedFails = true;
        quotedStops = lineWhy(line, why);
    };
    qint64 quotedAnomalies = 0;
    // The row at hand.
    qint64 rowFirst = 0, rowLines = 0, rowBytes = 0, rowCommas = 0;
    bool rowFinalComma = false;
    // Whether each of its lines read bare ends in a comma with as many
    // commas as the first (an older file's lines that quotes pair up).
    qint64 rowLineCommas = -1;
    bool rowUniform = true;
    bool rowDitto = false;  // a value of it reads bare as ditto marks pairing up
    // The widths of the rows that end in a comma, and of those that do not.
    qint64 commaRowLine = 0;
    qint64 widestOpen = -1, widestOpenLine = 0;
    // The rows without a comma after their last field since the last that
    // ended in one: the first's line and fields, and their fields joined.
    qint64 quotedRunLine = 0, quotedRunFirstFields = 0, quotedRunFields = 0;
    // The commas of the last row that ended in one (-1: none yet), and the
    // rows since that end in one short of it: the row before them, their
    // commas added up, the first one's line (shortBase 0: none).
    qint64 lastCommaCommas = -1, shortBase = 0, shortSum = 0, shortLine = 0;
    qint64 runLastCommas = 0;  // the commas of the last row without a final comma
    // The last row that ended in a comma with other commas than the one that
    // ended in a comma before it (0: none), its commas and that one's.
    qint64 oddRow = 0, oddCommas = 0, oddBefore = 0;
    std::map<qint64, qint64> takenRows;  // lines of rows made of whole bare rows, by their commas
    auto rowEnds = [&](bool lastRow) {
        const qint64 fields = rowCommas + 1 - (rowFinalComma ? 1 : 0);
        // A row too long to hold is refused read either way.
        if (rowBytes <= limits.maxRowBytes && fields > columns) quotedAnomalies += rowLines;
        if (rowDitto) quotedAnomalies += rowLines;
        else if (rowLines > 1 && rowUniform && rowLineCommas <= columns) takenRows[rowLineCommas] += rowLines;
        // The file's last line without its line end may be where it was cut.
        if (lastRow) return;
        if (rowFinalComma) {
            lastCommaRow = rowFirst;
            if (rowWidth < 0) {
                rowWidth = rowCommas;
                commaRowLine = rowFirst;
            }
            // Rows that end in a comma, each short of the one that ends in a
            // comma before them, whose commas together make its commas
            // exactly: an older export's row that line breaks at the start
            // of values cut, each piece ending in the comma before its break.
            // A row of another width by itself is a row (lists of several
            // widths pasted one after another).
            if (shortBase > 0) {
                shortSum += rowCommas;
                if (shortSum == shortBase)
                    quotedStop(shortLine, QStringLiteral("the rows of lines %1-%2 end in a comma short of the "
                                                         "%3 fields of the row before them, and joined make "
                                                         "exactly %3 (a row cut by line breaks?)")
                                              .arg(shortLine)
                                              .arg(rowFirst)
                                              .arg(shortBase));
                else if (shortSum > shortBase) shortBase = 0;
            } else if (lastCommaCommas >= 0 && rowCommas < lastCommaCommas) {
                shortBase = lastCommaCommas;
                shortSum = rowCommas;
                shortLine = rowFirst;
            }
            // Rows without that comma right before it, each shorter than it,
            // joined no wider than the row that ends in a comma before them,
            // where the two that end in one have widths of their own: the row
            // of an earlier export a line break inside a value cut, whose
            // rest (a value's comma in it) reads as a row of another width.
            // (A list pasted after others has rows of its own width.)
            if (quotedRunFields > 0 && lastCommaCommas >= 0 && rowCommas != lastCommaCommas &&
                quotedRunFields <= lastCommaCommas && runLastCommas < rowCommas)
                quotedStop(quotedRunLine, QStringLiteral("this row of %1 fields has no comma after its last, and "
                                                         "the row of line %2 after it ends in one after %3 fields, "
                                                         "the one before it after %4 (a row cut by a line break?)")
                                              .arg(quotedRunFirstFields)
                                              .arg(rowFirst)
                                              .arg(rowCommas)
                                              .arg(lastCommaCommas));
            // A row that ends in a comma with another width than the rows
            // that end in one before and after it, which have one width: a
            // value in quotes that took commas of the row into it (an older
            // export's quote that no spreadsheet wrote), or a comma inside a
            // value of an older export's row. Rows of another width one after
            // another are a list of that width (pasted after another).
            if (oddRow > 0 && rowCommas == oddBefore && rowCommas != oddCommas)
                quotedStop(oddRow, QStringLiteral("this row ends in a comma after %1 fields, the rows that end in "
                                                  "one before and after it after %2 (line %3): a row of another "
                                                  "width between rows of one")
                                       .arg(oddCommas)
                                       .arg(oddBefore)
                                       .arg(rowFirst));
            oddRow = 0;
            if (lastCommaCommas >= 0 && rowCommas != lastCommaCommas) {
                oddRow = rowFirst;
                oddCommas = rowCommas;
                oddBefore = lastCommaCommas;
            }
            lastCommaCommas = rowCommas;
            // Rows without that comma right before it, joined to it, making
            // no more fields than the table has: the row of an earlier export
            // a line break inside a value cut, read in quotes as a short row
            // and another.
            if (quotedRunFields > 0 && quotedRunFields + rowCommas - 1 <= columns)
                quotedStop(quotedRunLine, QStringLiteral("this row of %1 fields has no comma after its last, and the "
                                                       "row of line %2 after it ends in one: joined, they make a row "
                                                       "of %3 fields, no more than the table has (a row cut by a "
                                                       "line break?)")
                                            .arg(quotedRunFirstFields)
                                            .arg(rowFirst)
                                            .arg(quotedRunFields + rowCommas - 1));
            quotedRunFields = 0;
        } else {
            shortBase = 0;
            // Joined as a row a line break cut would be: each row's first
            // field the last one's rest.
            runLastCommas = rowCommas;
            if (quotedRunFields == 0) {
                quotedRunLine = rowFirst;
                quotedRunFirstFields = rowCommas + 1;
                quotedRunFields = rowCommas + 1;
            } else {
                quotedRunFields += rowCommas;
            }
            if (rowCommas > widestOpen) {
                widestOpen = rowCommas;
                widestOpenLine = rowFirst;
            }
        }
    };

    // ---- read bare
    bool bareFails = false;
    qint64 openRunLine = 0;       // the first line of a run no comma has ended yet
    bool afterCommaLess = false;  // the line before (not blank) had no comma at its end
    qint64 runLines = 0, runEnds = 0;
    std::map<qint64, qint64> widths, twoWayWidths;  // the lines of whole bare rows by their fields
    qint64 lastNonBlank = 0;
    qint64 commaLines = 0, commalessLines = 0;  // the lines that end in a comma, and the others

    // ---- fields between another character than the comma: a spreadsheet's
    // save with semicolons where the comma is the decimal sign
    // ("E1;300001;Chen;Ops;12,50"), or with tabs or "|". Read at its commas,
    // such a file cuts values in two and takes their halves for other fields
    // (a card "50" of an hours cell "12,50"). Each row, read in quotes at
    // that character, votes for it when it holds more of it between fields
    // than commas outside its values, and for the comma when it holds as
    // many commas or more; a row of one field (a title, a row a spreadsheet
    // stopped padding) votes for neither. The file is the other character's
    // when more of its rows vote for it than for the comma: one odd row does
    // not turn the decision.
    // Read at commas in quotes too, the character must stand outside values
    // more often than the comma does (a tab inside a value in quotes is the
    // value's).
    struct Vote {
        char sep;
        QuotedState st, atCommas;
        SeparatorCount row;  // of the row at hand
        QByteArray bytes;    // the row at hand, for the table to tell (while held)
        bool held = true;
        qint64 rowsFor = 0, rowsAgainst = 0;
    };
    Vote votes[] = {{';', {}, {}, {}, {}, true}, {'\t', {}, {}, {}, {}, true}, {'|', {}, {}, {}, {}, true}};
    auto voteRowEnds = [this](Vote& v) {
        const int table = v.held ? tableSays(v.bytes, v.sep, limits.refuted) : 0;
        if (table > 0 || (table == 0 && v.row.favours())) ++v.rowsFor;
        else if (table < 0 || v.row.commasOutside > 0) ++v.rowsAgainst;
        v.row = SeparatorCount();
        v.bytes.clear();
        v.held = true;
    };

    RawLine line;
    newSplitter();
    while (lines->next(&line)) {
        lastLine = line.number;
        lastLineEnded = !line.end.isEmpty();
        if (progress) progress(file.pos());
        if (wait.stop && line.number % 256 == 0 && wait.stop()) {
            status = Stopped;
            return false;
        }
        for (Vote& v : votes) {
            if (!v.st.open && line.blank()) continue;
            if (line.tooLong) {
                // Refused whichever way it is read: no vote.
                v.st = v.atCommas = QuotedState();
                v.row = SeparatorCount();
                v.bytes.clear();
                v.held = true;
                continue;
            }
            if (v.held && limits.refuted && v.bytes.size() + line.bytes.size() + 1 <= limits.maxRowBytes) {
                if (v.st.open) v.bytes += '\n';
                v.bytes += line.bytes;
            } else {
                v.held = false;
                v.bytes.clear();
            }
            v.row.add(line.bytes, v.sep, v.st, v.atCommas);
            if (!v.st.open) voteRowEnds(v);
        }
        // In quotes.
        if (!quotedFails) {
            if (st.open) {
                ++rowLines;
                rowBytes += line.size + line.end.size();
                if (line.tooLong) {
                    quotedStop(line.number, QStringLiteral("a line longer than %1 bytes inside the value in quotes "
                                                           "begun on line %2")
                                                .arg(limits.maxRowBytes)
                                                .arg(st.openLine));
                } else {
                    const QuotedLine q = readQuotedLine(line.bytes, st);
                    if (q.malformed)
                        quotedStop(line.number, QStringLiteral("the value in quotes begun on line %1 closes here "
                                                               "with other text than a comma after it")
                                                    .arg(st.openLine));
                    rowCommas += q.commas;
                    rowFinalComma = q.finalComma;
                    rowDitto = rowDitto || q.dittoLike;
                    const bool uniform = line.endsWithComma() && line.commaCount() == rowLineCommas;
                    rowUniform = rowUniform && uniform;
                    if (!st.open && !quotedFails) rowEnds(line.end.isEmpty());
                }
            } else if (!line.blank()) {
                rowFirst = line.number;
                rowLines = 1;
                rowBytes = line.size;
                rowLineCommas = line.endsWithComma() ? line.commaCount() : -2;
                rowUniform = line.endsWithComma();
                rowDitto = false;
                if (line.tooLong) {
                    // Refused read either way; read in quotes only when it holds none.
                    if (line.hasQuote)
                        quotedStop(line.number, QStringLiteral("a line longer than %1 bytes holding a double quote")
                                                    .arg(limits.maxRowBytes));
                    rowCommas = line.commas;
                    rowFinalComma = line.commaLast;
                    if (!quotedFails) rowEnds(line.end.isEmpty());
                } else {
                    const QuotedLine q = readQuotedLine(line.bytes, st);
                    rowCommas = q.commas;
                    rowFinalComma = q.finalComma;
                    rowDitto = q.dittoLike;
                    if (st.open) st.openLine = line.number;
                    else rowEnds(line.end.isEmpty());
                }
            }
        }
        // Bare.
        if (line.blank()) continue;
        lastNonBlank = line.number;
        ++(line.endsWithComma() ? commaLines : commalessLines);
        const bool lastUnended = line.end.isEmpty();
        if (!line.endsWithComma()) {
            if (!afterCommaLess) openRunLine = line.number;
            afterCommaLess = true;
            if (!lastUnended && !line.tooLong) ++runLines;
            continue;
        }
        if (afterCommaLess) {
            afterCommaLess = false;
            openRunLine = 0;
            ++runEnds;
            continue;
        }
        if (lastUnended || line.tooLong) continue;  // refused either way
        const qint64 fields = line.commaCount();
        const qint64 key = fields <= columns ? fields : columns + 1;
        ++widths[key];
        // A line holding a value in quotes that needs them, closed on it.
        QuotedState alone;
        const QuotedLine q = readQuotedLine(line.bytes, alone);
        if (q.neededQuotes && q.closedQuoted) ++twoWayWidths[key];
    }
    if (stopOrFail()) return false;
    const Vote* other = nullptr;
    for (Vote& v : votes) {
        if (v.st.open) voteRowEnds(v);  // the file ends inside a value in quotes
        if (v.rowsFor > v.rowsAgainst && (!other || v.rowsFor > other->rowsFor)) other = &v;
    }
    if (other) {
        form = CommaForm::Neither;
        otherSeparator = other->sep;
        const QString name = other->sep == ';'    ? QStringLiteral("semicolons")
                             : other->sep == '\t' ? QStringLiteral("tabs")
                                                  : QStringLiteral("\"|\"");
        separatorWhy = QStringLiteral("the rows of the file have their fields separated by %1, not commas (%2 of "
                                      "its rows, %3 with commas between fields; as a spreadsheet saves a list as "
                                      "text where the comma is the decimal sign, or with another separator): read "
                                      "at its commas, a value holding one (\"12,50\") would be cut in two and its "
                                      "halves taken for other fields, a card or a date of them that the list does "
                                      "not hold; save the list with commas between its fields")
                           .arg(name)
                           .arg(other->rowsFor)
                           .arg(other->rowsAgainst);
        return true;
    }

    // In quotes: a value left open is the file cut inside it only on its last line.
    if (!quotedFails && st.open) {
        if (st.openLine != lastLine)
            quotedStop(st.openLine, QStringLiteral("a value in quotes begins here that no quote closes"));
        else rowEnds(true);
    }
    // A file most of whose lines end in their comma is an export's.
    exportForm = commaLines > commalessLines;
    if (!quotedFails && rowWidth >= 0 && widestOpen > rowWidth)
        quotedStop(widestOpenLine, QStringLiteral("this row has %1 fields, more than the %2 of the rows that end in "
                                                  "a comma (line %3)")
                                       .arg(widestOpen + 1)
                                       .arg(rowWidth)
                                       .arg(commaRowLine));
    // Bare: a line without its comma must be one a later line ends, or the
    // last (or one of the last, when the file was cut inside their row).
    if (afterCommaLess && openRunLine != lastNonBlank && lastLineEnded) {
        bareFails = true;
        bareStops = lineWhy(openRunLine, QStringLiteral("no comma ends this line, nor any line after it (rows of "
                                                        "an earlier export each end in one)"));
    }
    // The file's rows have the width most of its lines have.
    qint64 most = -1, total = 0;
    bareWidth = columns;
    for (const auto& [fields, count] : widths) {
        total += count;
        if (fields <= columns && count >= most) {
            most = count;
            bareWidth = int(fields);
        }
    }
    // A file of one line without its end that ends in no comma: read bare,
    // a row a line break cut; in quotes, a row as it stands.
    const bool loneCommaless = commaLines + commalessLines == 1 && commalessLines == 1 && !lastLineEnded;
    const qint64 bareAnomalies = runLines + runEnds + (total - std::max<qint64>(0, most)) +
                                 twoWayWidths[bareWidth] + (loneCommaless ? 1 : 0);
    const auto taken = takenRows.find(bareWidth);
    quotedAnomalies += taken == takenRows.end() ? 0 : taken->second;

    quotedFits = !quotedFails;
    widestCommas = std::max(rowWidth, widestOpen);
    widestFields = int(std::max(rowWidth, widestOpen + 1));
    if (!quotedFails && !bareFails)
        form = quotedAnomalies < bareAnomalies ? CommaForm::Quoted : CommaForm::Bare;
    else if (!quotedFails) form = CommaForm::Quoted;
    else if (!bareFails) form = CommaForm::Bare;
    else form = CommaForm::Neither;
    return true;
}

// ---------------------------------------------------------------- pieces

namespace {

CommaPiece piece(CommaPiece::Kind kind, qint64 first, qint64 last) {
    CommaPiece p;
    p.kind = kind;
    p.line = first;
    p.lastLine = last;
    return p;
}

// A line's text, or why it has none.
CommaLine textOf(const RawLine& l, QString* text) { return readCommaLine(l.bytes, !l.end.isEmpty(), text); }

} // namespace

CommaPiece CommaFileReader::Impl::nextQuoted() {
    Before shape;
    CommaPiece p = quotedPiece(&shape);
    if (p.kind != CommaPiece::Blank && p.kind != CommaPiece::End) {
        before = shape;
        before.any = true;
    }
    return p;
}

// Whether the row after the one at hand, read in quotes, ends without a
// comma with `commas` commas too, as the row at hand does: two rows of one
// list (a row on one line is looked at; one over lines tells nothing).
bool CommaFileReader::Impl::rowOfAList(qint64 commas) {
    for (size_t k = 0; k < size_t(kValueLinesLooked); ++k) {
        const RawLine* l = peek(k);
        if (!l || l->tooLong) return false;
        if (l->blank()) continue;
        QuotedState st;
        const QuotedLine q = readQuotedLine(l->bytes, st);
        return !st.open && !q.finalComma && q.commas == commas;
    }
    return false;
}

CommaPiece CommaFileReader::Impl::quotedPiece(Before* shape) {
    const RawLine* first = peek(0);
    if (!first) return {};
    if (first->blank()) {
        const qint64 n = first->number;
        takeLine();
        return piece(CommaPiece::Blank, n, n);
    }
    if (first->tooLong) {
        const qint64 n = first->number;
        takeLine();
        return piece(CommaPiece::TooLong, n, n);
    }
    // The row's lines, up to the quote that closes its last value.
    QuotedState st;
    QByteArray bytes;
    bool held = true;
    qint64 firstLine = first->number, lastLineOfRow = firstLine, commas = 0;
    bool ended = true, finalComma = false;
    for (;;) {
        const RawLine* l = peek(0);
        if (!l) break;  // the file ends inside a value in quotes
        RawLine line = takeLine();
        lastLineOfRow = line.number;
        if (line.tooLong) {
            held = false;  // refused below; read in quotes, it holds no quote
        } else {
            const QuotedLine q = readQuotedLine(line.bytes, st);
            commas += q.commas;
            finalComma = q.finalComma;
            if (held && bytes.size() + line.bytes.size() + line.end.size() <= limits.maxRowBytes) {
                bytes += line.bytes;
                if (st.open) bytes += line.end;
            } else {
                held = false;
                bytes.clear();
            }
        }
        ended = !line.end.isEmpty();
        if (!st.open) break;
        if (line.tooLong) break;
    }
    if (!held) return piece(CommaPiece::TooLong, firstLine, lastLineOfRow);
    if (st.open) return piece(CommaPiece::FileCut, firstLine, lastLineOfRow);
    QString text;
    const bool readable = readCommaLine(bytes, true, &text) == CommaLine::Text;
    const CommaSplit split = splitCommaText(readable ? text : QString());
    const QList<CommaField> fields = splitFields(split);
    shape->commas = commas;
    shape->finalComma = finalComma;
    shape->fields = readable ? fields.size() : -1;
    // The file's last line, without its line end: with fewer commas than
    // another row of the file, the file was cut inside the row (a writer
    // that stopped mid-row), and its last field is no more what the row said
    // than the ones it lacks; where the file's other lines end, it may have
    // been cut inside its last field all the same ("104,Store,2,1" of
    // "104,Store,2,13"), which nothing in it tells. Whole by the file's own
    // form is a row that ends in a comma as the row before it does, with as
    // many commas, and one whose last value closes in quotes, with as many
    // fields as the row before it. A file of one row is read as it stands.
    const bool wholeByForm =
        readable && before.any &&
        ((finalComma && before.finalComma && commas == before.commas) ||
         (!finalComma && !split.fields.isEmpty() && split.fields.last().quoted && fields.size() == before.fields));
    if (!ended && before.any && !wholeByForm) {
        CommaPiece p = piece(CommaPiece::FileCut, firstLine, lastLineOfRow);
        p.width = widestFields;
        p.finalComma = finalComma;
        p.mayBeCut = commas >= widestCommas;
        if (readable) p.fields = fields;
        return p;
    }
    if (!readable) return piece(CommaPiece::Unreadable, firstLine, lastLineOfRow);
    if (const char sep = commaRowSeparator(bytes, limits.refuted)) {
        CommaPiece p = piece(CommaPiece::OtherSeparator, firstLine, lastLineOfRow);
        p.separator = sep;
        p.fields = split.fields;
        return p;
    }
    // An export's row that ends before its width without its comma, a row
    // with it after it: a line break inside a value cut it, its rest lost or
    // on lines that read as rows of their own; the rows around it are read as
    // they stand. (A spreadsheet that stops padding its rows never starts
    // again: rows without the comma after the last with it are rows.) A row
    // next to it without its comma and with as many fields makes both rows
    // of a list pasted into the file.
    if (exportForm && !finalComma && commas + 1 < rowWidth && lastLineOfRow < lastCommaRow &&
        !(before.any && !before.finalComma && before.commas == commas) && !rowOfAList(commas)) {
        CommaPiece p = piece(CommaPiece::CutRow, firstLine, lastLineOfRow);
        p.width = int(rowWidth);
        for (qint64 n = firstLine; n <= lastLineOfRow; ++n) {
            CommaLineRead r;
            r.number = n;
            if (n == firstLine) r.fields = split.fields;
            p.lines << r;
        }
        return p;
    }
    CommaPiece p = piece(CommaPiece::Row, firstLine, lastLineOfRow);
    p.fields = fields;
    p.finalComma = split.endsWithComma();
    return p;
}

// Read bare, the last line of a value in quotes begun on the line at hand
// (a whole row as it stands) when the reading in quotes takes it and the
// lines after it into one row each line of which is a whole row as it stands
// too, as many fields as the first and each ending in its comma: a
// spreadsheet's value over lines, or an older file's rows whose values began
// and ended with a double quote, which cannot be told. 0 when there is none,
// or the value's quotes are ditto marks (a double quote alone as a field)
// pairing up: those lines are an older file's rows. *field: the field the
// value begins in.
qint64 CommaFileReader::Impl::valueOverLines(const RawLine& first, qsizetype* field) {
    if (!quotedFits || inQuotes.open) return 0;
    QuotedState st = inQuotes;
    QuotedLine q = readQuotedLine(first.bytes, st);
    if (!st.open) return 0;
    *field = q.commas;  // the commas before the quote left open
    bool ditto = q.dittoLike;
    qint64 bytes = first.size;
    for (size_t k = 1; k < size_t(kValueLinesLooked); ++k) {
        const RawLine* l = peek(k);
        if (!l || l->tooLong || !l->endsWithComma() || l->commaCount() != first.commaCount()) return 0;
        bytes += l->size;
        if (bytes > limits.maxRowBytes) return 0;
        q = readQuotedLine(l->bytes, st);
        ditto = ditto || q.dittoLike;
        if (!st.open) return ditto ? 0 : l->number;
    }
    return 0;
}

// Read bare, whether a line of `fields` fields that ends in its comma, fewer
// than the file's rows, is a row's start whose rest the lines after it hold:
// counted as bareRun counts them, they end at a comma with the file's width
// exactly. Lines past what is looked ahead through are taken as its rest, as
// they always were: which it is cannot be told then.
bool CommaFileReader::Impl::shortRowGoesOn(qsizetype fields) {
    qint64 joined = fields, bytes = 0;
    bool afterComma = true;
    for (size_t k = 1; k < size_t(kValueLinesLooked); ++k) {
        const RawLine* l = peek(k);
        if (!l) return false;  // the file's last row
        if (l->blank()) continue;
        bytes += l->size;
        if (bytes > limits.maxRowBytes) return true;
        const bool comma = l->endsWithComma();
        const qint64 f = l->commaCount() + 1 - (comma ? 1 : 0);
        joined += afterComma ? f : f - 1;
        afterComma = comma;
        if (comma && joined >= bareWidth) return joined == bareWidth;
    }
    return true;
}

CommaPiece CommaFileReader::Impl::nextBare() {
    CommaPiece p = barePiece();
    if (p.kind != CommaPiece::Blank && p.kind != CommaPiece::End) before.any = true;
    return p;
}

CommaPiece CommaFileReader::Impl::barePiece() {
    const RawLine* first = peek(0);
    if (!first) return {};
    const qint64 n = first->number;
    // A line of a value in quotes over lines: refused on its own.
    if (n <= twoWaysUpTo) {
        QString text;
        const bool readable = textOf(*first, &text) == CommaLine::Text;
        takeLine();
        CommaPiece p = piece(readable ? CommaPiece::TwoWays : CommaPiece::Unreadable, n, n);
        bool finalComma = false;
        if (readable) p.fields = bareFields(text, &finalComma);
        p.quotedField = valueField;
        p.valueLine = valueLine;
        p.valueLastLine = twoWaysUpTo;
        return p;
    }
    if (first->blank()) {
        takeLine();
        return piece(CommaPiece::Blank, n, n);
    }
    if (first->tooLong) {
        takeLine();
        return piece(CommaPiece::TooLong, n, n);
    }
    // The file's last line without the line end its other lines have; a
    // file of one row is read as it stands.
    const bool lastUnended = first->end.isEmpty() && before.any;
    QString text;
    switch (readCommaLine(first->bytes, !lastUnended, &text)) {
    case CommaLine::Cut: takeLine(); return piece(CommaPiece::FileCut, n, n);
    case CommaLine::Unreadable: takeLine(); return piece(CommaPiece::Unreadable, n, n);
    case CommaLine::Text: break;
    }
    bool finalComma = false;
    const QList<CommaField> fields = bareFields(text, &finalComma);
    // Such a last line may have been cut, inside its last field too, or
    // after a comma before the row's last field; one that ends in the comma
    // after as many fields as the file's rows is whole.
    if (lastUnended && !(finalComma && fields.size() == bareWidth)) {
        takeLine();
        CommaPiece p = piece(CommaPiece::FileCut, n, n);
        p.fields = fields;
        p.finalComma = finalComma;
        p.width = bareWidth;
        p.mayBeCut = fields.size() >= bareWidth;
        return p;
    }
    // A line whose fields stand between another character (a save with
    // semicolons, tabs or "|" among the file's comma rows).
    if (const char sep = commaRowSeparator(first->bytes, limits.refuted)) {
        takeLine();
        CommaPiece p = piece(CommaPiece::OtherSeparator, n, n);
        p.separator = sep;
        p.fields = fields;
        return p;
    }
    if (!finalComma) return bareRun();
    if (fields.size() < bareWidth) {
        // A row with fewer fields than the file's rows, ended by its comma,
        // is one (a spreadsheet that stops padding its rows, a line with no
        // dates): only where the lines after it bring it to the file's width
        // exactly is it a row a line break at the start of a value cut.
        if (shortRowGoesOn(fields.size())) return bareRun();
    }
    if (fields.size() == bareWidth) {
        qsizetype field = -1;
        if (const qint64 last = valueOverLines(*first, &field); last > 0) {
            twoWaysUpTo = last;
            valueLine = n;
            valueField = field;
            return barePiece();
        }
    }
    takeLine();
    const CommaSplit alone = splitCommaText(text, Unclosed::AsIs);
    if (const qsizetype q = firstClosedQuoted(alone.fields); q >= 0) {
        CommaPiece p = piece(CommaPiece::TwoWays, n, n);
        p.fields = alone.fields;
        p.quotedField = q;
        return p;
    }
    CommaPiece p = piece(fields.size() > bareWidth ? CommaPiece::Wider : CommaPiece::Row, n, n);
    p.fields = fields;
    p.finalComma = true;
    p.width = bareWidth;
    return p;
}

// A row that begins on a line with fewer fields than the file's rows, or
// without the comma after its last. An earlier export ended every row in the
// comma after its last field, so such a line is a row a line break inside a
// value cut: its rest runs over the lines after it (blank ones among them,
// the value's own) up to the one that ends in a comma and brings it to the
// file's width or past it (a value held a comma too), whatever they hold,
// but for a whole row of the file's width that would make it wider than the
// table: the row ends before it. Counted by their commas alone, as a line no
// code page reads is part of it as well.
CommaPiece CommaFileReader::Impl::bareRun() {
    CommaPiece p;
    p.kind = CommaPiece::CutRow;
    p.width = bareWidth;
    auto done = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            RawLine l = takeLine();
            if (i == 0) p.line = l.number;
            p.lastLine = l.number;
            if (p.lines.size() >= kRunHeld) {
                ++p.linesNotHeld;
                continue;
            }
            CommaLineRead r;
            r.number = l.number;
            r.blank = l.blank();
            QString text;
            r.readable = !l.tooLong && textOf(l, &text) != CommaLine::Unreadable;
            if (r.readable && !r.blank) r.fields = bareFields(text, &r.finalComma);
            p.lines << r;
        }
        return p;
    };
    qint64 joined = 0;
    bool afterComma = true;  // the next line's first field is a field of its own
    qint64 bytes = 0;
    size_t taken = 0;  // the lines up to the last one not blank
    for (size_t k = 0;; ++k) {
        const RawLine* l = peek(k);
        if (!l) return done(k);  // the file ends inside the row
        // Lines beyond those held are taken as they come.
        if (k >= size_t(kRunHeld) || bytes > limits.maxRowBytes) {
            done(k);
            for (;;) {
                const RawLine* r = peek(0);
                if (!r) return p;
                const bool last = !r->blank() && r->endsWithComma();
                p.lastLine = takeLine().number;
                ++p.linesNotHeld;
                if (last) return p;
            }
        }
        if (l->blank()) continue;
        bytes += l->size;
        const bool comma = l->endsWithComma();
        const qint64 fields = l->commaCount() + 1 - (comma ? 1 : 0);
        const qint64 next = joined + (afterComma ? fields : fields - 1);
        // A whole row of the file's width by itself that, joined to the lines
        // before it, would make more fields than the table has is no rest of
        // theirs: the cut row ends before it (its rest lost, or never
        // written), and it is a row of its own.
        if (k > 0 && comma && fields == bareWidth && next > limits.columns) return done(taken);
        joined = next;
        afterComma = comma;
        taken = k + 1;
        if (k > 0 && comma && joined >= bareWidth) return done(k + 1);
    }
}

// ---------------------------------------------------------------- public

char commaRowSeparator(QByteArrayView bytes, const Refuted& refuted) {
    char best = 0;
    qint64 most = 0;
    for (const char sep : {';', '\t', '|'}) {
        QuotedState st, atCommas;
        SeparatorCount c;
        c.add(bytes, sep, st, atCommas);
        const int table = tableSays(bytes, sep, refuted);
        if ((table > 0 || (table == 0 && c.favours())) && c.seps > most) {
            most = c.seps;
            best = sep;
        }
    }
    return best;
}

CommaFileReader::CommaFileReader(ImportFile& file, const ImportFile::Wait& wait, const CommaFileLimits& limits)
    : d_(std::make_unique<Impl>(file, wait, limits)) {}
CommaFileReader::~CommaFileReader() = default;

bool CommaFileReader::decide(const std::function<void(qint64)>& progress) {
    if (!d_->scan(progress)) return false;
    if (d_->form == CommaForm::Neither) return true;
    QString why;
    if (!d_->file.rewind(&why)) {
        d_->status = Failed;
        d_->error = why;
        return false;
    }
    d_->newSplitter();
    return true;
}

CommaForm CommaFileReader::form() const { return d_->form; }
QString CommaFileReader::whereQuotedStops() const { return d_->quotedStops; }
QString CommaFileReader::whereBareStops() const { return d_->bareStops; }
QString CommaFileReader::separatorRefusal() const { return d_->separatorWhy; }
char CommaFileReader::otherSeparator() const { return d_->otherSeparator; }
CommaFileReader::Status CommaFileReader::status() const { return d_->status; }
QString CommaFileReader::error() const { return d_->error; }
qint64 CommaFileReader::pos() const { return d_->file.pos(); }

CommaPiece CommaFileReader::next() {
    if (d_->status != Reading) return {};
    switch (d_->form) {
    case CommaForm::Quoted: return d_->nextQuoted();
    case CommaForm::Bare: return d_->nextBare();
    case CommaForm::Neither: break;
    }
    return {};
}

} // namespace kva
