#include "platform/spreadsheet.h"
#include "platform/walltime.h"

#include <QDir>
#include "platform/sitefile.h"
#include "platform/wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

#include <xlsxwriter.h>
#include <zlib.h>

namespace kva {

// ---------------------------------------------------------------- writer

struct XlsxWriter::Impl {
    lxw_workbook* wb = nullptr;
    lxw_worksheet* ws = nullptr;
    lxw_format* header = nullptr;
    lxw_format* dateTime = nullptr;
    lxw_format* dateOnly = nullptr;
    lxw_format* headerDateTime = nullptr;
    QString target;
    // The workbook's new file: the library writes it through its name, and
    // it takes the target's place only when the library has closed it.
    std::unique_ptr<WholeFile> file;
    QString error;
    int sheets = 0;
    bool ownerOnly = false;
    QVector<int> widths;  // shown width per column of the current sheet, in characters

    bool fail(const QString& text) {
        if (error.isEmpty()) error = text;
        return false;
    }
};

namespace {

// Characters of the wide East Asian ranges take two columns.
int shownWidth(const QString& text) {
    int w = 0;
    int lineW = 0;
    for (QChar ch : text) {
        if (ch == QLatin1Char('\n')) {
            w = qMax(w, lineW);
            lineW = 0;
            continue;
        }
        const ushort u = ch.unicode();
        lineW += (u >= 0x1100 && (u <= 0x115F || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
                                  (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
                                  (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6)))
                     ? 2
                     : 1;
    }
    return qMax(w, lineW);
}

QString lxwText(lxw_error e) { return QString::fromLatin1(lxw_strerror(e)); }

// A text that reads as the format's escape of a character ("_x000D_") with
// its underscore escaped ("_x005F_x000D_"), so that it reads back as the
// text it is; the library escapes the control characters themselves.
QString escapedLookalikes(const QString& text) {
    if (!text.contains(QLatin1String("_x"))) return text;
    static const QRegularExpression lookalike(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    return QString(text).replace(lookalike, QStringLiteral("_x005F_"));
}

lxw_datetime toLxw(const QDateTime& d) {
    lxw_datetime t{};
    t.year = d.date().year();
    t.month = d.date().month();
    t.day = d.date().day();
    t.hour = d.time().hour();
    t.min = d.time().minute();
    t.sec = d.time().second() + d.time().msec() / 1000.0;
    return t;
}

} // namespace

XlsxWriter::XlsxWriter() : d(std::make_unique<Impl>()) {}

XlsxWriter::~XlsxWriter() { discard(); }

void XlsxWriter::setOwnerOnly(bool ownerOnly) { d->ownerOnly = ownerOnly; }

bool XlsxWriter::open(const QString& path) {
    discard();
    d->error.clear();
    d->target = QFileInfo(path).absoluteFilePath();
    if (const QString refusal = databaseFileRefusal(d->target); !refusal.isEmpty()) return d->fail(refusal);
    const QFileInfo dir(QFileInfo(d->target).absolutePath());
    if (!dir.isDir()) return d->fail(QStringLiteral("folder does not exist: %1").arg(dir.filePath()));
    d->file = std::make_unique<WholeFile>(d->target);
    QString why;
    // The library truncates the file it is given and keeps its mode.
    if (!d->file->start(d->ownerOnly, &why)) {
        d->file.reset();
        return d->fail(QStringLiteral("cannot write %1").arg(why));
    }
    lxw_workbook_options opt{};
    // Rows go out as they are written, so a large export needs little memory.
    opt.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(d->file->contentPath());
    d->wb = workbook_new_opt(name.constData(), &opt);
    if (!d->wb) {
        d->file.reset();
        return d->fail(QStringLiteral("cannot start a workbook for %1").arg(d->target));
    }
    d->header = workbook_add_format(d->wb);
    format_set_bold(d->header);
    format_set_bg_color(d->header, 0x00CCFF);
    format_set_border(d->header, LXW_BORDER_THIN);
    d->dateTime = workbook_add_format(d->wb);
    format_set_num_format(d->dateTime, "yyyy/mm/dd hh:mm:ss");
    d->dateOnly = workbook_add_format(d->wb);
    format_set_num_format(d->dateOnly, "yyyy/mm/dd");
    d->headerDateTime = workbook_add_format(d->wb);
    format_set_bold(d->headerDateTime);
    format_set_bg_color(d->headerDateTime, 0x00CCFF);
    format_set_border(d->headerDateTime, LXW_BORDER_THIN);
    format_set_num_format(d->headerDateTime, "yyyy/mm/dd hh:mm:ss");
    return true;
}

bool XlsxWriter::addSheet(const QString& name) {
    if (!d->wb) return d->fail(QStringLiteral("no workbook is open"));
    if (d->ws) fitColumns();
    const QByteArray n = name.toUtf8();
    d->ws = workbook_add_worksheet(d->wb, name.isEmpty() ? nullptr : n.constData());
    if (!d->ws) return d->fail(QStringLiteral("cannot add worksheet \"%1\"").arg(name));
    ++d->sheets;
    d->widths.clear();
    return true;
}

int XlsxWriter::sheetCount() const { return d->sheets; }

bool XlsxWriter::write(int row, int col, const QVariant& value, Style style) {
    if (!d->ws && !addSheet()) return false;
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols)
        return d->fail(QStringLiteral("cell %1,%2 lies outside a worksheet").arg(row + 1).arg(col + 1));
    if (value.isNull()) return true;
    lxw_format* fmt = style == Style::Header ? d->header : nullptr;
    lxw_error e = LXW_NO_ERROR;
    QString shown;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        // Whole numbers past 2^53 would lose digits as a number: keep their text.
        if (!std::isfinite(v) || (std::fabs(v) >= 9007199254740992.0 && value.typeId() != QMetaType::Double &&
                                  value.typeId() != QMetaType::Float)) {
            shown = value.toString();
            const QByteArray s = shown.toUtf8();
            e = worksheet_write_string(d->ws, lxw_row_t(row), lxw_col_t(col), s.constData(), fmt);
        } else {
            e = worksheet_write_number(d->ws, lxw_row_t(row), lxw_col_t(col), v, fmt);
            shown = QString::number(v, 'g', 15);
        }
        break;
    }
    case QMetaType::Bool:
        e = worksheet_write_boolean(d->ws, lxw_row_t(row), lxw_col_t(col), value.toBool() ? 1 : 0, fmt);
        shown = value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        break;
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        const bool dayOnly = value.typeId() == QMetaType::QDate;
        const QDateTime dt = dayOnly ? wallTime(value.toDate(), QTime(0, 0)) : wallOf(value.toDateTime());
        if (dt.isValid() && dt.date().year() >= 1900 && dt.date().year() <= 9999) {
            lxw_datetime t = toLxw(dt);
            lxw_format* f = style == Style::Header ? d->headerDateTime : (dayOnly ? d->dateOnly : d->dateTime);
            e = worksheet_write_datetime(d->ws, lxw_row_t(row), lxw_col_t(col), &t, f);
            shown = dayOnly ? QStringLiteral("yyyy/mm/dd") : QStringLiteral("yyyy/mm/dd hh:mm:ss");
        } else {
            shown = dayOnly ? value.toDate().toString(QStringLiteral("yyyy/MM/dd"))
                            : value.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
            const QByteArray s = shown.toUtf8();
            e = worksheet_write_string(d->ws, lxw_row_t(row), lxw_col_t(col), s.constData(), fmt);
        }
        break;
    }
    default: {
        shown = escapedLookalikes(value.toString());
        if (shown.size() > kMaxText)
            return d->fail(QStringLiteral("cell %1,%2 holds %3 characters; a cell takes at most %4")
                               .arg(row + 1)
                               .arg(col + 1)
                               .arg(shown.size())
                               .arg(kMaxText));
        const QByteArray s = shown.toUtf8();
        e = worksheet_write_string(d->ws, lxw_row_t(row), lxw_col_t(col), s.constData(), fmt);
        break;
    }
    }
    if (e != LXW_NO_ERROR)
        return d->fail(QStringLiteral("cell %1,%2: %3").arg(row + 1).arg(col + 1).arg(lxwText(e)));
    if (d->widths.size() <= col) d->widths.resize(col + 1);
    d->widths[col] = qMax(d->widths[col], shownWidth(shown));
    return true;
}

void XlsxWriter::fitColumns() {
    if (!d->ws) return;
    for (int c = 0; c < d->widths.size(); ++c) {
        if (d->widths[c] <= 0) continue;
        // A little room for the cell margins, within the format's limit.
        const double w = qMin(255.0, d->widths[c] + 2.0);
        worksheet_set_column(d->ws, lxw_col_t(c), lxw_col_t(c), w, nullptr);
    }
}

bool XlsxWriter::close() {
    if (!d->wb) return d->fail(QStringLiteral("no workbook is open"));
    if (!d->ws) addSheet();
    fitColumns();
    const bool failedBefore = !d->error.isEmpty();
    const lxw_error e = workbook_close(d->wb);
    d->wb = nullptr;
    d->ws = nullptr;
    std::unique_ptr<WholeFile> file = std::move(d->file);
    if (failedBefore || e != LXW_NO_ERROR) {
        if (e != LXW_NO_ERROR) d->fail(QStringLiteral("cannot write %1: %2").arg(d->target, lxwText(e)));
        return false;
    }
    // The whole workbook replaces the target in one step, so a reader never
    // sees half a file.
    QString why;
    if (!file->commit(&why)) return d->fail(QStringLiteral("cannot write %1").arg(why));
    return true;
}

void XlsxWriter::discard() {
    if (d->wb) {
        // Closing is the library's only way to free a workbook; the file it
        // writes is the temporary one, removed at once.
        workbook_close(d->wb);
        d->wb = nullptr;
        d->ws = nullptr;
    }
    d->file.reset();
}

QString XlsxWriter::errorString() const { return d->error; }

// ---------------------------------------------------------------- reader

QVariant SheetData::cell(int r, int c) const {
    if (r < 0 || r >= rows.size()) return QVariant();
    const QVector<QVariant>& row = rows[r];
    if (c < 0 || c >= row.size()) return QVariant();
    return row[c];
}

namespace {

// A serial number as whole days and the milliseconds of the day, rounded to
// the millisecond (a fraction that rounds to a whole day is the next day);
// false for a number that is no day of 0 to 10000-01-01.
bool splitSerial(double serial, double lastDay, qint64* days, qint64* ms) {
    if (!std::isfinite(serial) || serial < 0 || serial > lastDay) return false;
    const double whole = std::floor(serial);
    *days = qint64(whole);
    *ms = qint64(std::llround((serial - whole) * 86400000.0));
    if (*ms >= 86400000) {
        *days += 1;
        *ms -= 86400000;
    }
    return true;
}

// The serial days of 10000-01-01 in the two date systems.
constexpr double kLastDay1900 = 2958466.0;
constexpr double kLastDay1904 = 2957004.0;

} // namespace

bool isPhantomLeapDay(double serial) {
    qint64 days = 0, ms = 0;
    return splitSerial(serial, kLastDay1900, &days, &ms) && days == 60;
}

QDateTime dateFromSerial(double serial, bool date1904) {
    qint64 days = 0, ms = 0;
    if (!splitSerial(serial, date1904 ? kLastDay1904 : kLastDay1900, &days, &ms)) return QDateTime();
    QDate day;
    if (date1904) day = QDate(1904, 1, 1).addDays(days);
    else if (days == 60) return QDateTime();
    else day = QDate(1899, 12, 31).addDays(days < 60 ? days : days - 1);
    // The day and the clock time as written: adding the milliseconds to the
    // day's start would move the clock on a day of a daylight-saving change.
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

int columnFromReference(const QString& cellRef, int* row) {
    int col = 0;
    int i = 0;
    const int n = cellRef.size();
    while (i < n && cellRef[i].isLetter()) {
        const QChar ch = cellRef[i].toUpper();
        if (ch < QLatin1Char('A') || ch > QLatin1Char('Z')) return -1;
        col = col * 26 + (ch.unicode() - 'A' + 1);
        if (col > XlsxWriter::kMaxCols) return -1;
        ++i;
    }
    if (i == 0) return -1;
    if (row) {
        bool ok = false;
        const int r = cellRef.mid(i).toInt(&ok);
        *row = ok && r >= 1 && r <= XlsxWriter::kMaxRows ? r - 1 : -1;
        if (*row < 0) return -1;
    }
    return col - 1;
}

namespace {

// The parts of a zip archive (an .xlsx file is one). Written here over zlib
// rather than with a zip library: the ones at hand export the same symbols
// as the zip code inside the spreadsheet writer, and one process cannot
// hold both.
//
// Every offset and length read from the file is checked against the file's
// size before it is used, in 64-bit arithmetic that cannot wrap (a length is
// compared with what is left after an offset, never added to it first); the
// bytes unpacked from one file are counted against a budget.
class ZipArchive {
public:
    // unpackBudget: how many bytes all the parts read may unpack to together.
    // stop: asked while the file is read and a part unpacked; true ends the
    // read or the unpacking (false, and stopped() tells why).
    ZipArchive(quint64 unpackBudget, const std::function<bool()>& stop)
        : budget_(unpackBudget), total_(unpackBudget), stop_(stop) {}

    bool open(const QString& path, QString* error) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return fail(error, f.errorString());
        if (f.size() > kMaxArchive)
            return fail(error, QStringLiteral("file too large (more than %1 MiB)").arg(kMaxArchive >> 20));
        // Read in slices, so a stop need not wait for a large file.
        data_.resize(f.size());
        for (qint64 at = 0; at < data_.size();) {
            if (askStop()) return fail(error, stoppedText());
            const qint64 got = f.read(data_.data() + at, std::min<qint64>(kSlice, data_.size() - at));
            if (got <= 0) return fail(error, QStringLiteral("cannot read the file: %1").arg(f.errorString()));
            at += got;
        }
        return readDirectory(error);
    }

    bool stopped() const { return stopped_; }
    static QString stoppedText() { return QStringLiteral("stopped"); }

    // The first bytes of a part (at most `most`) and the size the whole part
    // unpacks to, without unpacking the rest; false when the part is missing
    // or its start cannot be read.
    bool peek(const QString& name, quint64 most, QByteArray* out, quint64* size) const {
        out->clear();
        const auto it = entries_.constFind(name.toLower());
        if (it == entries_.cend()) return false;
        const Entry e = *it;
        if ((e.flags & 1) || !within(e.local, 30) || u32(e.local) != 0x04034b50) return false;
        const quint64 start = e.local + 30 + u16(e.local + 26) + u16(e.local + 28);
        if (!within(start, e.compressed)) return false;
        *size = e.size;
        const char* src = data_.constData() + start;
        if (e.method == 0) {
            *out = QByteArray(src, qsizetype(std::min(most, e.compressed)));
            return true;
        }
        if (e.method != 8 || e.compressed > std::numeric_limits<uInt>::max()) return false;
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
        out->resize(qsizetype(std::min(most, e.size)));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
        z.avail_in = uInt(e.compressed);
        z.next_out = reinterpret_cast<Bytef*>(out->data());
        z.avail_out = uInt(out->size());
        int rc = Z_OK;
        while (rc == Z_OK && z.avail_out > 0) rc = inflate(&z, Z_NO_FLUSH);
        out->resize(qsizetype(z.total_out));
        inflateEnd(&z);
        return rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
    }

    // The part's bytes; *missing (when given) tells an absent part from a broken one.
    bool read(const QString& name, QByteArray* out, bool* missing, QString* error) {
        out->clear();
        if (missing) *missing = false;
        const auto it = entries_.constFind(name.toLower());
        if (it == entries_.cend()) {
            if (missing) *missing = true;
            return fail(error, QStringLiteral("part %1 is missing").arg(name));
        }
        const Entry e = *it;
        const QString damaged = QStringLiteral("part %1 is damaged").arg(name);
        if (e.flags & 1) return fail(error, QStringLiteral("part %1 is encrypted").arg(name));
        if (!within(e.local, 30) || u32(e.local) != 0x04034b50) return fail(error, damaged);
        // e.local + 30 is inside the file, so adding two 16-bit lengths cannot wrap.
        const quint64 start = e.local + 30 + u16(e.local + 26) + u16(e.local + 28);
        if (!within(start, e.compressed)) return fail(error, QStringLiteral("part %1 is cut short").arg(name));
        if (e.size > budget_)
            return fail(error, QStringLiteral("part %1 unpacks to more than the %2 one file may unpack to")
                                   .arg(name, sizeText(total_)));
        const char* src = data_.constData() + start;
        if (e.method == 0) {
            if (e.compressed != e.size) return fail(error, damaged);
            *out = QByteArray(src, qsizetype(e.size));
        } else if (e.method == 8) {
            if (!inflatePart(src, e.compressed, e.size, out)) {
                out->clear();
                return fail(error, stopped_ ? stoppedText() : damaged);
            }
        } else {
            return fail(error, QStringLiteral("part %1 is packed in an unknown way").arg(name));
        }
        budget_ -= e.size;
        const quint32 crc = quint32(crc32_z(0L, reinterpret_cast<const Bytef*>(out->constData()), size_t(out->size())));
        if (crc != e.crc) {
            out->clear();
            return fail(error, damaged);
        }
        return true;
    }

private:
    // A spreadsheet file larger than this is refused before it is read.
    static constexpr qint64 kMaxArchive = qint64(512) * 1024 * 1024;
    // More parts than any workbook has (Excel's own files hold dozens).
    static constexpr quint64 kMaxParts = 65536;
    // What is read or unpacked between two questions to stop.
    static constexpr qint64 kSlice = 16 * 1024 * 1024;

    struct Entry {
        quint16 flags = 0, method = 0;
        quint32 crc = 0;
        quint64 compressed = 0, size = 0, local = 0;
    };

    static bool fail(QString* error, const QString& text) {
        if (error) *error = text;
        return false;
    }
    static QString sizeText(quint64 bytes) {
        return bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(bytes >> 20)
                                                                   : QStringLiteral("%1 bytes").arg(bytes);
    }
    quint64 size() const { return quint64(data_.size()); }
    // True when len bytes from at lie inside the file (no wrapping: len is
    // compared with what is left after at).
    bool within(quint64 at, quint64 len) const { return at <= size() && len <= size() - at; }
    // Readers of little-endian numbers; callers check within() first.
    quint16 u16(quint64 at) const {
        Q_ASSERT(within(at, 2));
        const auto* p = reinterpret_cast<const uchar*>(data_.constData()) + at;
        return quint16(p[0] | (p[1] << 8));
    }
    quint32 u32(quint64 at) const { return quint32(u16(at)) | (quint32(u16(at + 2)) << 16); }
    quint64 u64(quint64 at) const { return quint64(u32(at)) | (quint64(u32(at + 4)) << 32); }

    bool askStop() {
        if (!stopped_ && stop_ && stop_()) stopped_ = true;
        return stopped_;
    }

    // Inflates a raw deflate stream that must unpack to exactly size bytes;
    // the buffer grows with what the stream gives, so a small stream that
    // claims a large size costs no large buffer. A stop ends it (false).
    bool inflatePart(const char* src, quint64 compressed, quint64 size, QByteArray* out) {
        if (compressed > std::numeric_limits<uInt>::max()) return false;
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
        z.avail_in = uInt(compressed);
        quint64 capacity = std::min<quint64>(size, std::max<quint64>(64 * 1024, compressed * 4));
        out->resize(qsizetype(capacity));
        bool ok = false;
        for (;;) {
            if (z.total_out == capacity && capacity < size) {
                capacity = std::min<quint64>(size, capacity * 2);
                out->resize(qsizetype(capacity));
            }
            // With every promised byte out, one more call with no room
            // tells a stream that ends there from one that holds more.
            if (askStop()) break;
            z.next_out = reinterpret_cast<Bytef*>(out->data()) + z.total_out;
            z.avail_out = uInt(std::min<quint64>(capacity - z.total_out, quint64(kSlice)));
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                ok = z.total_out == size;
                break;
            }
            if (rc == Z_OK) continue;
            // Z_BUF_ERROR: the input ran out, or the stream holds more than
            // it said; anything else: a broken stream.
            break;
        }
        inflateEnd(&z);
        return ok;
    }

    bool readDirectory(QString* error) {
        const quint64 n = size();
        const QString broken = QStringLiteral("not a spreadsheet file (no zip directory)");
        const QString damaged = QStringLiteral("the file's zip directory is damaged");
        if (n < 22) return fail(error, broken);
        // The end record lies within the last 64 KiB + 22 bytes.
        quint64 eocd = 0;
        bool found = false;
        for (quint64 at = n - 22 + 1; at-- > 0 && n - 22 - at <= 65535;)
            if (u32(at) == 0x06054b50) {
                eocd = at;
                found = true;
                break;
            }
        if (!found) return fail(error, broken);
        quint64 count = u16(eocd + 10);
        quint64 dirSize = u32(eocd + 12);
        quint64 dirOffset = u32(eocd + 16);
        // A zip64 end record, when the locator before the end record names one.
        if (eocd >= 20 && u32(eocd - 20) == 0x07064b50) {
            const quint64 at = u64(eocd - 20 + 8);
            if (!within(at, 56) || u32(at) != 0x06064b50) return fail(error, damaged);
            count = u64(at + 32);
            dirSize = u64(at + 40);
            dirOffset = u64(at + 48);
        }
        if (!within(dirOffset, dirSize)) return fail(error, damaged);
        // Each record takes at least 46 bytes: a count beyond that lies.
        if (count > dirSize / 46) return fail(error, damaged);
        if (count > kMaxParts)
            return fail(error, QStringLiteral("the file holds more than %1 parts").arg(kMaxParts));
        const quint64 dirEnd = dirOffset + dirSize;
        quint64 at = dirOffset;
        for (quint64 i = 0; i < count; ++i) {
            if (dirEnd - at < 46 || u32(at) != 0x02014b50) return fail(error, damaged);
            Entry e;
            e.flags = u16(at + 8);
            e.method = u16(at + 10);
            e.crc = u32(at + 16);
            e.compressed = u32(at + 20);
            e.size = u32(at + 24);
            const quint16 nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
            e.local = u32(at + 42);
            const quint64 recordLen = 46 + quint64(nameLen) + extraLen + commentLen;
            if (dirEnd - at < recordLen) return fail(error, damaged);
            const QString name = QString::fromUtf8(data_.constData() + at + 46, nameLen);
            // Zip64 sizes and offset, in the order the fields were saturated.
            quint64 x = at + 46 + nameLen;
            const quint64 xEnd = x + extraLen;
            while (xEnd - x >= 4) {
                const quint16 id = u16(x), len = u16(x + 2);
                if (xEnd - x - 4 < len) break;
                if (id == 0x0001) {
                    quint64 p = x + 4;
                    const quint64 end = p + len;
                    if (e.size == 0xFFFFFFFF && end - p >= 8) e.size = u64(p), p += 8;
                    if (e.compressed == 0xFFFFFFFF && end - p >= 8) e.compressed = u64(p), p += 8;
                    if (e.local == 0xFFFFFFFF && end - p >= 8) e.local = u64(p), p += 8;
                }
                x += 4 + quint64(len);
            }
            entries_.insert(name.toLower(), e);
            at += recordLen;
        }
        return true;
    }

    QByteArray data_;
    QHash<QString, Entry> entries_;
    quint64 budget_;       // bytes the parts still to be read may unpack to
    const quint64 total_;  // the whole budget, for the message
    const std::function<bool()> stop_;
    bool stopped_ = false;
};

bool readPart(ZipArchive& zip, const QString& name, QByteArray* out, bool mayMiss, QString* error) {
    bool missing = false;
    if (zip.read(name, out, &missing, error)) return true;
    if (missing && mayMiss) {
        out->clear();
        return true;
    }
    return false;
}

// The reference of the cell at col, row (from 0): "A1", "AB12".
QString cellName(int col, int row) {
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

QString xmlError(const QXmlStreamReader& x, const QString& part) {
    return QStringLiteral("%1, line %2: %3").arg(part).arg(x.lineNumber()).arg(x.errorString());
}

// A text with the characters the format escapes ("_x000D_", a character
// by its four hex digits; "_x005F_" an underscore) read as themselves.
QString unescaped(const QString& text) {
    if (!text.contains(QLatin1String("_x"))) return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype at = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        out += QChar(char16_t(m.capturedView(1).toUShort(nullptr, 16)));
        at = m.capturedEnd();
    }
    return out.append(QStringView(text).mid(at));
}

// Text of an <si> or <is> element: every <t> outside phonetic runs.
QString readRichText(QXmlStreamReader& x) {
    const QString end = x.name().toString();
    QString text;
    int phonetic = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh")) ++phonetic;
            else if (x.name() == QLatin1String("t") && phonetic == 0) text += unescaped(x.readElementText());
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh")) --phonetic;
            else if (x.name() == end) break;
        }
    }
    return text;
}

// 0: not a date; 1: a day; 2: a date with a time (or a time).
int dateKindOfFormat(const QString& code) {
    QString c = code;
    c.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"")));   // quoted text
    c.remove(QRegularExpression(QStringLiteral("\\\\.")));          // escaped characters
    c.remove(QRegularExpression(QStringLiteral("\\[(?![hms]+\\])[^\\]]*\\]"), QRegularExpression::CaseInsensitiveOption));
    c = c.section(QLatin1Char(';'), 0, 0).toLower();
    if (c == QLatin1String("general") || c.isEmpty()) return 0;
    const bool hasDay = c.contains(QLatin1Char('y')) || c.contains(QLatin1Char('d'));
    const bool hasTime = c.contains(QLatin1Char('h')) || c.contains(QLatin1Char('s'));
    const bool hasM = c.contains(QLatin1Char('m'));
    if (hasTime) return 2;
    if (hasDay || hasM) return hasDay ? 1 : 0;  // "m" alone is ambiguous: treat as no date
    return 0;
}

// The range a sheet's <dimension> names ("A1:Z300000", "B2"), read from
// the start of its part; "" when the part names none before its cells.
QString sheetDimension(const QByteArray& head) {
    QXmlStreamReader x(head);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        if (x.name() == QLatin1String("dimension")) return x.attributes().value(QLatin1String("ref")).toString();
        if (x.name() == QLatin1String("sheetData")) break;
    }
    return QString();
}

int builtInDateKind(int id) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 36 && id <= 36) || (id >= 50 && id <= 58))
        return 1;
    if ((id >= 18 && id <= 22) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47)) return 2;
    return 0;
}

} // namespace

bool readXlsx(const QString& path, QList<SheetData>* sheets, QString* error, const XlsxReadLimits& limits,
              const std::function<bool()>& stop) {
    sheets->clear();
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        sheets->clear();
        return false;
    };
    if (!QFileInfo(path).isFile()) return fail(QStringLiteral("file not found: %1").arg(path));
    QString err = databaseFileRefusal(path);
    if (!err.isEmpty()) return fail(err);
    ZipArchive zip(quint64(std::max<qint64>(0, limits.maxUnpacked)), stop);
    if (!zip.open(path, &err)) return fail(err);
    // Asked between the parts and every kBatch cells or texts.
    constexpr int kBatch = 4096;
    int untilAsked = kBatch;
    bool stopped = false;
    auto askStop = [&] {
        if (--untilAsked > 0) return false;
        untilAsked = kBatch;
        return stopped = stopped || (stop && stop());
    };
    auto askNow = [&] {
        untilAsked = 1;
        return askStop();
    };
    auto stoppedRead = [&] { return fail(ZipArchive::stoppedText()); };
    // Cell places and shared texts stored so far, against limits.maxCells.
    qint64 stored = 0;
    auto tooMany = [&](const QString& part) {
        return fail(QStringLiteral("%1: the workbook holds more than %2 cells and texts, more than this reader takes")
                        .arg(part)
                        .arg(limits.maxCells));
    };
    auto tooManyOf = [&](const QString& part, const char* what) {
        return fail(QStringLiteral("%1: more than %2 %3, more than this reader takes")
                        .arg(part)
                        .arg(XlsxReadLimits::kMaxListed)
                        .arg(QLatin1String(what)));
    };

    QByteArray workbook, rels, shared, styles;
    if (askNow()) return stoppedRead();
    if (!readPart(zip, QStringLiteral("xl/workbook.xml"), &workbook, false, &err) ||
        !readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), &rels, false, &err))
        return fail(err);

    // Relationship id -> part name.
    QHash<QString, QString> targets;
    {
        QXmlStreamReader x(rels);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship")) {
                if (targets.size() >= XlsxReadLimits::kMaxListed)
                    return tooManyOf(QStringLiteral("workbook.xml.rels"), "relationships");
                QString t = x.attributes().value(QLatin1String("Target")).toString();
                if (t.startsWith(QLatin1Char('/'))) t = t.mid(1);
                else t = QStringLiteral("xl/") + t;
                targets.insert(x.attributes().value(QLatin1String("Id")).toString(), QDir::cleanPath(t));
            }
        }
        if (x.hasError()) return fail(xmlError(x, QStringLiteral("workbook.xml.rels")));
    }

    // Sheets in workbook order, and the date system.
    QList<QPair<QString, QString>> order;  // name, part
    bool date1904 = false;
    {
        QXmlStreamReader x(workbook);
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            if (x.name() == QLatin1String("workbookPr")) {
                const QString v = x.attributes().value(QLatin1String("date1904")).toString();
                date1904 = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            } else if (x.name() == QLatin1String("sheet")) {
                QString rid;
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.name() == QLatin1String("id")) rid = a.value().toString();
                const QString part = targets.value(rid);
                if (part.isEmpty()) return fail(QStringLiteral("workbook names a sheet without a part"));
                if (order.size() >= XlsxReadLimits::kMaxListed)
                    return tooManyOf(QStringLiteral("workbook.xml"), "sheets");
                order.append({x.attributes().value(QLatin1String("name")).toString(), part});
            }
        }
        if (x.hasError()) return fail(xmlError(x, QStringLiteral("workbook.xml")));
    }

    // A sheet that says it holds more cells than the reader takes is refused
    // before it is unpacked: when both the range its dimension names and the
    // size its part unpacks to (each value cell takes at least kMinCellBytes
    // there) are beyond the cap. Either alone may overstate (a range of far
    // cells and nothing between them, a part of styled empty cells); the read
    // itself counts what it stores.
    {
        constexpr quint64 kMinCellBytes = 15;  // <c><v>1</v></c>
        constexpr quint64 kHead = 64 * 1024;
        quint64 declared = 0;
        for (const auto& [name, part] : order) {
            QByteArray head;
            quint64 size = 0;
            if (!zip.peek(part, kHead, &head, &size)) continue;
            const QString ref = sheetDimension(head);
            int r1 = 0, r2 = 0;
            const int c1 = columnFromReference(ref.section(u':', 0, 0), &r1);
            const int c2 = ref.contains(u':') ? columnFromReference(ref.section(u':', 1, 1), &r2) : c1;
            if (!ref.contains(u':')) r2 = r1;
            if (c1 < 0 || c2 < 0 || r1 < 0 || r2 < 0) continue;
            const quint64 cells = quint64(std::abs(r2 - r1) + 1) * quint64(std::abs(c2 - c1) + 1);
            declared += std::min(cells, size / kMinCellBytes);
            if (limits.maxCells >= 0 && declared > quint64(limits.maxCells))
                return fail(QStringLiteral("%1: its range %2 holds more than %3 cells, more than this reader takes")
                                .arg(part, ref)
                                .arg(limits.maxCells));
        }
    }

    if (askNow()) return stoppedRead();
    if (!readPart(zip, QStringLiteral("xl/sharedStrings.xml"), &shared, true, &err) ||
        !readPart(zip, QStringLiteral("xl/styles.xml"), &styles, true, &err))
        return fail(zip.stopped() ? ZipArchive::stoppedText() : err);

    QStringList strings;
    if (!shared.isEmpty()) {
        QXmlStreamReader x(shared);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                if (askStop()) return stoppedRead();
                if (++stored > limits.maxCells) return tooMany(QStringLiteral("sharedStrings.xml"));
                strings << readRichText(x);
            }
        }
        if (x.hasError()) return fail(xmlError(x, QStringLiteral("sharedStrings.xml")));
    }

    // Style index -> date kind.
    QVector<int> styleDate;
    if (!styles.isEmpty()) {
        QHash<int, int> custom;
        QXmlStreamReader x(styles);
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("numFmt")) {
                    if (custom.size() >= XlsxReadLimits::kMaxListed)
                        return tooManyOf(QStringLiteral("styles.xml"), "number formats");
                    custom.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                                  dateKindOfFormat(x.attributes().value(QLatin1String("formatCode")).toString()));
                } else if (x.name() == QLatin1String("cellXfs")) {
                    inCellXfs = true;
                } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                    if (styleDate.size() >= XlsxReadLimits::kMaxListed)
                        return tooManyOf(QStringLiteral("styles.xml"), "cell styles");
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    styleDate << (custom.contains(id) ? custom.value(id) : builtInDateKind(id));
                }
            } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
        if (x.hasError()) return fail(xmlError(x, QStringLiteral("styles.xml")));
    }

    // A row or cell given twice is a damaged sheet: whichever of the two
    // were kept, the other would be lost without a word. A row is known by
    // its number. A cell is known by the row its column was last given in
    // (which finds it again within its row, and in later rows while no other
    // row's cell takes the column) and, wherever it stands, by a value
    // already stored in its place. The marks are a sheet's size whatever a
    // part holds, made once; after each sheet only those it set are cleared.
    std::vector<bool> rowGiven(XlsxWriter::kMaxRows);        // by row
    std::vector<int> columnRow(XlsxWriter::kMaxCols, -1);    // by column: the row it was last given in
    std::vector<int> rowsGiven, columnsGiven;
    for (const auto& [name, part] : order) {
        if (askNow()) return stoppedRead();
        QByteArray xml;
        if (!readPart(zip, part, &xml, false, &err)) return fail(zip.stopped() ? ZipArchive::stoppedText() : err);
        SheetData sheet;
        sheet.name = name;
        sheet.date1904 = date1904;
        QXmlStreamReader x(xml);
        int rowIndex = -1;
        int nextCol = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            if (x.name() == QLatin1String("row")) {
                bool ok = false;
                const int r = x.attributes().value(QLatin1String("r")).toInt(&ok);
                rowIndex = ok ? r - 1 : rowIndex + 1;
                if (rowIndex < 0 || rowIndex >= XlsxWriter::kMaxRows)
                    return fail(QStringLiteral("%1: row number out of range").arg(part));
                if (rowGiven[size_t(rowIndex)])
                    return fail(QStringLiteral("%1: row %2 is given twice").arg(part).arg(rowIndex + 1));
                rowGiven[size_t(rowIndex)] = true;
                rowsGiven.push_back(rowIndex);
                nextCol = 0;
                continue;
            }
            if (x.name() != QLatin1String("c")) continue;
            if (askStop()) return stoppedRead();
            const QXmlStreamAttributes a = x.attributes();
            int col = nextCol;
            int r = rowIndex;
            const QString ref = a.value(QLatin1String("r")).toString();
            if (!ref.isEmpty()) {
                col = columnFromReference(ref, &r);
                if (col < 0) return fail(QStringLiteral("%1: bad cell reference \"%2\"").arg(part, ref));
            }
            if (r < 0) return fail(QStringLiteral("%1: a cell outside any row").arg(part));
            if (col >= XlsxWriter::kMaxCols)
                return fail(QStringLiteral("%1: a cell beyond the last column of a sheet").arg(part));
            auto givenTwice = [&] {
                return fail(QStringLiteral("%1: cell %2 is given twice").arg(part, cellName(col, r)));
            };
            if (columnRow[size_t(col)] == r) return givenTwice();
            if (columnRow[size_t(col)] < 0) columnsGiven.push_back(col);
            columnRow[size_t(col)] = r;
            nextCol = col + 1;
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString raw;
            bool haveValue = false;
            QString inlineText;
            bool haveInline = false;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement()) {
                    if (x.name() == QLatin1String("v")) {
                        raw = x.readElementText();
                        haveValue = true;
                    } else if (x.name() == QLatin1String("is")) {
                        inlineText = readRichText(x);
                        haveInline = true;
                    }
                } else if (x.isEndElement() && x.name() == QLatin1String("c")) {
                    break;
                }
            }
            QVariant v;
            if (type == QLatin1String("inlineStr")) {
                // Some writers put an inline text in <v>, as for "str".
                if (haveInline) v = inlineText;
                else if (haveValue) v = raw;
            } else if (!haveValue) {
                // an empty (styled) cell
            } else if (type == QLatin1String("s")) {
                bool ok = false;
                const int i = raw.toInt(&ok);
                if (!ok || i < 0 || i >= strings.size())
                    return fail(QStringLiteral("%1: cell %2 names a text that does not exist").arg(part, ref));
                v = strings[i];
            } else if (type == QLatin1String("str")) {
                v = raw;
            } else if (type == QLatin1String("e")) {
                v = QVariant::fromValue(CellError{raw});
            } else if (type == QLatin1String("b")) {
                v = raw.trimmed() == QLatin1String("1");
            } else if (type == QLatin1String("d")) {
                v = QDateTime::fromString(raw, Qt::ISODate);
            } else {
                bool ok = false;
                const double num = raw.toDouble(&ok);
                if (!ok) return fail(QStringLiteral("%1: cell %2 holds no number").arg(part, ref));
                const int kind = style >= 0 && style < styleDate.size() ? styleDate[style] : 0;
                if (kind) {
                    // A number that names no day stays a number.
                    const QDateTime dt = dateFromSerial(num, date1904);
                    // A clock time the local zone skips is no valid local
                    // time but names its day and time all the same.
                    if (!dt.date().isValid()) v = num;
                    else if (kind == 1 && dt.time() == QTime(0, 0)) v = dt.date();
                    else v = dt;
                } else {
                    v = num;
                }
            }
            // An empty cell reads as null where it is or not: only cells with
            // a value take room, so a sheet of styled empty cells costs nothing.
            if (v.isNull()) continue;
            // Every place up to the cell counts, empty ones before it too.
            const qsizetype haveRows = sheet.rows.size();
            const qsizetype haveCols = r < haveRows ? sheet.rows[r].size() : 0;
            if (r >= haveRows) stored += r + 1 - haveRows;
            if (col >= haveCols) stored += col + 1 - haveCols;
            if (stored > limits.maxCells) return tooMany(part);
            if (sheet.rows.size() <= r) sheet.rows.resize(r + 1);
            QVector<QVariant>& row = sheet.rows[r];
            if (row.size() <= col) row.resize(col + 1);
            if (!row[col].isNull()) return givenTwice();
            row[col] = v;
        }
        if (x.hasError()) return fail(xmlError(x, part));
        sheets->append(sheet);
        for (const int r : rowsGiven) rowGiven[size_t(r)] = false;
        for (const int c : columnsGiven) columnRow[size_t(c)] = -1;
        rowsGiven.clear();
        columnsGiven.clear();
    }
    return true;
}

QString textAppendRefusal(const QString& path) {
    if (QString refusal = databaseFileRefusal(path); !refusal.isEmpty()) return refusal;
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return QString();
    const QByteArray head = f.read(8);
    // A zip archive (.xlsx) or a compound document (.xls).
    if (head.startsWith("PK\x03\x04") || head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return QStringLiteral("%1 is a workbook; text is not added to it").arg(path);
    return QString();
}

bool listXlsxSheets(const QString& path, QStringList* names, QString* error, const XlsxReadLimits& limits) {
    names->clear();
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        names->clear();
        return false;
    };
    if (!QFileInfo(path).isFile()) return fail(QStringLiteral("file not found: %1").arg(path));
    QString err = databaseFileRefusal(path);
    if (!err.isEmpty()) return fail(err);
    ZipArchive zip(quint64(std::max<qint64>(0, limits.maxUnpacked)), {});
    QByteArray workbook;
    if (!zip.open(path, &err) || !readPart(zip, QStringLiteral("xl/workbook.xml"), &workbook, false, &err))
        return fail(err);
    QXmlStreamReader x(workbook);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != QLatin1String("sheet")) continue;
        if (names->size() >= XlsxReadLimits::kMaxListed)
            return fail(QStringLiteral("workbook.xml: more than %1 sheets, more than this reader takes")
                            .arg(XlsxReadLimits::kMaxListed));
        names->append(x.attributes().value(QLatin1String("name")).toString());
    }
    if (x.hasError()) return fail(xmlError(x, QStringLiteral("workbook.xml")));
    return true;
}

} // namespace kva
