#pragma once
// The control of the menu's SlideShow objects: the pictures of one folder,
// one after another, by a timer or by first, previous, next and last, with
// the picture's number and name. SlideShowRules holds what it does over a
// picture sink and ticks the caller gives; TImageSlider is the widget.
#include <QFrame>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QTimer;
class QToolButton;

namespace kva::launchdeck {

enum TDisplayStyle : quint8 { dsNormal = 0, dsCenter = 1, dsStretch = 2 };

class SlideShowRules {
public:
    // Loads and shows one picture; false when it cannot be loaded.
    using ShowFn = std::function<bool(const QString& path)>;
    explicit SlideShowRules(ShowFn show) : show_(std::move(show)) {}

    bool Repeat = true;
    bool AutoStart = true;

    void setWorkDir(const QString& dir);
    QString workDir() const { return workDir_; }
    void setSlideShow(bool on);
    bool slideShow() const { return slideShow_; }

    void ShowPicture(int index);
    void UpdateButtons();
    void ShowFirst();
    void ShowPrevious();
    void ShowNext();
    void ShowLast();
    // A button by its tag (1 slide show .. 5 last); `pressed` is the toggle's state.
    void SliderButtonClick(int tag, bool pressed);
    void SliderTimerTick();

    const QStringList& pictures() const { return pictures_; }
    int currentIndex() const { return index_; }
    // Tags 1-5.
    bool enabled(int tag) const { return enabled_[tag - 1]; }
    QString positionText() const { return position_; }
    QString nameText() const { return name_; }

    std::function<void()> changed;

private:
    ShowFn show_;
    QString workDir_;
    QStringList pictures_;
    int index_ = 0;
    bool slideShow_ = true;
    bool enabled_[5] = {false, false, false, false, false};
    QString position_, name_;
};

class TImageSlider : public QFrame {
    Q_OBJECT
public:
    explicit TImageSlider(QWidget* parent = nullptr);
    ~TImageSlider() override;

    void setWorkDir(const QString& dir) { rules_->setWorkDir(dir); }
    QString workDir() const { return rules_->workDir(); }
    void setInterval(int ms);
    int interval() const;
    void setDisplayStyle(TDisplayStyle style);
    TDisplayStyle displayStyle() const { return style_; }
    void setSlideShow(bool on) { rules_->setSlideShow(on); }
    bool slideShow() const { return rules_->slideShow(); }
    void setControlBar(bool on);
    bool controlBar() const { return barShown_; }
    void setRepeat(bool on) { rules_->Repeat = on; }
    bool repeat() const { return rules_->Repeat; }
    void setAutoStart(bool on) { rules_->AutoStart = on; }
    bool autoStart() const { return rules_->AutoStart; }
    // The five buttons' pictures: slide show, first, previous, next, last.
    void setButtonPictures(const QList<QPixmap>& pictures);

    SlideShowRules& rules() { return *rules_; }
    QToolButton* button(int tag) const { return buttons_[tag - 1]; }
    QLabel* picture() const { return picture_; }
    QLabel* positionBox() const { return position_; }
    QLabel* nameBox() const { return name_; }
    QWidget* bar() const { return bar_; }
    QWidget* display() const { return display_; }
    QTimer* timer() const { return timer_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool showFile(const QString& path);
    void showState();
    void layoutParts();

    std::unique_ptr<SlideShowRules> rules_;
    QWidget* display_ = nullptr;
    QLabel* picture_ = nullptr;
    QWidget* bar_ = nullptr;
    QToolButton* buttons_[5] = {};
    QLabel* position_ = nullptr;
    QLabel* name_ = nullptr;
    QTimer* timer_ = nullptr;
    TDisplayStyle style_ = dsNormal;
    bool barShown_ = true;
};

} // namespace kva::launchdeck
