// The picture loader goes by content: a WMF drawn by libwmf, an EMF as its
// placeholder, the raster kinds through Qt, damage as no picture at all.
#include "launchdeck/model/picture.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

#include "bytes.h"

using namespace kva::launchdeck;
using kva::launchdeck::test::Bytes;

namespace {

Bytes& i16(Bytes& b, int v) {
    b.u8(v & 0xFF).u8((v >> 8) & 0xFF);
    return b;
}

// A placeable metafile of 100 x 100 units at 96 units per inch that fills
// a rectangle from (10, 10) to (90, 90) with a red brush.
QByteArray redRectangleWmf() {
    Bytes rec;
    auto record = [&](int function, std::initializer_list<int> params) {
        const int words = 3 + int(params.size());
        rec.i32(words);
        i16(rec, function);
        for (int p : params) i16(rec, p);
    };
    record(0x020B, {0, 0});                  // SetWindowOrg(y, x)
    record(0x020C, {100, 100});              // SetWindowExt(y, x)
    record(0x02FC, {0, 0x00FF, 0x0000, 0});  // CreateBrushIndirect: solid, red
    record(0x012D, {0});                     // SelectObject
    record(0x041B, {90, 90, 10, 10});        // Rectangle(bottom, right, top, left)
    record(0x0000, {});                      // end
    Bytes b;
    // Placeable header with its checksum over the first ten words.
    Bytes head;
    head.i32(qint32(0x9AC6CDD7));
    i16(head, 0);
    i16(head, 0), i16(head, 0), i16(head, 100), i16(head, 100);
    i16(head, 96);
    head.i32(0);
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= quint16(quint8(head.b[i]) | (quint8(head.b[i + 1]) << 8));
    i16(head, sum);
    b.b = head.b;
    const int totalWords = 9 + int(rec.size() / 2);
    i16(b, 1), i16(b, 9), i16(b, 0x0300);
    b.i32(totalWords);
    i16(b, 1);
    b.i32(7);
    i16(b, 0);
    b.b += rec.b;
    return b.b;
}

QByteArray emfHeader() {
    Bytes b;
    b.i32(1).i32(88);                 // EMR_HEADER and its size
    b.i32(0).i32(0).i32(199).i32(99); // bounds
    b.i32(0).i32(0).i32(5000).i32(2500);
    b.i32(0x464D4520);                // " EMF"
    b.i32(0x10000).i32(108).i32(2).i32(1);
    while (b.size() < 88) b.i32(0);
    b.i32(14).i32(20).i32(0).i32(16).i32(20); // EMR_EOF
    return b.b;
}

} // namespace

TEST(Picture, WmfDrawsItsRedRectangle) {
    const QImage image = loadPictureData(redRectangleWmf(), "red.wmf");
    ASSERT_FALSE(image.isNull());
    // 100 units at 96 units per inch, shown at 96 dots per inch.
    EXPECT_EQ(image.size(), QSize(100, 100));
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 50);
    EXPECT_LT(centre.blue(), 50);
}

TEST(Picture, EmfIsAGreyPlaceholderNamingTheFile) {
    QTemporaryDir dir;
    QFile f(dir.path() + "/logo.emf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(emfHeader());
    f.close();
    const QImage image = loadPicture(f.fileName());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(200, 100));
    EXPECT_EQ(image.pixelColor(3, 3), QColor(0xC0, 0xC0, 0xC0));
    // Some of it is the file's name, written in black.
    bool text = false;
    for (int y = 0; y < image.height() && !text; ++y)
        for (int x = 0; x < image.width() && !text; ++x) text = image.pixelColor(x, y) == QColor(Qt::black);
    EXPECT_TRUE(text);
}

TEST(Picture, ContentDecidesNotTheName) {
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray bmp, jpeg;
    QBuffer b1(&bmp), b2(&jpeg);
    b1.open(QIODevice::WriteOnly);
    b2.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&b1, "BMP"));
    ASSERT_TRUE(red.save(&b2, "JPEG"));
    EXPECT_EQ(loadPictureData(bmp, "really.jpg").size(), QSize(3, 2));
    EXPECT_EQ(loadPictureData(jpeg, "really.bmp").size(), QSize(3, 2));
}

TEST(Picture, DamagedPicturesGiveNone) {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buf, "BMP"));
    const QByteArray wmf = redRectangleWmf();
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", "not a picture at all"},
        {"bitmap header only", bmp.left(20)},
        {"metafile header only", wmf.left(22)},
        {"metafile cut inside a record", wmf.left(wmf.size() - 20)},
    };
    for (const auto& c : cases) EXPECT_TRUE(loadPictureData(c.bytes, "x").isNull()) << c.what;
    EXPECT_TRUE(loadPicture("/nonexistent/x.bmp").isNull());

    std::mt19937 rng(115);
    for (int round = 0; round < 100; ++round) {
        QByteArray b = wmf;
        for (int i = 0; i < 3; ++i) b[qsizetype(22 + rng() % quint32(b.size() - 22))] = char(rng() & 0xFF);
        loadPictureData(b, "x"); // must return
    }
}
