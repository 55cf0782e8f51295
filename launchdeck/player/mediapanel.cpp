/*
 * Drives one media file from four sides: the bar's buttons, a one-second timer, the slider and the
 * player's signals. They end in MediaPanelRules, which commands the engine, keeps its own copy of
 * the button and slider state and calls changed; the widget then redraws from that copy in
 * showState. Until setFilename succeeds, and again after a failure, notReady_ keeps Play, ticks
 * and slider moves from reaching the engine. QtMediaEngine fits QMediaPlayer to the stop in place
 * that the rules expect.
 */
#include "launchdeck/player/mediapanel.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QTimer>
#include <QVideoWidget>

namespace kva::launchdeck {

void MediaPanelRules::enableOnly(bool play, bool pause, bool stop) {
    enabled_[0] = play;
    enabled_[1] = pause;
    enabled_[2] = stop;
}

// The flag covers the changed call: an owner that writes the value to a slider may set off
// TrackBarChange, which would seek and stop the media on every tick. The value is held within the
// length, so 120 of 100 shows as 100.
void MediaPanelRules::moveSlider(qint64 value) {
    settingPosition_ = true;
    sliderValue_ = std::clamp<qint64>(value, 0, sliderMax_);
    if (changed) changed();
    settingPosition_ = false;
}

// Runs at opening and again when the player reports a length later. A page is a tenth of the
// length, at least 1: 12345 gives 1234, and 5 gives 1. Moving the slider to its present value fits
// it to the new maximum.
void MediaPanelRules::lengthKnown(qint64 length) {
    sliderMax_ = std::max<qint64>(0, length);
    sliderPage_ = std::max<qint64>(1, sliderMax_ / 10);
    moveSlider(sliderValue_);
}

void MediaPanelRules::setFilename(const QString& path) {
    filename_ = path;
    if (!engine_.open(path)) {
        notReady_ = true;
        if (changed) changed();
        return;
    }
    sliderEnabled_ = true;
    fitVideo_ = engine_.hasVideo();
    lengthKnown(engine_.length());
    moveSlider(0);
    notReady_ = false;
    // The open completes like any other command.
    notify();
}

// The repeat in PanelTimerTick comes through here too, so unlike press this does not ask whether
// the Play button is enabled.
void MediaPanelRules::Play() {
    if (notReady_) return;
    // At the end of the media playing starts again from the beginning.
    if (engine_.length() > 0 && engine_.position() >= engine_.length()) engine_.seek(0);
    if (!engine_.play()) {
        notReady_ = true;
        if (changed) changed();
        return;
    }
    lastButton_ = MediaButton::Play;
    enableOnly(false, true, true);
    moveSlider(engine_.position());
}

void MediaPanelRules::press(MediaButton button) {
    if (!enabled_[int(button)]) return;
    switch (button) {
    case MediaButton::Play:
        if (engine_.length() > 0 && engine_.position() >= engine_.length()) engine_.seek(0);
        if (!engine_.play()) {
            notReady_ = true;
            return;
        }
        break;
    case MediaButton::Pause: engine_.pause(); break;
    case MediaButton::Stop: engine_.stop(); break;
    }
    lastButton_ = button;
    // The engine stops in place, so the rewind is done here, before the slider reads the position.
    if (button == MediaButton::Stop) engine_.seek(0);
    if (button == MediaButton::Stop)
        enableOnly(true, false, false);
    else
        enableOnly(false, true, true);
    moveSlider(engine_.position());
}

void MediaPanelRules::notify() {
    if (engine_.stopped()) enableOnly(true, false, false);
    moveSlider(engine_.position());
}

void MediaPanelRules::PlayerNotify() {
    if (notReady_) return;
    notify();
}

void MediaPanelRules::PanelTimerTick() {
    if (notReady_) return;
    moveSlider(engine_.position());
    if (engine_.stopped()) {
        enableOnly(true, false, false);
        // Stopped without Stop as the last button means the media ran out, and Play rewinds it.
        // lastButton_ begins as Stop, so ticks do not start a file that was never played.
        if (Repeat && lastButton_ != MediaButton::Stop) Play();
        else if (changed) changed();
    }
}

// Leaves the media stopped at the chosen place, from where Play goes on, or from the beginning if
// that place is the end. Setting lastButton_ to Stop keeps the next tick from repeating.
void MediaPanelRules::TrackBarChange(qint64 value) {
    if (settingPosition_ || notReady_) return;
    sliderValue_ = value;
    engine_.seek(value); // a failing seek is ignored
    engine_.stop();
    lastButton_ = MediaButton::Stop;
    enableOnly(true, false, false);
    if (changed) changed();
}

// press does not test notReady_, so the buttons are switched off as well.
void MediaPanelRules::failed() {
    notReady_ = true;
    enableOnly(false, false, false);
    if (changed) changed();
}

namespace {

// Qt Multimedia as the engine. QMediaPlayer's stop rewinds, so a stop in
// place is a pause that the engine remembers as a stop.
class QtMediaEngine : public MediaEngine {
public:
    QtMediaEngine(QVideoWidget* video) {
        player_.setAudioOutput(&audio_);
        player_.setVideoOutput(video);
    }
    bool open(const QString& path) override {
        if (!QFileInfo(path).isFile()) return false;
        player_.setSource(QUrl::fromLocalFile(path));
        stoppedHere_ = true;
        return player_.error() == QMediaPlayer::NoError &&
               player_.mediaStatus() != QMediaPlayer::InvalidMedia;
    }
    bool hasVideo() const override { return player_.hasVideo(); }
    qint64 length() const override { return player_.duration(); }
    qint64 position() const override { return player_.position(); }
    bool play() override {
        stoppedHere_ = false;
        player_.play();
        return player_.error() == QMediaPlayer::NoError;
    }
    void pause() override { player_.pause(); }
    void stop() override {
        // Set before the pause, which can signal a state change at once: PlayerNotify then asks
        // stopped() and must already see a stop.
        stoppedHere_ = true;
        player_.pause();
    }
    bool seek(qint64 position) override {
        player_.setPosition(position);
        return true;
    }
    bool stopped() const override {
        return player_.playbackState() == QMediaPlayer::StoppedState ||
               (stoppedHere_ && player_.playbackState() == QMediaPlayer::PausedState);
    }
    QMediaPlayer player_;
    QAudioOutput audio_;
    bool stoppedHere_ = true;
};

} // namespace

TMediaPanel::TMediaPanel(QWidget* parent, std::unique_ptr<MediaEngine> engine) : QFrame(parent) {
    setObjectName("TMediaPanel");
    resize(209, 185);
    display_ = new QWidget(this);
    display_->setAutoFillBackground(true);
    QPalette p = display_->palette();
    p.setColor(QPalette::Window, Qt::black);
    display_->setPalette(p);
    bar_ = new QWidget(this);
    const char* names[] = {"Play", "Pause", "Stop"};
    for (int i = 0; i < 3; ++i) {
        buttons_[i] = new QPushButton(QString::fromLatin1(names[i]), bar_);
        // The buttons start at 1, 29 and 57, so the last ends at 84, just short of the slider at
        // 86.
        buttons_[i]->setGeometry(1 + i * 28, 1, 27, 20);
        buttons_[i]->setEnabled(false);
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { rules_->press(MediaButton(i)); });
    }
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setEnabled(false);
    slider_->setTickPosition(QSlider::NoTicks);
    timer_ = new QTimer(this);
    timer_->setInterval(1000);

    if (!engine) {
        auto* video = new QVideoWidget(display_);
        video_ = video;
        auto qt = std::make_unique<QtMediaEngine>(video);
        QtMediaEngine* raw = qt.get();
        engine = std::move(qt);
        connect(&raw->player_, &QMediaPlayer::durationChanged, this, [this](qint64 d) { rules_->lengthKnown(d); });
        connect(&raw->player_, &QMediaPlayer::playbackStateChanged, this, [this] { rules_->PlayerNotify(); });
        connect(&raw->player_, &QMediaPlayer::errorOccurred, this, [this] { rules_->failed(); });
    }
    // The rules keep a reference to the engine, so engine_ must be filled before they are made.
    engine_ = std::move(engine);
    rules_ = std::make_unique<MediaPanelRules>(*engine_);
    rules_->changed = [this] { showState(); };
    connect(slider_, &QSlider::valueChanged, this, [this](int v) { rules_->TrackBarChange(v); });
    connect(timer_, &QTimer::timeout, this, [this] { rules_->PanelTimerTick(); });
    timer_->start();
    layoutParts();
}

TMediaPanel::~TMediaPanel() {
    // The slider may still be without a parent.
    if (!slider_->parent()) delete slider_;
}

void TMediaPanel::AttachTrackBar() {
    // setParent hides a widget, so show must follow. From here on the bar owns the slider and
    // deletes it.
    slider_->setParent(bar_);
    slider_->show();
    layoutParts();
}

void TMediaPanel::setFilename(const QString& path) {
    rules_->setFilename(path);
    showState();
}

void TMediaPanel::setControlBar(bool on) {
    barShown_ = on;
    bar_->setVisible(on);
    layoutParts();
}

bool TMediaPanel::controlBar() const {
    return barShown_;
}

void TMediaPanel::showState() {
    for (int i = 0; i < 3; ++i) buttons_[i]->setEnabled(rules_->enabled(MediaButton(i)));
    // Without the block, setMaximum or setValue could signal a change, and TrackBarChange would
    // stop the media; settingPosition_ covers only calls made from moveSlider. The maximum goes
    // before the value because a slider cuts its value to its range.
    QSignalBlocker block(slider_);
    slider_->setEnabled(rules_->sliderEnabled());
    slider_->setMaximum(int(std::min<qint64>(rules_->sliderMax(), std::numeric_limits<int>::max())));
    slider_->setPageStep(int(std::min<qint64>(rules_->sliderPage(), std::numeric_limits<int>::max())));
    slider_->setValue(int(std::min<qint64>(rules_->sliderValue(), std::numeric_limits<int>::max())));
}

void TMediaPanel::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    layoutParts();
}

void TMediaPanel::layoutParts() {
    const int barHeight = 23 + 3;
    const QRect area = contentsRect();
    if (barShown_) {
        // QRect's bottom is the last row inside, hence the + 1: at height 185 without a frame, the
        // bar starts at 184 + 1 - 26 = 159 and the display fills the 159 rows above.
        bar_->setGeometry(area.left(), area.bottom() + 1 - barHeight, area.width(), barHeight);
        display_->setGeometry(area.left(), area.top(), area.width(), area.height() - barHeight);
    } else {
        display_->setGeometry(area);
    }
    // The slider reaches to one pixel before the bar's right edge.
    slider_->setGeometry(86, 1, std::max(0, bar_->width() - 86 - 1), 20);
    if (video_) video_->setGeometry(display_->rect());
}

} // namespace kva::launchdeck
