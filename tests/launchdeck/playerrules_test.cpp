// What the player's windows decide, without the windows: the test mark,
// the placements, the gradient, hover, the agreement and login answers and
// the splash's seconds, each as a table of the cases that tell them apart.
#include "launchdeck/player/objectcontrols.h"
#include "launchdeck/player/playerrules.h"

#include <gtest/gtest.h>

using namespace kva::launchdeck;

// The first argument alone decides, and it is compared as text: "05" does not match day 5, and
// {"x", "23"} fails on day 23 although the right number follows. Arguments after a matching first
// one do no harm.
TEST(PlayerRules, TestMarkNeedsTodaysDayWithoutLeadingZero) {
    struct Case {
        QStringList args;
        int day;
        bool testing;
    } cases[] = {
        {{"5"}, 5, true}, {{"05"}, 5, false}, {{}, 5, false}, {{"5"}, 6, false}, {{"23", "x"}, 23, true},
        {{"x", "23"}, 23, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckTestMode(c.args, c.day), c.testing) << c.args.join(',').toStdString() << " day " << c.day;
}

// h and v are percentages of the screen's width and height. Location 3 with 10 and 10 sets the
// window off the right edge, 1024 - 102 - 200 = 722, and centres it downwards, 384 - 50 = 334.
// Locations 0 and 9 give nullopt, so a caller has to test the result before it takes a point from
// it. The 201 by 101 window shows that each half is cut on its own: 512 - 100 = 412, where half of
// 1024 - 201 would give 411.
TEST(PlayerRules, WindowPlacementCoversEveryLocation) {
    const QSize screen(1024, 768), window(200, 100);
    struct Case {
        int location, h, v;
        QSize screen, window;
        std::optional<QPoint> at;
    } cases[] = {
        {0, 10, 10, screen, window, std::nullopt},
        {1, 10, 10, screen, window, QPoint(102, 334)},
        {2, 10, 10, screen, window, QPoint(412, 77)},
        {3, 10, 10, screen, window, QPoint(722, 334)},
        {4, 10, 10, screen, window, QPoint(412, 591)},
        {5, 10, 10, screen, window, QPoint(102, 77)}, // 102.4 and 76.8 rounded
        {6, 10, 10, screen, window, QPoint(722, 77)},
        {7, 10, 10, screen, window, QPoint(722, 591)},
        {8, 10, 10, screen, window, QPoint(102, 591)},
        {9, 10, 10, screen, window, std::nullopt},
        {3, 0, 0, screen, window, QPoint(824, 334)},             // right edge on the screen's
        {5, 5, 0, QSize(1010, 768), window, QPoint(50, 0)},      // 50.5: halves go to the even side
        {5, 5, 0, QSize(1030, 768), window, QPoint(52, 0)},      // 51.5
        {2, 0, 0, screen, QSize(201, 101), QPoint(412, 0)},      // half() drops the fraction
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement(c.location, c.h, c.v, c.screen, c.window), c.at) << "location " << c.location;
    // Location 3 is a placed one, so the optional can be read directly. Without a margin 824 + 200
    // has to meet the screen's width exactly.
    const auto flush = WindowPlacement(3, 0, 0, screen, window);
    EXPECT_EQ(flush->x() + window.width(), screen.width());
}

TEST(PlayerRules, LogoPlacement) {
    const QSize screen(1024, 768), logo(100, 50);
    const LogoPlacement seven = PlaceLogo(7, 5, 5, screen, logo);
    EXPECT_EQ(seven.mode, LogoPlacement::At);
    EXPECT_EQ(seven.topLeft, QPoint(51, 38)); // 51.2 and 38.4
    // With zero margins the logo's lower right corner falls on the screen's: 924 + 100 across and
    // 718 + 50 down.
    const LogoPlacement nine = PlaceLogo(9, 0, 0, screen, logo);
    EXPECT_EQ(nine.topLeft + QPoint(logo.width(), logo.height()), QPoint(1024, 768));
    // Styles 3 to 10 run through the same eight places as window locations 1 to 8, shifted by two.
    // With 5 percent, style 5 gives 1024 - 51 - 100 = 873 across and 384 - 25 = 359 down. Styles 0
    // to 2 choose a mode instead of a point, and numbers off either end, here -1 and 11, leave the
    // logo as created.
    struct Case {
        int style;
        LogoPlacement::Mode mode;
        QPoint at;
    } cases[] = {
        {0, LogoPlacement::Centre, {}}, {1, LogoPlacement::Stretch, {}}, {2, LogoPlacement::Tile, {}},
        {3, LogoPlacement::At, {51, 359}}, {4, LogoPlacement::At, {462, 38}}, {5, LogoPlacement::At, {873, 359}},
        {6, LogoPlacement::At, {462, 680}}, {8, LogoPlacement::At, {873, 38}}, {10, LogoPlacement::At, {51, 680}},
        {11, LogoPlacement::AsCreated, {}}, {-1, LogoPlacement::AsCreated, {}},
    };
    for (const Case& c : cases) {
        const LogoPlacement p = PlaceLogo(c.style, 5, 5, screen, logo);
        EXPECT_EQ(p.mode, c.mode) << "style " << c.style;
        // The other modes carry an empty point in the table, so topLeft is compared for At alone.
        if (c.mode == LogoPlacement::At) {
            EXPECT_EQ(p.topLeft, c.at) << "style " << c.style;
        }
    }
}

namespace {
// Sums the differences of the three channels and ignores alpha. Blue and white are 510 apart, 255
// each in red and green, which is the scale for the limits used below.
int distance(QRgb a, QColor b) {
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}
} // namespace

TEST(PlayerRules, BackgroundGradientAndPlainStyles) {
    const QColor blue(0, 0, 255), white(255, 255, 255), face(212, 208, 200);
    const QSize size(60, 100);
    // The arguments after the style are the back colour, the gradient colour and the outer panel's
    // colour. Style 0 starts with the gradient colour in the top row and runs down towards the
    // back colour.
    const QImage vertical = MenuBackground(size, 0, blue, white, face);
    ASSERT_EQ(vertical.size(), size);
    // Both edge columns and a middle one are read, since a vertical blend must not change across
    // the picture.
    for (int x : {0, 30, 59}) {
        EXPECT_EQ(distance(vertical.pixel(x, 0), white), 0);
        // The blend spans two rows more than the picture: the last row is a
        // step short of the back colour.
        EXPECT_LE(distance(vertical.pixel(x, 99), blue), 2 * 3 * 255 / 100);
    }
    // Style 1 is turned round: the back colour stands in the top row.
    const QImage upward = MenuBackground(size, 1, blue, white, face);
    EXPECT_EQ(distance(upward.pixel(10, 0), blue), 0);
    const QImage sideways = MenuBackground(size, 2, blue, white, face);
    EXPECT_EQ(distance(sideways.pixel(0, 50), white), 0);
    // The right edge is close to the back colour but need not reach it: more than 450 of the 510
    // between white and blue.
    EXPECT_GT(distance(sideways.pixel(59, 50), white), 450);
    const QImage rings = MenuBackground(size, 4, blue, white, face);
    EXPECT_EQ(distance(rings.pixel(0, 0), blue), 0);
    // Style 4 has the back colour in the corner and nears the gradient colour in the middle, so
    // the centre is given a tolerance of 100 instead of an exact match.
    EXPECT_LT(distance(rings.pixel(30, 50), white), 100);

    // Styles 7 and 8, and a gradient colour equal to the outer panel's, paint the back colour alone.
    const QImage radial = MenuBackground(size, 7, blue, white, face);
    const QImage none = MenuBackground(size, 8, blue, white, face);
    const QImage same = MenuBackground(size, 0, blue, face, face);
    for (const QImage* plain : {&radial, &none, &same})
        for (QPoint p : {QPoint(0, 0), QPoint(59, 99), QPoint(30, 50)}) EXPECT_EQ(distance(plain->pixel(p), blue), 0);
}

namespace {

// Writes each call down in order as text. Pictures are told apart by their widths, 16 and 24 for
// the glyphs, 10 and 11 for the image, and a null glyph pointer is logged as "default".
struct HoverLog : HoverView {
    QStringList calls;
    void showFont(int i, const FontValue& f) override { calls << QString("%1 font %2").arg(i).arg(f.name); }
    void showGlyph(int i, const QImage* p) override {
        calls << QString("%1 glyph %2").arg(i).arg(p ? QString::number(p->width()) : QString("default"));
    }
    void showPicture(int i, const QImage& p) override { calls << QString("%1 picture %2").arg(i).arg(p.width()); }
};

// The steps below address these objects by their position: 0 label, 1 bare button, 2 button with
// glyphs, 3 image, 4 clip. The list holds them through unique_ptr, so a reference returned by add
// stays good while the list grows.
ObjectList hoverObjects() {
    ObjectList list;
    auto add = [&](quint8 kind) -> AutoObjectType& {
        list.push_back(std::make_unique<AutoObjectType>());
        list.back()->Kind = kind;
        // Each kind gets both font names, so that a font call for the image or the clip would show
        // up in the log.
        list.back()->Font.name = "plain";
        list.back()->HoverFont.name = "hover";
        return *list.back();
    };
    add(kLabel);
    add(kButton); // neither a glyph nor a hover glyph
    AutoObjectType& withGlyphs = add(kButton);
    withGlyphs.Glyph = QImage(16, 16, QImage::Format_RGB32);
    withGlyphs.HoverGlyph = QImage(24, 24, QImage::Format_RGB32);
    AutoObjectType& image = add(kImage);
    image.Picture = QImage(10, 10, QImage::Format_RGB32);
    image.HoverPicture = QImage(11, 11, QImage::Format_RGB32);
    add(kAvi);
    return list;
}

} // namespace

TEST(PlayerRules, HoverEntersAndLeavesEachKind) {
    struct Step {
        int index;
        QStringList calls;
    };
    // Index -1 means that the pointer is over no object. When it goes straight from one object to
    // another, the old one is restored before the new one changes.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"label in and out", {{0, {"0 font hover"}}, {0, {}}, {-1, {"0 font plain"}}}},
        {"a button without pictures keeps none in, shows the default out",
         {{1, {"1 font hover"}}, {-1, {"1 glyph default", "1 font plain"}}}},
        {"a button with pictures", {{2, {"2 glyph 24", "2 font hover"}}, {-1, {"2 glyph 16", "2 font plain"}}}},
        {"an image", {{3, {"3 picture 11"}}, {-1, {"3 picture 10"}}}},
        {"from a label straight onto a button", {{0, {"0 font hover"}}, {1, {"0 font plain", "1 font hover"}}}},
        {"a clip takes no hover and ends none of its own", {{4, {}}, {-1, {}}}},
    };
    for (const Case& c : cases) {
        // MouseOver lives in the objects and carries the hover from one step to the next, so the
        // list is fresh for each case and kept through its steps. The log is fresh for each step.
        ObjectList objects = hoverObjects();
        for (const Step& s : c.steps) {
            HoverLog log;
            UpdateHover(objects, s.index, log);
            EXPECT_EQ(log.calls, s.calls) << c.name << ", index " << s.index;
            // The mark follows the index even for the clip, which gets MouseOver without a single
            // call to the view.
            for (int i = 0; i < int(objects.size()); ++i) EXPECT_EQ(objects[i]->MouseOver, i == s.index) << c.name;
        }
    }
}

TEST(PlayerRules, AgreementThroughEveryButton) {
    using P = AgreementRules::Press;
    // Style 0 goes by the ticked choice, so Ok accepts with DefaultOption 1 but not with 0 or 2.
    // Style 1 goes by the button pressed, whatever the default. In both the close box declines,
    // while style 2 has nothing to choose and accepts on Ok and on the close box.
    struct Case {
        int viewStyle, defaultOption;
        P press;
        bool accepted;
    } cases[] = {
        {0, 1, P::Ok, true},       {0, 0, P::Ok, false},       {0, 2, P::Ok, false},
        {0, 1, P::CloseBox, false}, {1, 0, P::Agree, true},    {1, 1, P::Agree, true},
        {1, 1, P::NotAgree, false}, {1, 1, P::CloseBox, false}, {2, 0, P::Ok, true},
        {2, 1, P::CloseBox, true},
    };
    for (const Case& c : cases) {
        AgreementType a;
        a.ViewStyle = c.viewStyle;
        a.DefaultOption = c.defaultOption;
        AgreementRules r(a);
        EXPECT_TRUE(r.show());
        r.press(c.press);
        EXPECT_EQ(r.Accepted, c.accepted) << "style " << c.viewStyle << " default " << c.defaultOption << " press "
                                          << int(c.press);
    }
    AgreementType a;
    a.DefaultOption = 1;
    AgreementRules ticked(a);
    EXPECT_TRUE(ticked.radiosShown());
    EXPECT_TRUE(ticked.agreeChecked);
    EXPECT_FALSE(ticked.notAgreeChecked);
    // DefaultOption 2 ticks neither choice, which is why Ok declines for it in the table.
    a.DefaultOption = 2;
    AgreementRules neither(a);
    EXPECT_FALSE(neither.agreeChecked || neither.notAgreeChecked);
    a.ViewStyle = 1;
    a.DefaultOption = 0;
    EXPECT_FALSE(AgreementRules(a).agreeIsDefault());
    // A style outside the table shows no window and counts as accepted, since nobody could answer
    // it.
    a.ViewStyle = 3;
    AgreementRules unknown(a);
    EXPECT_FALSE(unknown.show());
    EXPECT_TRUE(unknown.Accepted);
}

TEST(PlayerRules, LoginRetries) {
    struct Case {
        int allowRetry;
        bool emptyRetryText, emptyExitText;
        int wrongTries;
        QStringList boxes; // "caption: text" of every box, in order
        bool closed;       // the last attempt closed the window
    };
    // These texts are the defaults of SecurityType: the cases clear them or leave them alone, but
    // set no others.
    const QString retry = "Invalid: Invalid user name or password, please retry.";
    const QString exit = "Exit: Invalid user name or password, autorun will exit.";
    // AllowRetry is the number of tries. With 3, two failures ask again and the third closes; 0
    // and 1 both close on the first; -1 still asks after six. An empty text drops the box but
    // changes neither the count nor the close.
    const Case cases[] = {
        {3, false, false, 3, {retry, retry, exit}, true},
        {3, false, false, 2, {retry, retry}, false},
        {1, false, false, 1, {exit}, true},
        {0, false, false, 1, {exit}, true},
        {-1, false, false, 6, {retry, retry, retry, retry, retry, retry}, false},
        {3, true, false, 2, {}, false},
        {1, false, true, 1, {}, true},
    };
    for (const Case& c : cases) {
        SecurityType s;
        s.LoginType = 1;
        s.UserName = "ann";
        s.Password = "pw";
        s.AllowRetry = c.allowRetry;
        if (c.emptyRetryText) s.ErrMessageInfo.clear();
        if (c.emptyExitText) s.CannotRetryMessageInfo.clear();
        LoginRules r(s);
        QStringList boxes;
        bool closed = false;
        for (int i = 0; i < c.wrongTries; ++i) {
            const auto a = r.checkUser("ann", i % 2 ? "PW" : "pw "); // case and blanks count
            EXPECT_FALSE(a.passed);
            if (a.box) {
                boxes << a.box->caption + ": " + a.box->text;
                // The box is marked as an error just when the attempt also closes the window; a
                // retry box is not.
                EXPECT_EQ(a.box->error, a.close);
            }
            closed = a.close;
        }
        EXPECT_EQ(boxes, c.boxes) << "AllowRetry " << c.allowRetry;
        EXPECT_EQ(closed, c.closed) << "AllowRetry " << c.allowRetry;
        EXPECT_EQ(r.FailedTries, c.wrongTries);
    }
    // With nothing set, an empty name and password match. A single blank does not, so the input is
    // not trimmed.
    SecurityType empty;
    LoginRules blank(empty);
    EXPECT_TRUE(blank.checkUser("", "").passed);
    EXPECT_FALSE(blank.checkUser(" ", "").passed);
    SecurityType code;
    code.AuthenticationCode = "A-17";
    LoginRules byCode(code);
    EXPECT_FALSE(byCode.checkCode("a-17").passed);
    EXPECT_TRUE(byCode.checkCode("A-17").passed);
}

namespace {

// The test sets tick, isStopped and works by hand. replay leaves isStopped as it is, so a sound
// once marked as stopped asks for a replay on each later tick.
struct FakeSplashSound : SplashSound {
    QStringList calls; // "tick N: what"
    int tick = 0;
    bool isStopped = false;
    bool works = true;
    bool start(const QString& path) override {
        calls << QString("%1 start %2").arg(tick).arg(path);
        return works;
    }
    bool stopped() const override { return isStopped; }
    void replay() override { calls << QString("%1 replay").arg(tick); }
    void close() override { calls << QString("%1 close").arg(tick); }
};

// The rules work on the sound member itself, which is declared first and so outlives them on
// destruction.
struct SplashRun {
    FakeSplashSound sound;
    std::unique_ptr<SplashRules> rules;
    QList<int> closedAt;
    SplashRun(int time, int delay, int style, bool clickStop = true) {
        SplashFields s;
        s.SplashTime = time;
        s.SplashSoundDelay = delay;
        s.SplashSoundStyle = style;
        s.SplashClickStop = clickStop;
        rules = std::make_unique<SplashRules>(s, "/disc/s.wav", sound);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            // tick() raises Ticks before it acts, so the number for the log is set one ahead.
            // Calls made within the first tick are then logged as "1", and closedAt reads the same
            // number afterwards.
            sound.tick = rules->Ticks + 1;
            if (rules->tick()) closedAt << rules->Ticks;
        }
    }
};

} // namespace

TEST(PlayerRules, SplashSoundTickByTick) {
    {
        SplashRun r(3, 3, 2); // the window closes at the third tick; the sound never starts
        r.ticks(10);
        EXPECT_EQ(r.closedAt, QList<int>{3});
        // Looks for "start" alone, because closing a sound that never started is allowed here.
        EXPECT_FALSE(r.sound.calls.filter("start").size());
    }
    {
        SplashRun r(2, 5, 0); // starts three ticks after the close, over the menu
        r.ticks(8);
        EXPECT_EQ(r.closedAt, QList<int>{2});
        EXPECT_EQ(r.sound.calls, QStringList{"5 start /disc/s.wav"});
    }
    {
        SplashRun r(2, 0, 1); // style 1 repeats after the splash
        r.ticks(1);
        r.sound.isStopped = true;
        r.ticks(3);
        EXPECT_EQ(r.sound.calls, (QStringList{"1 start /disc/s.wav", "2 replay", "3 replay", "4 replay"}));
    }
    {
        SplashRun r(2, 0, 3); // style 3 repeats only while shown, and stops at the end
        r.ticks(1);
        r.sound.isStopped = true;
        r.ticks(3);
        // The tick that reaches SplashTime still replays and then closes. Later ticks close again,
        // so close() has to bear repeated calls.
        EXPECT_EQ(r.sound.calls, (QStringList{"1 start /disc/s.wav", "2 replay", "2 close", "3 close", "4 close"}));
    }
    {
        SplashRun r(4, 0, 0, false); // ClickStop "0": click and key do nothing
        r.ticks(1);
        EXPECT_FALSE(r.rules->clickOrKey());
        EXPECT_TRUE(r.rules->shown());
        r.ticks(3);
        EXPECT_EQ(r.closedAt, QList<int>{4});
    }
    {
        SplashRun r(5, 0, 2); // clicked at the first second: closes at once, the sound stops at SplashTime
        r.ticks(1);
        EXPECT_TRUE(r.rules->clickOrKey());
        EXPECT_FALSE(r.rules->shown());
        r.ticks(3);
        EXPECT_EQ(r.sound.calls, QStringList{"1 start /disc/s.wav"});
        r.ticks(1);
        EXPECT_EQ(r.sound.calls, (QStringList{"1 start /disc/s.wav", "5 close"}));
        // tick() reports no close for a window that a click has already closed, so the owner is
        // not told a second time.
        EXPECT_TRUE(r.closedAt.isEmpty());
    }
    {
        SplashRun r(2, 0, 1); // a sound that does not play never repeats
        r.sound.works = false;
        r.ticks(1);
        r.sound.isStopped = true;
        r.ticks(3);
        EXPECT_EQ(r.sound.calls, QStringList{"1 start /disc/s.wav"});
    }
}
