#pragma once
// The control of the menu's MediaPlayer objects: a black display for the
// picture above a bar with play, pause and stop and a position slider. What
// the panel does lives in MediaPanelRules over a small engine interface, so
// tests drive it with a fake engine and ticks of their own; TMediaPanel is
// the widget around it, with Qt Multimedia as the engine.
#include <QFrame>
#include <QString>
#include <memory>

class QPushButton;
class QSlider;
class QTimer;
class QWidget;

namespace kva::launchdeck {

class MediaEngine {
public:
    virtual ~MediaEngine() = default;
    // False when the file cannot be opened (missing, unknown format, no device).
    virtual bool open(const QString& path) = 0;
    virtual bool hasVideo() const = 0;
    // Length and position in the engine's own unit; the slider uses the same.
    virtual qint64 length() const = 0;
    virtual qint64 position() const = 0;
    virtual bool play() = 0;
    virtual void pause() = 0;
    // Stops where the media is; the panel rewinds itself when it must.
    virtual void stop() = 0;
    virtual bool seek(qint64 position) = 0;
    // Neither playing nor paused (also at the end of the media).
    virtual bool stopped() const = 0;
};

enum class MediaButton { Play = 0, Pause = 1, Stop = 2 };

class MediaPanelRules {
public:
    explicit MediaPanelRules(MediaEngine& engine) : engine_(engine) {}

    bool Repeat = true;
    bool AutoPlay = true;

    void setFilename(const QString& path);
    QString filename() const { return filename_; }
    void Play();
    // A control-bar button: its action, then what follows a press.
    void press(MediaButton button);
    // The engine finished a command (opened, reached the end, stopped).
    void PlayerNotify();
    void PanelTimerTick();
    void TrackBarChange(qint64 value);
    // The engine learnt the media's length after opening it.
    void lengthKnown(qint64 length);
    // The engine failed on its own (a bad file found while playing).
    void failed();

    bool notReady() const { return notReady_; }
    MediaButton lastButton() const { return lastButton_; }
    bool enabled(MediaButton b) const { return enabled_[int(b)]; }
    bool sliderEnabled() const { return sliderEnabled_; }
    qint64 sliderMax() const { return sliderMax_; }
    qint64 sliderPage() const { return sliderPage_; }
    qint64 sliderValue() const { return sliderValue_; }
    bool fitVideo() const { return fitVideo_; }

    // Called whenever what the bar shows changed.
    std::function<void()> changed;

private:
    void enableOnly(bool play, bool pause, bool stop);
    void moveSlider(qint64 value);
    void notify();

    MediaEngine& engine_;
    QString filename_;
    bool notReady_ = true;
    MediaButton lastButton_ = MediaButton::Stop;
    bool enabled_[3] = {false, false, false};
    bool settingPosition_ = false;
    bool sliderEnabled_ = false;
    qint64 sliderMax_ = 0;
    qint64 sliderPage_ = 1;
    qint64 sliderValue_ = 0;
    bool fitVideo_ = false;
};

class TMediaPanel : public QFrame {
    Q_OBJECT
public:
    // Without an engine the panel makes its own on Qt Multimedia.
    explicit TMediaPanel(QWidget* parent = nullptr, std::unique_ptr<MediaEngine> engine = nullptr);
    ~TMediaPanel() override;

    void setFilename(const QString& path);
    QString filename() const { return rules_->filename(); }
    void setControlBar(bool on);
    bool controlBar() const;
    void setRepeat(bool on) { rules_->Repeat = on; }
    bool repeat() const { return rules_->Repeat; }
    void setAutoPlay(bool on) { rules_->AutoPlay = on; }
    bool autoPlay() const { return rules_->AutoPlay; }
    void Play() { rules_->Play(); }
    // Puts the slider on the control bar (the player does; the designer not).
    void AttachTrackBar();

    MediaPanelRules& rules() { return *rules_; }
    QWidget* display() const { return display_; }
    QWidget* bar() const { return bar_; }
    QSlider* slider() const { return slider_; }
    QPushButton* button(MediaButton b) const { return buttons_[int(b)]; }
    QTimer* timer() const { return timer_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void showState();
    void layoutParts();

    std::unique_ptr<MediaEngine> engine_;
    std::unique_ptr<MediaPanelRules> rules_;
    QWidget* display_ = nullptr;
    QWidget* bar_ = nullptr;
    QWidget* video_ = nullptr;
    QSlider* slider_ = nullptr;
    QPushButton* buttons_[3] = {};
    QTimer* timer_ = nullptr;
    bool barShown_ = true;
};

} // namespace kva::launchdeck
