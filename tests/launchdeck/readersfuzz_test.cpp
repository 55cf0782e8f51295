// Randomized damage to every file the disc menu reads from a disc or the
// clipboard: design, play and clipboard blocks, the INI and settings files,
// the splash file, RTF documents and pictures. Each case must return; a
// failed menu read keeps the record it was given; a document read is bounded
// by its bytes and stable when its text is read again.
#include "launchdeck/model/inifile.h"
#include "launchdeck/model/menufile.h"
#include "launchdeck/model/picture.h"
#include "launchdeck/model/rtf.h"
#include "launchdeck/model/settingsfile.h"
#include "tests/support/mutate.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace kva::launchdeck;
using kva::test::Mutator;

namespace {

// The design holds one object of each kind from kLabel through kSlideShow, so damage to its bytes
// can fall in the record of each of these kinds. The EXPECT only records a failure and still
// returns, so the caller has to check the result for emptiness before using it.
QByteArray designContent() {
    AutoFormType menu;
    menu.IconFile = "\\icon.ico";
    menu.Window.Caption = "Menu";
    for (quint8 kind = kLabel; kind <= kSlideShow; ++kind) {
        auto o = std::make_unique<AutoObjectType>();
        o->Kind = kind;
        o->Caption = QStringLiteral("Object %1").arg(kind);
        menu.Objects.push_back(std::move(o));
    }
    QByteArray out;
    QString error;
    EXPECT_TRUE(WriteDesignContent(menu, tickFiller(), &out, &error)) << error.toStdString();
    return out;
}

TEST(ReadersFuzz, DamagedMenuPlayAndClipboardBytes) {
    const QByteArray design = designContent();
    ASSERT_FALSE(design.isEmpty());
    // The play file wraps the same design bytes, so both readers start from content that is known
    // to read.
    const QByteArray play = EncodePlayFile(design, 0x5A);
    AutoFormType whole;
    ASSERT_EQ(ReadDesignContent(design, &whole, QSize(800, 600)), ReadResult::Ok);
    // These are plain pointers into objects that `whole` owns, so `whole` has to stay alive and
    // unchanged until the block has been encoded.
    std::vector<const AutoObjectType*> picked;
    for (const auto& o : whole.Objects) picked.push_back(o.get());
    QByteArray block;
    ASSERT_TRUE(EncodeObjectsBlock(picked, &block, nullptr));
    // The seed is a constant and the trace names the round, so a failing round can be found again.
    Mutator m(0x55AAAA55);
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        // Rounds 0, 4, 8 and so on keep whatever damage the first four bytes took, which covers a
        // broken magic as well.
        QByteArray d = m.mutate(design);
        // Mostly past the magic, so the damage reaches the records.
        if (round % 4 && d.size() >= 4) d.replace(0, 4, design.left(4));
        AutoFormType menu;
        // The valid design carries another icon name, so a reader that filled in part of the
        // record and then failed would be caught by this marker.
        menu.IconFile = "untouched";
        if (ReadDesignContent(d, &menu, QSize(800, 600)) != ReadResult::Ok) {
            ASSERT_EQ(menu.IconFile, "untouched");
        }
        AutoFormType fromPlay;
        // The decoded bytes go on to the design reader whatever state they are in, and the result
        // is ignored: damaged play files may read or fail, but the call has to return.
        ReadDesignContent(DecodePlayFile(m.mutate(play)), &fromPlay, QSize(800, 600));
        ObjectList kept;
        // One object already in the list shows whether a failed decode is all or nothing: the size
        // must still be 1, with no records added before the error was met.
        kept.push_back(std::make_unique<AutoObjectType>());
        const QByteArray b = m.mutate(block);
        if (!DecodeObjectsBlock(b, &kept)) {
            ASSERT_EQ(kept.size(), 1u);
        }
        ObjectList prefix;
        DecodeObjectsPrefix(b, &prefix);
        // The prefix reader may accept damaged blocks, so only its output is bounded: the encoded
        // object count plus 64, which a damaged count field must not get past.
        ASSERT_LE(prefix.size(), picked.size() + 64);
    }
}

TEST(ReadersFuzz, DamagedIniSettingsAndSplashFiles) {
    LaunchdeckExtType defaults;
    QByteArray settings;
    QString error;
    ASSERT_TRUE(writeSettings(defaults, QByteArray(), &settings, &error)) << error.toStdString();
    SplashFields splash;
    splash.SplashEnabled = true;
    splash.SplashImage = "\\splash.bmp";
    bool ok = false;
    // Success is reported through `ok`, so the bytes are used only after it has been checked.
    const QByteArray spl = splashFileBytes(splash, &ok, &error);
    ASSERT_TRUE(ok) << error.toStdString();
    QTemporaryDir disc;
    Mutator m(0xA5);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const QByteArray s = m.mutate(settings);
        IniFile ini;
        ini.parse(s);
        // Lookups, a change and a save all run on whatever the parser made of the damaged text. No
        // value is asserted, because the damage may have hit these very keys.
        ini.readString("FormLocation", "HMargin", "x");
        ini.readInteger("FullScreenBackground", "GradientStyle", 1);
        ini.setValue("New", "Key", "value");
        ini.bytes();
        LaunchdeckExtType read;
        readSettings(s, &read);
        UnscrambleFromHex(QString::fromLatin1(m.mutate("A5 0F FF 00 12 ")));
        qint32 v = 0;
        // The two texts are the largest 32-bit value in hex and the smallest in decimal, so one
        // changed or added digit already lands at or past the overflow edge.
        TryParseInt(QString::fromLatin1(m.mutate("$7FFFFFFF")), &v);
        TryParseInt(QString::fromLatin1(m.mutate("-2147483648")), &v);
        QFile f(disc.filePath("autorun.spl"));
        // Truncating matters because the file is reused each round: a shorter mutation would
        // otherwise keep the tail of the previous one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(m.mutate(spl));
        // Closing flushes the buffered bytes, without which the loader could open a file that is
        // still empty.
        f.close();
        SplashFields back;
        LoadSplashFile(disc.path(), &back);
    }
}

// A read of any bytes gives no more characters than there were bytes, and
// its text, read again as a plain file, comes back unchanged.
void expectBoundedStableRead(const QByteArray& bytes) {
    QTextDocument doc;
    readRtf(bytes, &doc);
    const QString text = doc.toPlainText();
    // The size counts UTF-16 units against input bytes, so no escape may yield more units than it
    // has bytes. A failed ASSERT returns only from this helper; the calling loop goes on with its
    // next round.
    ASSERT_LE(text.size(), bytes.size());
    const QByteArray saved = text.toUtf8();
    // For instance `{\rtf1 \{\\rtf1 a}` reads as the text `{\rtf1 a`, and a second read would take
    // that as markup instead of plain text.
    if (isRtf(saved)) return; // escaped braces that spell an RTF start
    QTextDocument again;
    readRtf(saved, &again);
    ASSERT_EQ(again.toPlainText(), text);
}

TEST(ReadersFuzz, DamagedAndDeeplyNestedRtf) {
    const QByteArray valid =
        "{\\rtf1\\ansi\\ansicpg950\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset136 Ming;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}{\\*\\generator x;}\\uc1\\pard\\qc\\b\\fs40\\cf1 Title\\b0\\par"
        "\\ql\\i a\\'a4\\'a4\\u20013?{\\pict\\wmetafile8\\picw10 0a0b}{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt y}}"
        "\\bin4 abcd\\ul\\strike z\\par}";
    Mutator m(950);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        QByteArray b = m.mutate(valid);
        // Rounds 0, 200, 400 and so on replace the mutation with deep nesting, which would exhaust
        // the stack of a reader that recursed once per group.
        if (round % 200 == 0) {
            const int depth = 1 + int(m.below(200000));
            // There are fewer closing braces than `depth`, so some groups are still open when the
            // valid document follows, and the input ends without closing them.
            b = "{\\rtf1 " + QByteArray(depth, '{') + "x" + QByteArray(int(m.below(quint32(depth))), '}') + valid;
        }
        // These parameters sit at or beyond the 32-bit limits, and the \bin length asks for far
        // more data than the few bytes that are left.
        if (round % 200 == 100) b = "{\\rtf1 \\uc2147483647 \\u-2147483648 \\bin99999999999999 \\fs2147483647 x}";
        expectBoundedStableRead(b);
    }
}

TEST(ReadersFuzz, RtfControlWordsWithWildParameters) {
    const char* words[] = {"ansicpg", "cpg", "fcharset", "f", "fs", "cf", "u", "uc", "bin", "par", "plain", "b",
                           "fonttbl", "colortbl", "red", "green", "blue", "pict", "*", "'", "ql", "qc", "tab"};
    const char* params[] = {"", "0", "1", "-1", "65535", "65536", "2147483647", "-2147483648",
                            "99999999999999999999", "950", "936", "136", "134", "128", "1252", "65001", "1200"};
    Mutator m(1252);
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        QByteArray b = "{\\rtf1";
        const int n = 1 + int(m.below(24));
        for (int i = 0; i < n; ++i) {
            // Of ten picks, one opens a group, one closes a group, one writes a hex escape, one a
            // raw high byte and six a control word. Braces are picked independently, so groups are
            // often unbalanced. The escape is padded to two digits, so 5 becomes `05`.
            const int pick = int(m.below(10));
            if (pick == 0) b += '{';
            else if (pick == 1) b += '}';
            else if (pick == 2) b += "\\'" + QByteArray::number(m.below(256), 16).rightJustified(2, '0');
            else if (pick == 3) b += char(0x80 + m.below(0x80));
            else b += QByteArray("\\") + words[m.below(std::size(words))] + params[m.below(std::size(params))] + ' ';
        }
        b += "x}";
        expectBoundedStableRead(b);
    }
}

// A placeable metafile of 100 x 100 units holding the records given, or
// when none a red rectangle.
QByteArray placeableWmf(const QByteArray& records = QByteArray()) {
    QByteArray rec;
    // Values are written low byte first, whatever the byte order of the machine running the test.
    auto i16 = [](QByteArray& b, int v) { b += char(v & 0xFF), b += char((v >> 8) & 0xFF); };
    auto i32 = [&](QByteArray& b, qint32 v) { i16(b, v & 0xFFFF), i16(b, (v >> 16) & 0xFFFF); };
    auto record = [&](int function, std::initializer_list<int> params) {
        // The size counts 16-bit words: two for itself, one for the function and one for each
        // parameter. A record with four parameters therefore claims 7.
        i32(rec, 3 + int(params.size()));
        i16(rec, function);
        for (int p : params) i16(rec, p);
    };
    record(0x020B, {0, 0});
    record(0x020C, {100, 100});
    if (records.isEmpty()) {
        record(0x02FC, {0, 0x00FF, 0x0000, 0});
        record(0x012D, {0});
        record(0x041B, {90, 90, 10, 10});
    } else {
        // Records from the caller go in unchecked, which lets a test pass sizes that do not match
        // their data.
        rec += records;
    }
    record(0x0000, {});
    QByteArray head;
    i32(head, qint32(0x9AC6CDD7));
    for (int v : {0, 0, 0, 100, 100, 96}) i16(head, v);
    i32(head, 0);
    quint16 sum = 0;
    // The checksum XORs the ten words of the first 20 bytes, so it can be taken only once those
    // are complete. Adding it brings the header to 22 bytes, the length that DamagedPictures cuts
    // off or restores.
    for (int i = 0; i < 20; i += 2) sum ^= quint16(quint8(head[i]) | (quint8(head[i + 1]) << 8));
    i16(head, sum);
    QByteArray b = head;
    i16(b, 1), i16(b, 9), i16(b, 0x0300);
    // The total is in words: 9 for this second header plus the records, whose bytes are halved.
    i32(b, 9 + int(rec.size() / 2));
    i16(b, 1);
    i32(b, 7);
    i16(b, 0);
    return b + rec;
}

TEST(ReadersFuzz, DamagedPictures) {
    const QByteArray wmf = placeableWmf();
    ASSERT_FALSE(loadPictureData(wmf, "x.wmf").isNull());
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The placeable file has to stay first, because the loop below recognises it by index 0. The
    // second entry is the same metafile without its 22-byte header.
    QList<QByteArray> valid{wmf, wmf.mid(22)};
    for (const char* format : {"BMP", "JPEG", "GIF", "ICO", "PNG"}) {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        // A format that Qt cannot write here is left out, so the list may be shorter than the
        // names suggest.
        if (red.save(&buf, format)) valid << bytes;
    }
    Mutator m(96);
    int drawn = 0;
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE(round);
        const qsizetype which = qsizetype(m.below(quint32(valid.size())));
        QByteArray b = m.mutate(valid[which]);
        // A metafile keeps its header mostly whole, so the records are played.
        if (which == 0 && round % 2 && b.size() > 22) b.replace(0, 22, wmf.left(22));
        // The name has no extension, so the kind of picture has to be found from the bytes.
        const QImage image = loadPictureData(b, "x");
        if (!image.isNull()) {
            ++drawn;
            ASSERT_TRUE(image.width() <= 8192 && image.height() <= 8192);
        }
    }
    // Without this floor the test would also pass if the loader turned down nearly all of the
    // input.
    EXPECT_GT(drawn, 50);
}

TEST(ReadersFuzz, MetafileRecordsOfEveryKindWithWildParameters) {
    // The record functions a metafile may hold, drawing and state alike.
    const int functions[] = {
        0x001E, 0x0035, 0x0037, 0x00F7, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107, 0x0108, 0x0109, 0x012A,
        0x012B, 0x012C, 0x012D, 0x012E, 0x0127, 0x0139, 0x01F0, 0x0201, 0x0209, 0x020A, 0x020B, 0x020C, 0x020D,
        0x020E, 0x020F, 0x0211, 0x0213, 0x0214, 0x0220, 0x0228, 0x0231, 0x0234, 0x0238, 0x02FA, 0x02FB, 0x02FC,
        0x0324, 0x0325, 0x0410, 0x0412, 0x0415, 0x0416, 0x0418, 0x0419, 0x041B, 0x041F, 0x0436, 0x0521, 0x0548,
        0x061C, 0x061D, 0x0626, 0x0817, 0x081A, 0x0830, 0x0922, 0x0940, 0x0941, 0x0A32, 0x0B23, 0x0B41, 0x0D33,
        0x0F43, 0x0142, 0x00F8, 0x01F9, 0x06FE, 0x06FF, 0x0062, 0x0063, 0x0064};
    // As signed 16-bit values, 0x7FFF, 0x8000 and 0xFFFF are 32767, -32768 and -1, the edges where
    // sums and differences of coordinates overflow.
    static const int wild[] = {0, 1, 2, 0x7FFF, 0x8000, 0xFFFF, 100, 0x4000, 40, 24};
    Mutator m(0x0626);
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        QByteArray recs;
        const int count = 1 + int(m.below(3));
        for (int r = 0; r < count; ++r) {
            const int fn = functions[m.below(std::size(functions))];
            // The count, 0 to 39, ignores what the function expects, so records come both too
            // short and too long for their kind.
            const int params = int(m.below(40));
            // The record's size in words: honest, or one that claims too much.
            quint32 words = quint32(3 + params);
            // About one record in four lies about its size. Doubling 0x7FFFFFFF words to bytes
            // passes the signed 32-bit range, and doubling 0xFFFFFFFF passes the unsigned one as
            // well.
            if (m.below(4) == 0) words = m.below(2) ? 0xFFFFFFFFu : 0x7FFFFFFFu;
            for (int i = 0; i < 4; ++i) recs += char((words >> (8 * i)) & 0xFF);
            recs += char(fn & 0xFF), recs += char(fn >> 8);
            for (int i = 0; i < params; ++i) {
                const int v = m.below(2) ? wild[m.below(std::size(wild))] : int(m.below(0x10000));
                recs += char(v & 0xFF), recs += char((v >> 8) & 0xFF);
            }
        }
        // At least one record is present, so the built-in rectangle is not used. The headers,
        // checksum and total size come out right, which leaves the records as the only damage.
        const QImage image = loadPictureData(placeableWmf(recs), "x");
        if (!image.isNull()) {
            ASSERT_TRUE(image.width() <= 8192 && image.height() <= 8192);
        }
    }
}

} // namespace
