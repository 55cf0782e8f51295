#pragma once
// Seeded damage for the readers' randomized tests: each case starts from a
// valid input the test wrote and breaks it the ways files break: flipped
// bits, cut ends, bytes put in or taken out, and 16- or 32-bit fields set to
// the values that upset length and count checks.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <random>

namespace kva::test {

class Mutator {
public:
    explicit Mutator(quint32 seed) : rng_(seed) {}

    quint32 below(quint32 n) { return n ? quint32(rng_() % n) : 0; }
    std::mt19937& rng() { return rng_; }

    // One to four damages of the kinds above; never an empty result unless
    // the input was empty.
    QByteArray mutate(const QByteArray& valid) {
        QByteArray b = valid;
        const int hits = 1 + int(below(4));
        for (int h = 0; h < hits && !b.isEmpty(); ++h) {
            const qsizetype at = qsizetype(below(quint32(b.size())));
            switch (below(7)) {
            case 0: b[at] = char(quint8(b[at]) ^ (1u << below(8))); break;
            case 1: b[at] = char(below(256)); break;
            case 2: b.truncate(qMax<qsizetype>(1, at)); break;
            case 3: {
                QByteArray ins;
                const int n = 1 + int(below(8));
                for (int i = 0; i < n; ++i) ins += char(below(256));
                b.insert(at, ins);
                break;
            }
            case 4: b.remove(at, qsizetype(1 + below(16))); break;
            case 5: put(b, at, 2, below(2) ? 0xFFFF : 0x8000); break;
            default: {
                static const quint32 huge[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x10000000u, 0xFFFFFFF0u};
                put(b, at, 4, huge[below(5)]);
                break;
            }
            }
        }
        return b;
    }

private:
    static void put(QByteArray& b, qsizetype at, int width, quint32 v) {
        for (int i = 0; i < width && at + i < b.size(); ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
    }
    std::mt19937 rng_;
};

// A zip archive of stored (unpacked) parts with honest sizes and checksums,
// so that damage given to a part's text reaches the reader's parsers instead
// of ending at the archive's checksum.
inline QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>>& parts) {
    auto crc32 = [](const QByteArray& d) {
        quint32 c = 0xFFFFFFFFu;
        for (char ch : d) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    QByteArray out, dir;
    auto u16 = [](QByteArray& b, quint32 v) { b += char(v & 0xFF), b += char((v >> 8) & 0xFF); };
    auto u32 = [&](QByteArray& b, quint32 v) { u16(b, v & 0xFFFF), u16(b, v >> 16); };
    for (const auto& [name, data] : parts) {
        const quint32 at = quint32(out.size()), crc = crc32(data), n = quint32(data.size());
        u32(out, 0x04034b50), u16(out, 20), u16(out, 0), u16(out, 0), u32(out, 0), u32(out, crc);
        u32(out, n), u32(out, n), u16(out, quint32(name.size())), u16(out, 0);
        out += name + data;
        u32(dir, 0x02014b50), u16(dir, 20), u16(dir, 20), u16(dir, 0), u16(dir, 0), u32(dir, 0), u32(dir, crc);
        u32(dir, n), u32(dir, n), u16(dir, quint32(name.size())), u16(dir, 0), u16(dir, 0), u16(dir, 0), u16(dir, 0);
        u32(dir, 0), u32(dir, at);
        dir += name;
    }
    const quint32 dirAt = quint32(out.size());
    out += dir;
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, quint32(parts.size())), u16(out, quint32(parts.size()));
    u32(out, quint32(dir.size())), u32(out, dirAt), u16(out, 0);
    return out;
}

// The parts of a small workbook of two sheets: shared and inline texts,
// numbers, booleans, a date format and a date style.
inline QList<QPair<QByteArray, QByteArray>> smallWorkbookParts(const QList<QByteArray>& firstSheetRows = {}) {
    QByteArray rows = firstSheetRows.isEmpty()
                          ? QByteArray("<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\"><v>12.5</v></c>"
                                       "<c r=\"C2\" t=\"b\"><v>1</v></c><c r=\"D2\" s=\"1\"><v>46000.5</v></c>"
                                       "<c r=\"E2\" t=\"inlineStr\"><is><t>in</t><rPh><t>x</t></rPh></is></c></row>")
                          : QByteArray();
    for (const QByteArray& r : firstSheetRows) rows += r;
    return {
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><workbook xmlns:r=\"urn:r\"><workbookPr date1904=\"0\"/><sheets>"
         "<sheet name=\"Leave\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Two\" sheetId=\"2\" r:id=\"rId2\"/>"
         "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst><si><t>Leave1</t></si><si><r><t>a</t></r><r><t>b</t></r></si></sst>"},
        {"xl/styles.xml",
         "<?xml version=\"1.0\"?><styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy/mm/dd\"/></numFmts>"
         "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
        {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet><sheetData>" + rows + "</sheetData></worksheet>"},
        {"xl/worksheets/sheet2.xml",
         "<?xml version=\"1.0\"?><worksheet><sheetData><row><c><v>1</v></c><c t=\"str\"><v>t</v></c></row>"
         "</sheetData></worksheet>"},
    };
}

// A damaged copy of the workbook `parts`: on even rounds one part's text is
// damaged and the archive packed honestly (so the damage reaches the XML
// parsers), on odd rounds the packed archive itself.
inline QByteArray damagedWorkbook(Mutator& m, QList<QPair<QByteArray, QByteArray>> parts, int round) {
    if (round % 2 == 0) {
        auto& part = parts[qsizetype(m.below(quint32(parts.size())))];
        part.second = m.mutate(part.second);
        return storedZip(parts);
    }
    return m.mutate(storedZip(parts));
}

} // namespace kva::test
