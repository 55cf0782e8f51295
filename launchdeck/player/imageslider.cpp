/*
 * Plays the pictures of a folder as a slide show, with a bar of buttons to step through them.
 * SlideShowRules keeps the file list and the position; TImageSlider owns the widgets and the
 * timer. Clicks and ticks go to the rules, which call back twice: show_ loads a picture, and
 * changed makes the widget refresh its buttons and texts. The timer keeps running while the show
 * is off, and its ticks are then ignored.
 */
#include "launchdeck/player/imageslider.h"

#include "launchdeck/model/menu.h"
#include "launchdeck/model/picture.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>

namespace kva::launchdeck {

void SlideShowRules::setWorkDir(const QString& dir) {
    // Compares the folder as written, so setting the same one again neither rereads it nor goes
    // back to the first picture.
    if (dir == workDir_) return;
    pictures_.clear();
    // The folder as written, or the one that matches it in another letter case.
    const QString real = resolvePath(dir);
    QDir d(real);
    // QDir matches name filters without regard to case by default, so PHOTO.JPG is found too.
    d.setNameFilters({"*.bmp", "*.jpg", "*.jpeg", "*.gif", "*.ico", "*.emf", "*.wmf"});
    d.setFilter(QDir::Files); // hidden files stay out
    d.setSorting(QDir::Name | QDir::IgnoreCase);
    // QDir takes an empty path as the current folder, whose pictures must not be listed.
    if (!real.isEmpty() && d.exists())
        for (const QString& name : d.entryList()) pictures_ << real + QLatin1Char('/') + name;
    workDir_ = dir;
    index_ = 0;
    // Called here as well as in ShowPicture, so the buttons fit the new list even if it is empty
    // or its first file cannot be loaded.
    UpdateButtons();
    if (!pictures_.isEmpty()) ShowPicture(0);
}

void SlideShowRules::setSlideShow(bool on) {
    slideShow_ = on;
    if (changed) changed();
}

void SlideShowRules::ShowPicture(int index) {
    if (index < 0 || index >= pictures_.size()) return;
    const QString path = pictures_[index];
    // On a failed load the old picture, name and position stay. The callers below have already
    // moved index_, so another step in the same direction goes past the unreadable file.
    if (!show_(path)) return;
    name_ = QFileInfo(path).completeBaseName();
    position_ = QStringLiteral("%1/%2").arg(index + 1).arg(pictures_.size());
    UpdateButtons();
}

void SlideShowRules::UpdateButtons() {
    const int n = int(pictures_.size());
    const int i = index_;
    // Same order as the bar's buttons. With three pictures and index 0, the slide show, next and
    // last are enabled; first and previous are not.
    enabled_[0] = n > 0;
    enabled_[1] = n > 0 && i != 0;
    enabled_[2] = n > 0 && i > 0;
    enabled_[3] = n > 0 && i < n - 1;
    enabled_[4] = n > 0 && i + 1 != n;
    if (changed) changed();
}

void SlideShowRules::ShowFirst() {
    if (index_ > 0) {
        index_ = 0;
        ShowPicture(index_);
    }
}

void SlideShowRules::ShowPrevious() {
    const int n = int(pictures_.size());
    if (n < 2 || index_ < 1) return;
    // ShowNext can move index_ to n, one past the end. It is pulled back to the last picture
    // before stepping, so with n = 3 an index of 3 leads to 1.
    if (index_ >= n) index_ = n - 1;
    --index_;
    ShowPicture(index_);
}

void SlideShowRules::ShowNext() {
    const int n = int(pictures_.size());
    if (n < 2) return;
    if (index_ < n) {
        ++index_;
        ShowPicture(index_);
    }
}

void SlideShowRules::ShowLast() {
    const int n = int(pictures_.size());
    if (index_ < n - 1) {
        index_ = n - 1;
        ShowPicture(index_);
    }
}

void SlideShowRules::SliderButtonClick(int tag, bool pressed) {
    switch (tag) {
    case 1: setSlideShow(pressed); break;
    case 2: ShowFirst(); break;
    case 3: ShowPrevious(); break;
    case 4: ShowNext(); break;
    case 5: ShowLast(); break;
    default: break;
    }
}

void SlideShowRules::SliderTimerTick() {
    const int n = int(pictures_.size());
    if (n == 0 || !slideShow_) return;
    // With three pictures, a tick at index 2 gives 3, which is past the end: Repeat starts again
    // at 0, otherwise the index returns to 2.
    ++index_;
    if (index_ < n) {
        ShowPicture(index_);
    } else if (Repeat) {
        index_ = 0;
        ShowPicture(0);
    } else {
        index_ = n - 1; // the last picture stays
    }
}

TImageSlider::TImageSlider(QWidget* parent) : QFrame(parent) {
    setObjectName("TImageSlider");
    resize(209, 185);
    rules_ = std::make_unique<SlideShowRules>([this](const QString& path) { return showFile(path); });
    // showState uses the buttons and labels, so the rules must not report a change before the
    // constructor has made them.
    rules_->changed = [this] { showState(); };
    display_ = new QWidget(this);
    display_->setAutoFillBackground(true);
    QPalette p = display_->palette();
    p.setColor(QPalette::Window, Qt::black);
    display_->setPalette(p);
    picture_ = new QLabel(display_);
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bar_ = new QWidget(this);
    const char* hints[] = {"Slide Show", "First", "Previous", "Next", "Last"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QToolButton(bar_);
        b->setAutoRaise(true);
        b->setGeometry(2 + 20 * i, 2, 20, 18);
        b->setToolTip(QString::fromLatin1(hints[i]));
        b->setEnabled(false);
        b->setProperty("tag", i + 1);
        if (i == 0) {
            b->setCheckable(true);
            b->setChecked(true);
        }
        connect(b, &QToolButton::clicked, this, [this, b, i](bool checked) {
            rules_->SliderButtonClick(i + 1, i == 0 ? checked : b->isChecked());
        });
        buttons_[i] = b;
    }
    buttons_[4]->move(82, 2);
    position_ = new QLabel(bar_);
    position_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    position_->setGeometry(105, 2, 50, 18);
    name_ = new QLabel(bar_);
    name_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] { rules_->SliderTimerTick(); });
    timer_->start();
    // A hidden widget gets its resize event only when it is about to be shown, so the first layout
    // is made here.
    layoutParts();
}

TImageSlider::~TImageSlider() = default;

bool TImageSlider::showFile(const QString& path) {
    const QImage image = loadPicture(path);
    if (image.isNull()) return false;
    picture_->setPixmap(QPixmap::fromImage(image));
    return true;
}

void TImageSlider::setInterval(int ms) {
    timer_->setInterval(ms);
}

int TImageSlider::interval() const {
    return timer_->interval();
}

void TImageSlider::setDisplayStyle(TDisplayStyle style) {
    if (style == style_) return;
    style_ = style;
    picture_->setScaledContents(style == dsStretch);
    picture_->setAlignment(style == dsCenter ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}

void TImageSlider::setControlBar(bool on) {
    barShown_ = on;
    bar_->setVisible(on);
    layoutParts();
}

void TImageSlider::setButtonPictures(const QList<QPixmap>& pictures) {
    for (int i = 0; i < 5 && i < pictures.size(); ++i) buttons_[i]->setIcon(QIcon(pictures[i]));
}

void TImageSlider::showState() {
    for (int tag = 1; tag <= 5; ++tag) buttons_[tag - 1]->setEnabled(rules_->enabled(tag));
    // setChecked does not emit clicked, so this refresh cannot loop back into the rules.
    buttons_[0]->setChecked(rules_->slideShow());
    position_->setText(rules_->positionText());
    name_->setText(rules_->nameText());
}

void TImageSlider::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    layoutParts();
}

void TImageSlider::layoutParts() {
    const QRect area = contentsRect();
    const int barHeight = 22;
    if (barShown_) {
        // QRect's bottom() is the last row inside, hence the + 1. In an area of 185 rows from 0,
        // the bar starts at 163 and the picture gets the 163 rows above it.
        bar_->setGeometry(area.left(), area.bottom() + 1 - barHeight, area.width(), barHeight);
        display_->setGeometry(area.left(), area.top(), area.width(), area.height() - barHeight);
    } else {
        display_->setGeometry(area);
    }
    picture_->setGeometry(display_->rect());
    name_->setGeometry(160, 2, std::max(0, bar_->width() - 160 - 1), 18);
}

} // namespace kva::launchdeck
