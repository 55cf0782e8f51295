// The salted digest and the scrambler it is built from.
#include "common/cipher.h"

#include <gtest/gtest.h>

namespace {

TEST(RuntimeRandom, KnownValuesOfTheFormsRuntime) {
    // The runtime's first Rnd() of a process and its Rnd(-1) are well known.
    kva::RuntimeRandom r;
    EXPECT_FLOAT_EQ(r.next(), 0.7055475f);
    EXPECT_FLOAT_EQ(r.next(-1.0f), 0.2240070f);
    const float last = r.next(0.0f);
    EXPECT_EQ(last, r.next(0.0f));  // Rnd(0) repeats without a step
}

TEST(Cipher, StretchLengthsAndShrinkRoundTrip) {
    struct Case {
        QByteArray in;
        int stretched;
    };
    const Case cases[] = {
        {"", 0},
        {"\x7f", 2},
        {"a\x40\x01", 4},
        {"abcd", 6},
        {QByteArray("\x00\x7f\x3f\x40\x41\x7e\x01", 7), 10},
    };
    for (const Case& c : cases) {
        kva::Cipher k;
        k.setTextBytes(c.in);
        k.Stretch();
        const QByteArray s = k.textBytes();
        ASSERT_EQ(s.size(), c.stretched) << c.in.toHex().constData();
        for (char ch : s) {
            EXPECT_GE(static_cast<unsigned char>(ch), 59);
            EXPECT_LE(static_cast<unsigned char>(ch), 122);
        }
        k.Shrink();
        EXPECT_EQ(k.textBytes(), c.in) << c.in.toHex().constData();
    }
}

TEST(Cipher, StretchPacksTopBitsAfterEachGroup) {
    kva::Cipher k;
    // 0x41 and 0x7F carry bit 6, 0x01 does not: top = 59 + 16 + 0 + 1 = 76.
    k.setTextBytes(QByteArray("\x41\x01\x7f", 3));
    k.Stretch();
    EXPECT_EQ(k.textBytes(), QByteArray("<<zL"));
}

TEST(Cipher, XorIsItsOwnInverseUnderTheSameKey) {
    kva::Cipher a;
    a.KeyString("key~+=!?;:@");
    a.Text("Hello, world");
    a.DoXor();
    const QString scrambled = a.Text();
    EXPECT_NE(scrambled, QString("Hello, world"));
    kva::Cipher b;
    b.KeyString("key~+=!?;:@");
    b.Text(scrambled);
    b.DoXor();
    EXPECT_EQ(b.Text(), QString("Hello, world"));
}

TEST(Hash, KnownDigests) {
    // Worked out once by hand with a separate short Python script that follows
    // the digest's steps directly: a 24-bit generator stepped as
    // (0xFFC39EC3 - s * 0x2BC03) & 0xFFFFFF, reseeded from the single's bit
    // pattern, mixed from the double's high word with struct.pack, then the
    // two passes of keyed XOR and 3-to-4 packing over password + "~+=!?;:@".
    struct Case {
        const char16_t* password;
        const char* digest;
    };
    const Case cases[] = {
        {u"", "f<j;poTK[g?"},
        {u"wumbat", "kZ`LtuMKNN?"},
        {u"Wumbat", "YRh@jjmKjv;"},
        {u"a", "W<p;[kYPdf?"},
        {u"abc", "C`AOdgqO?zO"},
        {u"Passw0rd!", "sXgLGvP<jYK"},
        {u"it's", ">qO<LqZPdsO"},
        {u"1234567890", "Pfr;Z\\I;An;"},
        {u"admin", "EnS<\\[U;KIK"},
        {u"caf\u00e9", "<[w;Ye^?EpK"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kva::Hash(QString::fromUtf16(c.password)), QString::fromLatin1(c.digest))
            << QString::fromUtf16(c.password).toStdString();
}

TEST(Hash, ShapeTrimmingAndCase) {
    for (const QString& p : {QString(), QString("x"), QString("a much longer password than usual 123"),
                             QString("~+=!?;:@"), QString::fromUtf16(u"\u5bc6\u78bc")}) {
        const QString d = kva::Hash(p);
        ASSERT_EQ(d.size(), 11) << p.toStdString();
        for (QChar ch : d) {
            EXPECT_GE(ch.unicode(), 59);
            EXPECT_LE(ch.unicode(), 122);
        }
        // The group tops carry only three bits.
        for (int i : {3, 7, 10}) EXPECT_LE(d[i].unicode(), 80) << p.toStdString();
    }
    EXPECT_EQ(kva::Hash("  wumbat "), kva::Hash("wumbat"));
    EXPECT_NE(kva::Hash("\twumbat"), kva::Hash("wumbat"));  // only blanks are trimmed
    EXPECT_NE(kva::Hash("WUMBAT"), kva::Hash("wumbat"));
    // The same digest whatever ran before it.
    EXPECT_EQ(kva::Hash("wumbat"), kva::Hash("wumbat"));
}

} // namespace
