// The design and play files and the clipboard block: a file built by hand
// from the layout reads to the expected records and writes back the same
// bytes; damaged input of any kind ends in its box and leaves the menu as
// it was.
#include "bytes.h"
#include "boxes.h"
#include "launchdeck/model/menufile.h"
#include "platform/msgbox.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <variant>

using namespace kva;
using namespace kva::launchdeck;
using kva::launchdeck::test::Bytes;

namespace {

using kva::launchdeck::test::Boxes;

// Where the fields the reader replaces or never reads stand in the fixture.
struct Fixture {
    // The whole file image; the offsets below index into it.
    QByteArray bytes;
    // Each offset is taken as b.size() just before its field is appended, so a test can overwrite
    // the field in place. An offset holds only while replacements keep the same length: a patch of
    // another size would shift what follows.
    qsizetype windowLeft = 0, windowTop = 0, firstText = 0, objectCount = 0, firstKind = 0;
};

// The six fields go in alphabetical order of their property names (Height, Hint, Left, Name, Top,
// Width), which is the order kControlProps lists. The parameters follow that order too, so height
// comes first and width last.
void controlBlock(Bytes& b, qint32 h, const char* hint, qint32 l, const char* name, qint32 t, qint32 w) {
    b.i32(h).text(hint).i32(l).text(name).i32(t).i32(w);
}

// One object of each kind in kind order, font style 5, the label and the
// window at (10, 20).
Fixture handBuiltDesignFile() {
    Fixture f;
    Bytes b;
    // The four bytes of the mark, which a reader checks before anything else counts. They put the
    // first text at offset 4, which the expected message for a negative text length names.
    b.u8(0x55).u8(0xAA).u8(0xAA).u8(0x55);
    f.firstText = b.size();
    b.text("\\icon.ico").text("\\music.mid").i32(0x00FF0000).i32(0x00FFFFFF).u8(3);
    b.command(2, 1, "C", "http://example.invalid/", "-x", "\\start");
    // Window block.
    b.u8(0x03).u8(3).i32(2).text("\xA4\xA4\xA4\xE5 menu").i32(200);
    // The 200 just appended is the window's Height, so it stands four bytes before this offset;
    // WindowSizeIsBoundedWhenRead relies on that.
    f.windowLeft = b.size();
    // The one-byte Position stands between Left and Top, so the two coordinates are not adjacent
    // and each needs its own offset. Width follows Top directly.
    b.i32(10).u8(4);
    f.windowTop = b.size();
    b.i32(20).i32(300).u8(0).i32(0x00FF00FF).u8(1);
    // Panel block.
    b.u8(1).u8(1).u8(2).i32(3).i32(4);
    f.objectCount = b.size();
    // The object count. It has to equal the number of passes of the loop below, since the reader
    // takes the number of objects from here.
    b.i32(8);
    for (int kind = 0; kind < 8; ++kind) {
        if (kind == 0) f.firstKind = b.size();
        // Only the button, kind 1, gets a link that does something; the others carry an empty one,
        // because the link is stored for every kind.
        b.u8(kind).command(kind == 1 ? 1 : 0, 1, kind == 1 ? "N" : "", kind == 1 ? "\\Setup\\a.exe" : "", "", "");
        b.text("reserved").text(kind == 1 ? "\\hover.bmp" : "").text(kind == 2 ? "\\hover.jpg" : "");
        // The hover font comes before the normal one, so Arial must read back as HoverFont and
        // Tahoma as Font. Two different names make a swap show.
        b.font("Arial", 0x000000FF, 12, 5).font("Tahoma", 0x00FF0000, 9, 5);
        b.text(kind == 1 ? "\\glyph.bmp" : "").text(kind >= 2 ? "\\file" : "");
        switch (kind) {
        case 0:
            // In stored order: Alignment 2, AutoSize, Caption, Color, ControlFont, Height 13,
            // Hint, Layout 1, Left 10, Name, Top 20, Transparent, Width 50, WordWrap.
            b.u8(2).u8(1).text("Caption").i32(0x00123456).font("Arial", 0x000000FF, 12, 5).i32(13).text("hint")
                .u8(1).i32(10).text("Label1").i32(20).u8(1).i32(50).u8(1);
            break;
        case 1:
            // In stored order: Caption, Flat, ControlFont, Height 25, Hint, Layout 2, Left 30,
            // Margin -1, Name, Spacing 4, Top 40, Transparent, Width 75. The negative margin shows
            // that the field is read as signed.
            b.text("Go").u8(1).font("Tahoma", 0x00FF0000, 9, 5).i32(25).text("h").u8(2).i32(30).i32(-1)
                .text("Button1").i32(4).i32(40).u8(1).i32(75);
            break;
        case 2:
            b.u8(1).u8(1).i32(64).text("").i32(5).text("Image1").u8(1).i32(6).u8(0).i32(64);
            break;
        case 3:
        case 4:
        // These three kinds have no fields of their own. Height and width carry the kind number,
        // so kind 5 has height 105 and width 205 and cannot be mistaken for its neighbours.
        case 5: controlBlock(b, 100 + kind, "", 7, "Ctl", 8, 200 + kind); break;
        case 6:
            // Repeat, AutoPlay and ControlBar. The middle flag alone is set, so reading it one
            // place off would show.
            b.u8(0).u8(1).u8(0);
            controlBlock(b, 185, "m", 1, "Media1", 2, 209);
            break;
        case 7:
            // Repeat, AutoStart, DisplayStyle 2, Interval 5000 and ControlBar, ahead of the common
            // control block.
            b.u8(1).u8(0).u8(2).i32(5000).u8(1);
            controlBlock(b, 185, "s", 3, "Slide1", 4, 209);
            break;
        }
    }
    // The reserved field that closes the menu proper. Unlike the filler after it, it has to be
    // present for a read to succeed.
    b.i32(0);
    // Twenty numbers of four bytes make the 80 bytes of filler that the tests below subtract from
    // the file size.
    for (int i = 0; i < 20; ++i) b.i32(1000 + i);
    f.bytes = b.b;
    return f;
}

// A stored property of an object, for the layout written out below.
using Prop = std::variant<qint32 AutoObjectType::*, quint8 AutoObjectType::*, bool AutoObjectType::*,
                          QString AutoObjectType::*, FontValue AutoObjectType::*>;
using A = AutoObjectType;

// What each object stores after its kind and link, then each kind's own
// block in file order: the layout as written down here, apart from the writer.
const std::vector<Prop> kHeadProps = {&A::ReservedText, &A::HoverGlyphFile, &A::HoverFileName, &A::HoverFont,
                                      &A::Font,         &A::GlyphFile,      &A::FileName};
// Must stay defined above kKindProps: objects of one source file are initialised in order of
// definition, and kKindProps copies this list while it is being built.
const std::vector<Prop> kControlProps = {&A::Height, &A::Hint, &A::Left, &A::Name, &A::Top, &A::Width};
std::vector<Prop> withControlBlock(std::vector<Prop> own) {
    // The kind's own fields come first and the common block last, as for media and slide objects
    // in the hand-built file. The list is taken by value, so it can be extended and returned.
    own.insert(own.end(), kControlProps.begin(), kControlProps.end());
    return own;
}
// Indexed by Kind, so the order of the entries is part of the data. A property added to a kind's
// block has to be entered here at its stored place, or the byte comparison fails.
const std::vector<Prop> kKindProps[8] = {
    {&A::Alignment, &A::AutoSize, &A::Caption, &A::Color, &A::ControlFont, &A::Height, &A::Hint, &A::Layout,
     &A::Left, &A::Name, &A::Top, &A::Transparent, &A::Width, &A::WordWrap},
    {&A::Caption, &A::Flat, &A::ControlFont, &A::Height, &A::Hint, &A::Layout, &A::Left, &A::Margin, &A::Name,
     &A::Spacing, &A::Top, &A::Transparent, &A::Width},
    {&A::AutoSize, &A::Center, &A::Height, &A::Hint, &A::Left, &A::Name, &A::Stretch, &A::Top, &A::Transparent,
     &A::Width},
    kControlProps,
    kControlProps,
    kControlProps,
    withControlBlock({&A::Repeat, &A::AutoPlay, &A::ControlBar}),
    withControlBlock({&A::Repeat, &A::AutoStart, &A::DisplayStyle, &A::Interval, &A::ControlBar}),
};

// Gives property `n` of `props` a value of its own and appends it as the
// layout stores it. A flag takes bit `round` of its number plus one, so over
// three rounds no two flags of a kind agree throughout.
void fillProps(AutoObjectType& o, const std::vector<Prop>& props, int round, Bytes& b) {
    // `n` counts every property and `flag` only the bools. Both restart with each call, so
    // numbered values are distinct within one list. Flag 1 is true in round 0 only, flag 2 in
    // round 1 only, and flag 3 in rounds 0 and 1; three rounds can tell seven flags apart.
    int n = 0, flag = 0;
    for (const Prop& p : props) {
        ++n;
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(o.*member)>;
                // Each branch sets the member and appends the same value in one expression, so the
                // object and the expected bytes cannot drift apart. The first property gives 1007,
                // which needs more than one byte and so exposes a wrong byte order or width.
                if constexpr (std::is_same_v<T, qint32>) b.i32(o.*member = 1000 * n + 7);
                else if constexpr (std::is_same_v<T, quint8>) b.u8(o.*member = quint8(40 + n));
                else if constexpr (std::is_same_v<T, bool>) b.u8(o.*member = (((++flag) >> round) & 1) != 0);
                else if constexpr (std::is_same_v<T, QString>) b.text((o.*member = QString("t%1").arg(n)).toLatin1());
                else {
                    // Every part of the font depends on `n`, so two fonts in one list differ
                    // throughout. Property 5 gives "f5", 105, 11 and style 5; the mask keeps the
                    // style within its low four bits.
                    o.*member = FontValue{QString("f%1").arg(n), 100 + n, 6 + n, quint8(n & 0x0F)};
                    b.font((o.*member).name.toLatin1(), 100 + n, 6 + n, n & 0x0F);
                }
            },
            p);
    }
}

} // namespace

// The read is checked field by field against literals first, and only then written back. A round
// trip alone would also pass if the reader and the writer shared the same mistake.
TEST(MenuFile, HandBuiltDesignFileReadsToItsRecordsAndWritesBackTheSameBytes) {
    const Fixture fx = handBuiltDesignFile();
    AutoFormType m;
    // The last argument is the screen size, on which the reader centres the window.
    ASSERT_EQ(ReadDesignContent(fx.bytes, &m, QSize(1024, 768)), ReadResult::Ok);

    EXPECT_EQ(m.IconFile, "\\icon.ico");
    EXPECT_EQ(m.StartMusic, "\\music.mid");
    EXPECT_EQ(m.BackColor, 0x00FF0000);
    EXPECT_EQ(m.GradientStyle, 3);
    EXPECT_EQ(m.StartLink.Action, 2);
    EXPECT_EQ(m.StartLink.CloseFlag, "C");
    EXPECT_EQ(m.StartLink.StartFolder, "\\start");
    // The caption is stored as Big5 bytes and has to arrive as Unicode.
    EXPECT_EQ(m.Window.Caption, QString::fromUtf8("中文 menu"));
    EXPECT_EQ(m.Window.BorderStyle, 3);
    EXPECT_EQ(m.Window.Position, 4);
    EXPECT_TRUE(m.Window.TransparentColor);
    // Stored at (10, 20); centred on the screen instead.
    EXPECT_EQ(m.Window.Left, (1024 - 300) / 2);
    EXPECT_EQ(m.Window.Top, (768 - 200) / 2);
    EXPECT_EQ(m.Panel.BevelOuter, 2);
    EXPECT_EQ(m.Panel.BorderWidth, 4);

    ASSERT_EQ(m.Objects.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        const AutoObjectType& o = *m.Objects[size_t(i)];
        EXPECT_EQ(o.Kind, i);
        // The file stores no Tag; the reader numbers the objects by their position. Kind equals
        // the position here only because the fixture holds one object of each kind in order.
        EXPECT_EQ(o.Tag, i);
        EXPECT_FALSE(o.Selected);
        EXPECT_EQ(o.Font.style, 5); // bold and underline, kept as read
        EXPECT_EQ(o.HoverFont.name, "Arial");
        EXPECT_EQ(o.ReservedText, "reserved");
    }
    const AutoObjectType& label = *m.Objects[0];
    EXPECT_EQ(label.Left, 10);
    EXPECT_EQ(label.Top, 20);
    EXPECT_EQ(label.Alignment, 2);
    EXPECT_EQ(label.Caption, "Caption");
    EXPECT_EQ(label.ControlFont.style, 5);
    EXPECT_TRUE(label.WordWrap);
    const AutoObjectType& button = *m.Objects[1];
    EXPECT_EQ(button.Link.Target, "\\Setup\\a.exe");
    EXPECT_EQ(button.GlyphFile, "\\glyph.bmp");
    EXPECT_EQ(button.HoverGlyphFile, "\\hover.bmp");
    EXPECT_EQ(button.Margin, -1);
    EXPECT_EQ(button.Layout, 2);
    EXPECT_EQ(m.Objects[2]->HoverFileName, "\\hover.jpg");
    EXPECT_TRUE(m.Objects[2]->Stretch);
    EXPECT_EQ(m.Objects[5]->Width, 205);
    const AutoObjectType& media = *m.Objects[6];
    EXPECT_FALSE(media.Repeat);
    EXPECT_TRUE(media.AutoPlay);
    EXPECT_FALSE(media.ControlBar);
    const AutoObjectType& slide = *m.Objects[7];
    EXPECT_TRUE(slide.Repeat);
    EXPECT_FALSE(slide.AutoStart);
    EXPECT_EQ(slide.DisplayStyle, 2);
    EXPECT_EQ(slide.Interval, 5000);
    EXPECT_EQ(slide.Name, "Slide1");

    // The writer takes the filler from its caller, so passing the fixture's own numbers makes even
    // the last 80 bytes comparable.
    Filler filler;
    for (int i = 0; i < 20; ++i) filler[size_t(i)] = 1000 + i;
    QByteArray again;
    QString error;
    ASSERT_TRUE(WriteDesignContent(m, filler, &again, &error)) << error.toStdString();
    // Equal sizes are required first, since the offsets patched below mean something in the
    // written bytes only if nothing has moved.
    ASSERT_EQ(again.size(), fx.bytes.size());
    QByteArray expected = fx.bytes;
    // Only the window's Left and Top differ: they were replaced by the centring.
    Bytes left, top;
    left.i32(m.Window.Left);
    top.i32(m.Window.Top);
    // Four bytes replace four bytes, so windowTop still points at its field for the next line.
    expected.replace(fx.windowLeft, 4, left.b);
    expected.replace(fx.windowTop, 4, top.b);
    EXPECT_EQ(again, expected);
}

TEST(MenuFile, EveryStoredPropertyOfEveryKindStandsInItsPlaceAndReadsBack) {
    // Collects the properties of all kinds, some of them several times, so that each object can
    // also be checked for properties its own kind does not store.
    std::vector<Prop> all = kHeadProps;
    for (const auto& props : kKindProps) all.insert(all.end(), props.begin(), props.end());
    for (int kind = 0; kind < 8; ++kind)
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", round " << round);
            AutoObjectType o;
            o.Kind = quint8(kind);
            // The two numbers differ, so exchanging them would show. The struct takes its flag
            // text first, whereas Bytes::command takes the two numbers first.
            o.Link = TCommand{"C", 3, 2, "target", "params", "folder"};
            Bytes expected;
            expected.u8(kind).command(3, 2, "C", "target", "params", "folder");
            fillProps(o, kHeadProps, round, expected);
            // The head list and the kind's list follow each other without a gap, just as the
            // object block is laid out.
            fillProps(o, kKindProps[kind], round, expected);
            QByteArray written;
            ASSERT_TRUE(WriteObjectBlock(&written, o, nullptr));
            // Compared as spaced hex, so a failure prints readable bytes and shows at which place
            // the layout departs.
            EXPECT_EQ(written.toHex(' '), expected.b.toHex(' '));

            // The same object then goes through the clipboard functions, which gives a read of a
            // single object without a menu around it.
            std::vector<const AutoObjectType*> one = {&o};
            QByteArray block;
            ObjectList back;
            ASSERT_TRUE(EncodeObjectsBlock(one, &block, nullptr));
            ASSERT_TRUE(DecodeObjectsBlock(block, &back));
            ASSERT_EQ(back.size(), 1u);
            EXPECT_EQ(back[0]->Kind, kind);
            EXPECT_EQ(back[0]->Link, o.Link);
            // What the kind does not store keeps the default, as `o` does.
            for (const Prop& p : all) std::visit([&](auto member) { EXPECT_EQ((*back[0]).*member, o.*member); }, p);
        }
}

// The window's size as read: within the limit, a side below 1 at the
// record's default, centred at the size it is shown at; the stored size is
// kept only where the read changed it. Every size within the limit reads as
// stored.
TEST(MenuFile, WindowSizeIsBoundedWhenRead) {
    const Fixture fx = handBuiltDesignFile();
    // Height is the number just before Left, and Width follows the four bytes of Top, so both are
    // reached from the recorded offsets.
    const qsizetype heightAt = fx.windowLeft - 4, widthAt = fx.windowTop + 4;
    const QSize cap(kMaxWindowSide, kMaxWindowSide);
    // Each side is treated by itself: a side below 1 first takes its default, 600 or 400, and the
    // limit is applied after that. So 0 by 0 under a limit of 320 by 240 ends as 320 by 240, not
    // 600 by 400.
    const struct {
        qint32 width, height;
        QSize limit, shown;
    } cases[] = {
        {300, 200, cap, {300, 200}},
        {4096, 4096, cap, {4096, 4096}},
        {10000, 10000, cap, {4096, 4096}},
        {30000, 30000, cap, {4096, 4096}},
        {30000, 300, {1920, 1040}, {1920, 300}},
        {1024, 768, {800, 600}, {800, 600}},
        {0, -5, cap, {600, 400}},
        {INT32_MIN, INT32_MAX, cap, {600, 4096}},
        {0, 0, {320, 240}, {320, 240}},
        {1, 1, cap, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        QByteArray bytes = fx.bytes;
        Bytes w, h;
        w.i32(c.width);
        h.i32(c.height);
        bytes.replace(widthAt, 4, w.b);
        bytes.replace(heightAt, 4, h.b);
        AutoFormType m;
        ASSERT_EQ(ReadDesignContent(bytes, &m, QSize(1024, 768), nullptr, c.limit), ReadResult::Ok);
        EXPECT_EQ(QSize(m.Window.Width, m.Window.Height), c.shown);
        // The stored size is kept as a pair even if only one side was changed: 30000 by 300 is
        // shown as 1920 by 300, and StoredSize still holds 30000 by 300. An unchanged size leaves
        // it empty.
        const bool bounded = c.shown != QSize(c.width, c.height);
        EXPECT_EQ(m.Window.StoredSize, bounded ? std::optional<QSize>(QSize(c.width, c.height)) : std::nullopt);
        // Centring uses the size shown, not the one stored. A window larger than the screen gets a
        // negative place: 4096 wide on 1024 gives Left -1536.
        EXPECT_EQ(QPoint(m.Window.Left, m.Window.Top),
                  QPoint((1024 - c.shown.width()) / 2, (768 - c.shown.height()) / 2));
    }
    // Without a screen the limit is the fixed square.
    EXPECT_EQ(MenuWindowLimit(), cap);
    EXPECT_EQ(MenuModel().WindowLimit, cap);
}

TEST(MenuFile, EmptyMenuSizesAndThePlayFileCarriesTheDesignContent) {
    AutoFormType empty;
    Filler filler{};
    QByteArray design;
    ASSERT_TRUE(WriteDesignContent(empty, filler, &design, nullptr));
    // With every text empty and stored as a four-byte length alone, the parts are 4 for the mark,
    // 17 up to the gradient style, 21 for the start command, 33 for the window, 11 for the panel,
    // 4 for the count, 4 reserved and 80 of filler.
    EXPECT_EQ(design.size(), 174);
    // The play file is one key byte followed by the design content. Key 0 leaves the content as it
    // is, which lets the two be compared directly.
    const QByteArray play = EncodePlayFile(design, 0);
    EXPECT_EQ(play.size(), 175);
    EXPECT_EQ(play.mid(1), design);
    const QByteArray keyed = EncodePlayFile(design, 0x5C);
    EXPECT_NE(keyed.mid(1), design);
    // The decoder needs no key argument: it takes the key from the first byte and returns the
    // content without it.
    EXPECT_EQ(DecodePlayFile(keyed), design);
}

// The play file against the design file beside it: what a save writes afresh
// (the key, the filler) and what a read replaces (the window's place) count
// for nothing; any changed byte of the menu does, in a plain or a Big5 text.
TEST(MenuFile, APlayFileAgreesWithItsDesignOnlyWhenItHoldsTheSameMenu) {
    const Fixture fx = handBuiltDesignFile();
    const QByteArray play = EncodePlayFile(fx.bytes, 0x5A);
    // Returns a patched copy, so each case starts from the intact fixture.
    const auto changed = [&](qsizetype at, char to) {
        QByteArray b = fx.bytes;
        b[at] = to;
        return b;
    };
    // The icon offset skips the four-byte length and the backslash and lands on the "i" of
    // "icon.ico". The caption is found by its first Big5 bytes.
    const qsizetype icon = fx.firstText + 4 + 1, caption = fx.bytes.indexOf("\xA4\xA4\xA4\xE5");
    // indexOf gives -1 when nothing is found, which must not be used as an offset.
    ASSERT_GT(caption, 0);
    QByteArray otherFiller = fx.bytes;
    for (qsizetype i = otherFiller.size() - 80; i < otherFiller.size(); ++i) otherFiller[i] = char(i);
    // An absent file has to stay distinct from an empty one: no value means the file is not
    // created, while an empty QByteArray creates a file of no bytes.
    const std::optional<QByteArray> none;
    // A missing or cut design still counts as Differs, because the play file itself can be read.
    // Unreadable is kept for trouble with the play file.
    const struct {
        const char* what;
        std::optional<QByteArray> design, play;
        PlayFileAgreement expected;
    } cases[] = {
        {"the same menu", fx.bytes, play, PlayFileAgreement::Same},
        {"another key and filler", otherFiller, EncodePlayFile(fx.bytes, 0x11), PlayFileAgreement::Same},
        {"no filler", fx.bytes.left(fx.bytes.size() - 80), play, PlayFileAgreement::Same},
        {"another stored window place", changed(fx.windowLeft, 99), play, PlayFileAgreement::Same},
        {"a changed letter", changed(icon, 'I'), play, PlayFileAgreement::Differs},
        {"a changed Big5 byte", changed(caption, '\x24'), play, PlayFileAgreement::Differs},
        {"another object count", changed(fx.objectCount, 7), play, PlayFileAgreement::Differs},
        {"no design", none, play, PlayFileAgreement::Differs},
        {"a cut design", fx.bytes.left(40), play, PlayFileAgreement::Differs},
        {"no play file", fx.bytes, none, PlayFileAgreement::Unreadable},
        {"an empty play file", fx.bytes, QByteArray(), PlayFileAgreement::Unreadable},
        {"a cut play file", fx.bytes, play.left(play.size() / 2), PlayFileAgreement::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that a file left out on purpose cannot be found from the
        // case before.
        QTemporaryDir dir;
        const QString design = dir.path() + "/AutoRun.ard", playFile = dir.path() + "/AutoRun.rdt";
        for (const auto& [path, bytes] : {std::pair{design, c.design}, std::pair{playFile, c.play}}) {
            if (!bytes) continue;
            // Declared inside the loop, so its destructor closes the file and writes out buffered
            // data before the comparison opens it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*bytes);
        }
        Boxes boxes;
        EXPECT_EQ(ComparePlayFile(playFile, design), c.expected);
        EXPECT_TRUE(boxes.seen.isEmpty()) << "the comparison asks and tells nothing";
    }
}

TEST(MenuFile, WrongMagicOrChangedKeyIsFileFormatNotMatch) {
    QTemporaryDir dir;
    const Fixture fx = handBuiltDesignFile();
    MenuModel model;
    model.DiscFolder = dir.path();
    // An object already in the model serves as a marker: both failed loads have to leave it in
    // place.
    auto mark = std::make_unique<AutoObjectType>();
    mark->Caption = "before";
    model.MenuData.Objects.push_back(std::move(mark));

    QByteArray badMagic = fx.bytes;
    badMagic[3] = char(0x56); // 55 AA AA 56
    QFile f(dir.path() + "/AutoRun.ard");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(badMagic);
    f.close();
    QByteArray play = EncodePlayFile(fx.bytes, 0x31);
    // Changed after encoding, so the content is decoded with the wrong key. That spoils the mark,
    // and the failure is reported exactly like a design file with a wrong mark.
    play[0] = char(0x32);
    QFile p(dir.path() + "/AutoRun.rdt");
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    p.write(play);
    p.close();

    Boxes boxes;
    EXPECT_FALSE(LoadDesignFile(model, dir.path() + "/AutoRun.ard"));
    EXPECT_FALSE(LoadPlayFile(model, dir.path() + "/AutoRun.rdt"));
    const QString why = "\" cannot be read: it does not begin with a menu file's mark.";
    // Comparing the whole list also proves that each load shows one box and that they come in the
    // order of the calls.
    EXPECT_EQ(boxes.seen, QStringList({"Error: File format not match\n\"" + dir.path() + "/AutoRun.ard" + why,
                                       "Error: File format not match\n\"" + dir.path() + "/AutoRun.rdt" + why}));
    ASSERT_EQ(model.MenuData.Objects.size(), 1u);
    EXPECT_EQ(model.MenuData.Objects[0]->Caption, "before");
}

TEST(MenuFile, SavedFilesLoadBackThroughTheModel) {
    QTemporaryDir dir;
    const Fixture fx = handBuiltDesignFile();
    MenuModel model;
    model.DiscFolder = dir.path();
    ASSERT_EQ(ReadDesignContent(fx.bytes, &model.MenuData, model.ScreenSize), ReadResult::Ok);
    Boxes boxes;
    ASSERT_TRUE(SaveDesignFile(model, dir.path() + "/AutoRun.ard"));
    ASSERT_TRUE(SavePlayFile(model, dir.path() + "/AutoRun.rdt"));
    QFile design(dir.path() + "/AutoRun.ard"), play(dir.path() + "/AutoRun.rdt");
    ASSERT_TRUE(design.open(QIODevice::ReadOnly));
    ASSERT_TRUE(play.open(QIODevice::ReadOnly));
    const QByteArray d = design.readAll(), p = play.readAll();
    // The play file is longer by its key byte alone.
    EXPECT_EQ(p.size(), d.size() + 1);
    // The filler differs from run to run; the menu itself does not.
    EXPECT_EQ(DecodePlayFile(p).left(d.size() - 80), d.left(d.size() - 80));

    for (const char* name : {"/AutoRun.ard", "/AutoRun.rdt"}) {
        MenuModel other;
        other.DiscFolder = dir.path();
        // Both flags are set beforehand: Modified starts true so that the check below proves the
        // load clears it.
        other.DesignerMode = false;
        other.Modified = true;
        ASSERT_TRUE(QString(name).endsWith("ard") ? LoadDesignFile(other, dir.path() + name)
                                                  : LoadPlayFile(other, dir.path() + name));
        EXPECT_FALSE(other.Modified);
        ASSERT_EQ(other.MenuData.Objects.size(), 8u);
        EXPECT_EQ(other.MenuData.Window.Caption, QString::fromUtf8("中文 menu"));
        EXPECT_EQ(other.MenuData.Objects[7]->Interval, 5000);
    }
}

TEST(MenuFile, TextTheCodePageCannotHoldFailsTheSaveNamingIt) {
    QTemporaryDir dir;
    MenuModel model;
    // The four escaped bytes are the UTF-8 form of a single emoji, which the Big5 code page has no
    // place for.
    model.MenuData.Window.Caption = QString::fromUtf8("menu \xF0\x9F\x98\x80");
    Boxes boxes;
    EXPECT_FALSE(SaveDesignFile(model, dir.path() + "/AutoRun.ard"));
    // The text is refused without leaving an empty or partial file behind.
    EXPECT_FALSE(QFile::exists(dir.path() + "/AutoRun.ard"));
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].startsWith("Error: ")) << boxes.seen[0].toStdString();
    EXPECT_TRUE(boxes.seen[0].contains(model.MenuData.Window.Caption));
}

TEST(MenuFile, AFailedSaveLeavesTheFileThatWasThere) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/AutoRun.ard";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    MenuModel model;
    auto o = std::make_unique<AutoObjectType>();
    // This time the text that cannot be stored sits in an object, so the failure comes from the
    // object blocks rather than the window block.
    o->Caption = QString::fromUtf8("\xF0\x9F\x98\x80");
    model.MenuData.Objects.push_back(std::move(o));
    Boxes boxes;
    EXPECT_FALSE(SaveDesignFile(model, path));
    // The same QFile is opened again after the close above, so it reads what is on disk after the
    // failed save.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
}

// Damaged input: every truncation, bad lengths and counts, an unknown kind
// and seeded random bytes, in the design file and in a clipboard block.
TEST(MenuFileDamage, EveryTruncationIsAnIoErrorUntilOnlyTheFillerIsMissing) {
    const Fixture fx = handBuiltDesignFile();
    // The reserved field still belongs to the needed part, so cutting into it is an error, while a
    // cut anywhere in the filler reads as Ok.
    const qsizetype needed = fx.bytes.size() - 80; // the filler is never read
    for (qsizetype len = 0; len < fx.bytes.size(); ++len) {
        AutoFormType m;
        // A marker in the output record: a failed read must not have written even its first text,
        // however far it got.
        m.IconFile = "untouched";
        const ReadResult r = ReadDesignContent(fx.bytes.left(len), &m, QSize(800, 600));
        if (len < needed) {
            ASSERT_EQ(r, ReadResult::IoError) << len;
            ASSERT_EQ(m.IconFile, "untouched");
        } else {
            ASSERT_EQ(r, ReadResult::Ok) << len;
        }
    }
}

TEST(MenuFileDamage, BadLengthsCountsKindsAndCutsEndInIoErrorNamingTheFileAndCause) {
    const Fixture fx = handBuiltDesignFile();
    // Replaces as many bytes as it is given, so the file keeps its length and the other offsets
    // stay valid.
    auto patched = [&](qsizetype at, const QByteArray& with) {
        QByteArray b = fx.bytes;
        b.replace(at, with.size(), with);
        return b;
    };
    const QString size = QString::number(fx.bytes.size());
    // Inside the last object, ahead of the reserved field and the filler.
    const qsizetype cut = fx.bytes.size() - 84 - 5;
    // The count is weighed against the bytes left before objects are read, so a cut ten bytes into
    // the first object is reported as too short for all 8. A count of 9 passes that check, and the
    // reserved field and filler are then taken for a ninth object, which fails.
    const struct {
        const char* what;
        QByteArray bytes;
        bool play;
        // Only a part of the message; the loop checks the common beginning separately.
        QString cause;
    } cases[] = {
        {"text length past the end", patched(fx.firstText, Bytes().i32(0x7FFFFFFF).b), false,
         "the file ends at byte " + size + ", in the middle of the menu block"},
        {"negative text length", patched(fx.firstText, Bytes().i32(-1).b), false,
         "a negative length (-1) at byte 4, in the menu block"},
        {"object count past the end", patched(fx.objectCount, Bytes().i32(0x10000000).b), false,
         "the file ends at byte " + size + ", too soon for the 268435456 objects it names"},
        {"negative object count", patched(fx.objectCount, Bytes().i32(-5).b), false, "a negative object count (-5)"},
        {"one object more than stored", patched(fx.objectCount, Bytes().i32(9).b), false, "object 9 of 9"},
        {"unknown kind", patched(fx.firstKind, Bytes().u8(8).b), false, "object 1 of 8 is of the unknown kind 8"},
        {"kind above 127", patched(fx.firstKind, Bytes().u8(200).b), false, "object 1 of 8 is of the unknown kind 200"},
        {"cut inside the last object", fx.bytes.left(cut), false,
         QString("the file ends at byte %1, in the middle of object 8 of 8").arg(cut)},
        {"cut before the objects", fx.bytes.left(fx.firstKind + 10), false,
         QString("the file ends at byte %1, too soon for the 8 objects it names").arg(fx.firstKind + 10)},
        {"cut inside the window block", fx.bytes.left(fx.windowLeft + 2), false,
         QString("the file ends at byte %1, in the middle of the window block").arg(fx.windowLeft + 2)},
        {"empty design file", QByteArray(), false, "the file is empty"},
        // The play file's key counts as its first byte.
        {"cut play file", EncodePlayFile(fx.bytes.left(cut), 0x31), true,
         QString("the file ends at byte %1, in the middle of object 8 of 8").arg(cut + 1)},
        {"play file of its key alone", EncodePlayFile(QByteArray(), 0x31), true, "the file holds nothing after its key"},
        {"empty play file", QByteArray(), true, "the file is empty"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The paths are reused from case to case, so the old content has to be dropped and the
        // file closed before the load reads it.
        QFile f(dir.path() + (c.play ? "/AutoRun.rdt" : "/AutoRun.ard"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        MenuModel model;
        model.DiscFolder = dir.path();
        // Caption and object are markers once more: after the failure the model must hold this one
        // object, not the objects read before the damage was met.
        model.MenuData.Window.Caption = "kept";
        model.MenuData.Objects.push_back(std::make_unique<AutoObjectType>());
        Boxes boxes;
        EXPECT_FALSE(c.play ? LoadPlayFile(model, f.fileName()) : LoadDesignFile(model, f.fileName()));
        // One box for one failure: the cause must not be reported a second time by an outer
        // caller.
        ASSERT_EQ(boxes.seen.size(), 1);
        const QString head = "Error: IO Error\n\"" + f.fileName() + "\" cannot be read: ";
        EXPECT_TRUE(boxes.seen[0].startsWith(head)) << boxes.seen[0].toStdString();
        EXPECT_TRUE(boxes.seen[0].contains(c.cause)) << boxes.seen[0].toStdString();
        EXPECT_EQ(model.MenuData.Window.Caption, "kept");
        EXPECT_EQ(model.MenuData.Objects.size(), 1u);
    }
}

TEST(MenuFileDamage, SeededRandomBytesNeverCrashAndFailuresKeepTheRecord) {
    const Fixture fx = handBuiltDesignFile();
    // A fixed seed makes every run use the same bytes, so a failing round can be repeated.
    std::mt19937 rng(36);
    for (int round = 0; round < 400; ++round) {
        QByteArray b = fx.bytes;
        // From one to eight bytes are overwritten; the same place may be hit twice.
        const int hits = 1 + int(rng() % 8);
        for (int i = 0; i < hits; ++i) b[qsizetype(rng() % quint32(b.size()))] = char(rng() & 0xFF);
        if (round % 4 == 0) b.truncate(qsizetype(rng() % quint32(b.size())));
        b[0] = char(0x55), b[1] = char(0xAA), b[2] = char(0xAA), b[3] = char(0x55);
        AutoFormType m;
        m.IconFile = "untouched";
        // Success is not an error here, since a hit in a text or in the filler can leave a
        // readable file. Only a failed read has a rule to keep: the record stays as it was.
        if (ReadDesignContent(b, &m, QSize(800, 600)) != ReadResult::Ok) { ASSERT_EQ(m.IconFile, "untouched"); }
    }
}

TEST(ClipboardBlock, RoundTripsAndRefusesDamage) {
    const Fixture fx = handBuiltDesignFile();
    AutoFormType m;
    ASSERT_EQ(ReadDesignContent(fx.bytes, &m, QSize(800, 600)), ReadResult::Ok);
    // Plain pointers into m.Objects, which still owns the objects, so `m` has to outlive the
    // encoding. The first and last kinds have different blocks, and taking them apart shows that
    // the picked objects need not be neighbours.
    std::vector<const AutoObjectType*> picked = {m.Objects[0].get(), m.Objects[7].get()};
    QByteArray block;
    ASSERT_TRUE(EncodeObjectsBlock(picked, &block, nullptr));
    ObjectList back;
    ASSERT_TRUE(DecodeObjectsBlock(block, &back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->Caption, "Caption");
    EXPECT_EQ(back[1]->Interval, 5000);

    // One object put in beforehand shows whether a refused block changes the list.
    ObjectList untouched;
    untouched.push_back(std::make_unique<AutoObjectType>());
    for (qsizetype len = 0; len < block.size(); ++len) {
        QByteArray cut = block.left(len);
        // The block begins with a four-byte size, so only cuts of at least that length have a size
        // to correct.
        if (len >= 4) {
            // Also with a size that claims what is not there.
            ASSERT_FALSE(DecodeObjectsBlock(cut, &untouched)) << len;
            Bytes honest;
            // The size does not count its own four bytes. Once it is made to agree with the cut,
            // the size check has nothing to object to, and the refusal must come from reading the
            // objects. A cut to four bytes gives size 0 and is refused as well.
            honest.i32(qint32(len - 4));
            cut.replace(0, 4, honest.b);
        }
        ASSERT_FALSE(DecodeObjectsBlock(cut, &untouched)) << len;
        ASSERT_EQ(untouched.size(), 1u);
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        QByteArray b = block;
        // The hits may fall anywhere, the leading size included.
        for (int i = 0; i < 4; ++i) b[qsizetype(rng() % quint32(b.size()))] = char(rng() & 0xFF);
        ObjectList out;
        DecodeObjectsBlock(b, &out); // must simply return
    }
}
