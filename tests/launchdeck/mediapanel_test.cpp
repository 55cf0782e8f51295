// The media panel's rules with a fake engine and ticks of the test's own,
// and the widget's bar and slider.
#include "launchdeck/player/mediapanel.h"
#include "platform/msgbox.h"

#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

using namespace kva;
using namespace kva::launchdeck;

namespace {

// Puts a fake engine under the media panel, whose state, length and position the tests set and
// read directly, so that no sound, video or timer is involved. MediaPanelRules drives the engine
// by open, play, stop and seek, and finds out at a PanelTimerTick what has happened to it in
// between. The last button tells the end of a clip, which may repeat, from a stop that was asked
// for. The final test checks the same rules through the buttons of TMediaPanel, along with the
// layout of its bar and slider.
struct FakeEngine : MediaEngine {
    enum State { Stopped, Playing, Paused };
    bool openOk = true;
    bool playOk = true;
    qint64 len = 100;
    qint64 pos = 0;
    State state = Stopped;
    bool open(const QString&) override { return openOk; }
    bool hasVideo() const override { return false; }
    qint64 length() const override { return len; }
    qint64 position() const override { return pos; }
    bool play() override {
        if (!playOk) return false;
        state = Playing;
        return true;
    }
    void pause() override { state = Paused; }
    // Leaves pos alone, so a position of 0 after the Stop button shows that the rules themselves
    // rewound.
    void stop() override { state = Stopped; }
    // Does not touch the state, so an engine found stopped after a drag was stopped by the rules.
    bool seek(qint64 p) override {
        pos = p;
        return true;
    }
    bool stopped() const override { return state == Stopped; }
    // Nothing tells the rules about the end; they have to notice it at their next tick.
    void runToEnd() {
        pos = len;
        state = Stopped;
    }
};

// What the menu does when it gives the panel its file.
void openLikeTheMenu(MediaPanelRules& rules, const QString& path = "clip.avi") {
    rules.setFilename(path);
    if (rules.AutoPlay) rules.Play();
}

} // namespace

TEST(MediaPanelRules, RepeatStartsAgainAfterTheEndButNotAfterStop) {
    FakeEngine e;
    MediaPanelRules r(e);
    openLikeTheMenu(r);
    EXPECT_EQ(e.state, FakeEngine::Playing);
    EXPECT_FALSE(r.enabled(MediaButton::Play));
    EXPECT_TRUE(r.enabled(MediaButton::Pause));
    e.runToEnd();
    r.PanelTimerTick();
    EXPECT_EQ(e.state, FakeEngine::Playing);
    EXPECT_EQ(e.pos, 0);

    // Repeat is still on, and the engine is as stopped as it was at the end of the clip. What
    // keeps the next two ticks from starting it again is that the last button is now Stop.
    r.press(MediaButton::Stop);
    EXPECT_EQ(e.pos, 0); // stop rewinds
    EXPECT_TRUE(r.enabled(MediaButton::Play));
    EXPECT_FALSE(r.enabled(MediaButton::Stop));
    r.PanelTimerTick();
    r.PanelTimerTick();
    EXPECT_EQ(e.state, FakeEngine::Stopped);
    EXPECT_EQ(r.lastButton(), MediaButton::Stop);

    // Without Repeat the end is the end.
    r.press(MediaButton::Play);
    // Switched off while the clip plays, and the tick after the end already obeys it.
    r.Repeat = false;
    e.runToEnd();
    r.PanelTimerTick();
    EXPECT_EQ(e.state, FakeEngine::Stopped);
    EXPECT_TRUE(r.enabled(MediaButton::Play));
}

TEST(MediaPanelRules, WithoutAutoPlayAnOpenedFileStaysStopped) {
    FakeEngine e;
    MediaPanelRules r(e);
    // Has to be set before openLikeTheMenu, which reads it.
    r.AutoPlay = false;
    openLikeTheMenu(r);
    for (int i = 0; i < 3; ++i) r.PanelTimerTick();
    EXPECT_EQ(e.state, FakeEngine::Stopped);
    EXPECT_FALSE(r.notReady());
    EXPECT_TRUE(r.enabled(MediaButton::Play));
    EXPECT_FALSE(r.enabled(MediaButton::Pause));
    EXPECT_TRUE(r.sliderEnabled());
}

TEST(MediaPanelRules, DraggingTheSliderStopsThereAndPlayGoesOnFromThere) {
    FakeEngine e;
    MediaPanelRules r(e);
    openLikeTheMenu(r);
    e.pos = 30;
    r.PanelTimerTick();
    EXPECT_EQ(r.sliderValue(), 30);
    // Unlike the Stop button, which goes back to 0, a drag stops the engine and leaves it at the
    // chosen place, so that Play continues from 60.
    r.TrackBarChange(60);
    EXPECT_EQ(e.state, FakeEngine::Stopped);
    EXPECT_EQ(e.pos, 60);
    EXPECT_EQ(r.lastButton(), MediaButton::Stop);
    EXPECT_TRUE(r.enabled(MediaButton::Play));
    r.PanelTimerTick(); // the stop by the slider does not repeat
    EXPECT_EQ(e.state, FakeEngine::Stopped);
    r.press(MediaButton::Play);
    EXPECT_EQ(e.state, FakeEngine::Playing);
    EXPECT_EQ(e.pos, 60);
}

TEST(MediaPanelRules, SliderPageIsATenthOfTheLengthAtLeastOne) {
    const struct {
        // The tenth is rounded down and then raised to at least one: 19 gives 1, 20 gives 2, and 5
        // and 0 would give 0 but become 1.
        qint64 length, page;
    } cases[] = {{5, 1}, {0, 1}, {100000, 10000}, {19, 1}, {20, 2}};
    for (const auto& c : cases) {
        FakeEngine e;
        e.len = c.length;
        MediaPanelRules r(e);
        r.setFilename("x");
        EXPECT_EQ(r.sliderMax(), c.length);
        EXPECT_EQ(r.sliderPage(), c.page) << c.length;
    }
}

TEST(MediaPanelRules, AFileThatCannotBeOpenedLeavesEverythingDisabledAndSaysNothing) {
    int boxes = 0;
    // Counts the box and answers OK. The handler refers to a local variable, so it is taken out
    // again before the test ends.
    setMsgBoxHandler([&](const MsgBoxCall&) { return ++boxes, int(vbOK); });
    FakeEngine e;
    e.openOk = false;
    MediaPanelRules r(e);
    openLikeTheMenu(r);
    // A tick must not try to play a file that failed to open, even with Repeat on.
    r.PanelTimerTick();
    EXPECT_TRUE(r.notReady());
    EXPECT_EQ(e.state, FakeEngine::Stopped);
    for (MediaButton b : {MediaButton::Play, MediaButton::Pause, MediaButton::Stop}) EXPECT_FALSE(r.enabled(b));
    EXPECT_FALSE(r.sliderEnabled());
    // A play that fails marks the panel not ready too.
    FakeEngine f;
    f.playOk = false;
    MediaPanelRules s(f);
    openLikeTheMenu(s);
    EXPECT_TRUE(s.notReady());
    EXPECT_EQ(boxes, 0);
    setMsgBoxHandler({});
}

TEST(TMediaPanel, ControlBarAndSlider) {
    auto engine = std::make_unique<FakeEngine>();
    // The panel takes ownership in the next line, so the plain pointer is fetched before the move
    // and is valid only as long as the panel lives.
    FakeEngine* e = engine.get();
    TMediaPanel panel(nullptr, std::move(engine));
    EXPECT_EQ(panel.size(), QSize(209, 185));
    EXPECT_EQ(panel.slider()->parent(), nullptr); // shown only once attached
    panel.AttachTrackBar();
    EXPECT_EQ(panel.slider()->parentWidget(), panel.bar());
    EXPECT_EQ(panel.slider()->geometry().right(), panel.bar()->width() - 2);
    panel.setAutoPlay(false);
    panel.setFilename("song.mid");
    EXPECT_TRUE(panel.button(MediaButton::Play)->isEnabled());
    EXPECT_FALSE(panel.button(MediaButton::Stop)->isEnabled());
    panel.button(MediaButton::Play)->click();
    EXPECT_EQ(e->state, FakeEngine::Playing);
    EXPECT_TRUE(panel.button(MediaButton::Stop)->isEnabled());

    // The control bar takes 26 pixels from the height; once it is hidden, the display fills the
    // whole contents area.
    EXPECT_EQ(panel.display()->height(), panel.contentsRect().height() - 26);
    panel.setControlBar(false);
    EXPECT_FALSE(panel.controlBar());
    // isHidden() is asked because the panel itself is never shown, which would make isVisible()
    // false in either case.
    EXPECT_TRUE(panel.bar()->isHidden());
    EXPECT_EQ(panel.display()->geometry(), panel.contentsRect());
}
