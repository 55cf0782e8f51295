/*
 * Builds a Qt widget for a menu object and keeps it looking like the object's stored values. The
 * widget's class follows the object's kind, and the stored properties are copied onto it at
 * creation and again at each later mirror call. Pictures, clips, pages and folders arrive
 * separately, through calls that test the widget's real class and do nothing on a control of
 * another class. The default glyph and the slide button pictures are only stored when set, so they
 * must be set before the calls that show them.
 */
#include "launchdeck/player/objectcontrols.h"

#include "launchdeck/model/rtf.h"
#include "launchdeck/player/imageslider.h"
#include "launchdeck/player/mediapanel.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMediaPlayer>
#include <QPalette>
#include <QPointer>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVideoWidget>

namespace kva::launchdeck {

// Without the top bit the bytes are red, green and blue from the lowest up: 0x00FF8000 gives red
// 0, green 128, blue 255. With it only the low byte counts: 0x8000000F picks the button face, and
// an index without a case gets the window colour.
QColor colorFromValue(qint32 value) {
    const quint32 v = quint32(value);
    if (v & 0x80000000u) {
        // The system colours the menus use, from the desktop's palette.
        const QPalette p = QApplication::palette();
        switch (v & 0xFF) {
        case 0: return p.color(QPalette::Button);            // scroll bar
        case 2: return p.color(QPalette::Highlight);         // active title
        case 3: return p.color(QPalette::Mid);               // inactive title
        case 4: return p.color(QPalette::Base);              // menu
        case 5: return p.color(QPalette::Base);              // window
        case 6: return p.color(QPalette::Shadow);            // window frame
        case 7: return p.color(QPalette::Text);              // menu text
        case 8: return p.color(QPalette::WindowText);        // window text
        case 9: return p.color(QPalette::HighlightedText);   // title text
        case 10:
        case 11:
        case 12: return p.color(QPalette::Mid);              // borders, workspace
        case 15: return p.color(QPalette::Button);           // button face
        case 17: return p.color(QPalette::Disabled, QPalette::Text); // grey text
        case 18: return p.color(QPalette::ButtonText);       // button text
        case 19: return p.color(QPalette::Text);             // inactive title text
        case 13: return p.color(QPalette::Highlight);        // highlight
        case 14: return p.color(QPalette::HighlightedText);  // highlight text
        case 16: return p.color(QPalette::Dark);             // button shadow
        case 20: return p.color(QPalette::Light);            // button highlight
        case 21: return p.color(QPalette::Shadow);           // dark shadow
        case 22: return p.color(QPalette::Midlight);         // light edge
        case 23: return p.color(QPalette::ToolTipText);      // tip text
        case 24: return p.color(QPalette::ToolTipBase);      // tip background
        default: return p.color(QPalette::Window);
        }
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Style is a set of bits, so 5 gives bold and underlined. A size of zero or less keeps Qt's
// default size. The colour has no place in a QFont; mirror puts it in a label's palette.
QFont fontFromValue(const FontValue& f) {
    QFont font(f.name);
    if (f.size > 0) font.setPointSize(f.size);
    font.setBold(f.style & 1);
    font.setItalic(f.style & 2);
    font.setUnderline(f.style & 4);
    font.setStrikeOut(f.style & 8);
    return font;
}

// A clip plays muted and over and over, as an animation does.
struct ObjectControl::Clip {
    // No audio output is attached to this player, which is what keeps it silent.
    QMediaPlayer player;
};

ObjectControl::ObjectControl(quint8 kind, QWidget* widget, QSize limit) : kind_(kind), widget_(widget), limit_(limit) {}

// Defined here because Clip is complete only in this file. The widget is not deleted: it is a
// child of the panel given to create, and the panel deletes it.
ObjectControl::~ObjectControl() {
    if (clip_) clip_->player.stop();
}

std::unique_ptr<ObjectControl> ObjectControl::create(const AutoObjectType& o, QWidget* panel, bool designer,
                                                     QSize limit) {
    QWidget* w = nullptr;
    switch (o.Kind) {
    case kLabel: w = new QLabel(panel); break;
    case kButton: w = new QToolButton(panel); break;
    case kImage: w = new QLabel(panel); break;
    case kAvi: {
        auto* video = new QVideoWidget(panel);
        w = video;
        break;
    }
    case kHtml:
        // With a plain QFrame here, navigate finds no QTextBrowser and does nothing, so the
        // designer loads no page.
        if (designer) {
            auto* frame = new QFrame(panel);
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            frame->setAutoFillBackground(true);
            QPalette p = frame->palette();
            p.setColor(QPalette::Window, Qt::white);
            frame->setPalette(p);
            w = frame;
        } else {
            auto* browser = new QTextBrowser(panel);
            // A clicked link only emits a signal; the browser does not follow it by itself.
            browser->setOpenLinks(false);
            w = browser;
        }
        break;
    case kRtf: {
        auto* edit = new QTextEdit(panel);
        edit->setReadOnly(true);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setFocusPolicy(Qt::NoFocus);
        w = edit;
        break;
    }
    case kMediaPlayer: w = new TMediaPanel(panel); break;
    case kSlideShow: w = new TImageSlider(panel); break;
    default: return nullptr;
    }
    // The constructor is private and so out of reach of std::make_unique.
    std::unique_ptr<ObjectControl> c(new ObjectControl(o.Kind, w, limit));
    c->mirror(o);
    return c;
}

// The object must be of the kind the control was created for: the casts below follow o.Kind and do
// not check the widget.
void ObjectControl::mirror(const AutoObjectType& o) {
    QWidget* w = widget_;
    w->setObjectName(o.Name);
    w->setToolTip(o.Hint);
    w->setGeometry(QRect(QPoint(o.Left, o.Top), BoundedControlSize(o.Width, o.Height, limit_)));
    w->setCursor(o.Link.Action != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    w->setProperty("tag", o.Tag);
    switch (o.Kind) {
    case kLabel: {
        auto* l = static_cast<QLabel*>(w);
        // Kept whole for controlFont, since the QFont made from it loses the colour.
        font_ = o.ControlFont;
        l->setText(o.Caption);
        l->setFont(fontFromValue(o.ControlFont));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colorFromValue(o.ControlFont.color));
        p.setColor(QPalette::Window, colorFromValue(o.Color));
        l->setPalette(p);
        l->setAutoFillBackground(!o.Transparent);
        // Alignment 2 with Layout 1 centres the text both ways; values without a case here fall
        // back to left and top.
        const Qt::Alignment h = o.Alignment == 1 ? Qt::AlignRight : o.Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
        const Qt::Alignment v = o.Layout == 1 ? Qt::AlignVCenter : o.Layout == 2 ? Qt::AlignBottom : Qt::AlignTop;
        l->setAlignment(h | v);
        l->setWordWrap(o.WordWrap);
        // Comes after text, font and wrapping because the fitted size is worked out from them; it
        // replaces the size set above.
        if (o.AutoSize) l->adjustSize();
        break;
    }
    case kButton: {
        auto* b = static_cast<QToolButton*>(w);
        font_ = o.ControlFont;
        b->setText(o.Caption);
        b->setFont(fontFromValue(o.ControlFont));
        b->setAutoRaise(o.Flat);
        b->setToolButtonStyle(o.Caption.isEmpty() ? Qt::ToolButtonIconOnly
                              : o.Layout >= 2     ? Qt::ToolButtonTextUnderIcon
                                                  : Qt::ToolButtonTextBesideIcon);
        // Reversing the direction moves the icon to the right of the caption, so Layout 0 and 1
        // differ only in the icon's side.
        b->setLayoutDirection(o.Layout == 1 ? Qt::RightToLeft : Qt::LeftToRight);
        break;
    }
    case kImage: {
        auto* l = static_cast<QLabel*>(w);
        l->setScaledContents(o.Stretch);
        l->setAlignment(o.Center ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
        l->setAutoFillBackground(!o.Transparent);
        break;
    }
    case kMediaPlayer: {
        auto* m = static_cast<TMediaPanel*>(w);
        m->setRepeat(o.Repeat);
        m->setAutoPlay(o.AutoPlay);
        m->setControlBar(o.ControlBar);
        break;
    }
    case kSlideShow: {
        auto* s = static_cast<TImageSlider*>(w);
        s->setRepeat(o.Repeat);
        s->setAutoStart(o.AutoStart);
        // The range is checked before the cast, so a stored value past dsStretch becomes dsNormal.
        s->setDisplayStyle(o.DisplayStyle <= dsStretch ? TDisplayStyle(o.DisplayStyle) : dsNormal);
        s->setInterval(std::max(1, o.Interval));
        s->setControlBar(o.ControlBar);
        break;
    }
    default: break;
    }
    // A child added to a panel that is already visible stays hidden until it is shown.
    w->show();
}

// Gives what the last mirror stored for a label or button; the other kinds keep a default
// FontValue.
FontValue ObjectControl::controlFont() const {
    return font_;
}

// Until setDefaultGlyph is called the pixmap is null and the button is left without an icon.
void ObjectControl::showDefaultGlyph() {
    if (auto* b = qobject_cast<QToolButton*>(widget_)) b->setIcon(QIcon(defaultGlyph_));
}

void ObjectControl::showGlyph(const QImage& picture) {
    if (auto* b = qobject_cast<QToolButton*>(widget_)) {
        b->setIcon(QIcon(QPixmap::fromImage(picture)));
        // Without this the icon would be scaled down to the style's usual icon size.
        b->setIconSize(picture.size());
    }
}

// Text labels match as well as images, since both are QLabel, and a pixmap replaces a label's
// text.
void ObjectControl::showPicture(const QImage& picture) {
    auto* l = qobject_cast<QLabel*>(widget_);
    if (!l) return;
    if (picture.isNull())
        l->clear();
    else
        l->setPixmap(QPixmap::fromImage(picture));
}

void ObjectControl::playClip(const QString& path) {
    auto* video = qobject_cast<QVideoWidget*>(widget_);
    if (!video) return;
    // A new player for each clip; the assignment destroys the previous one, which ends its
    // playback.
    clip_ = std::make_unique<Clip>();
    clip_->player.setVideoOutput(video);
    clip_->player.setLoops(QMediaPlayer::Infinite);
    clip_->player.setSource(QUrl::fromLocalFile(path));
    clip_->player.play();
}

void ObjectControl::navigate(const QString& path) {
    if (auto* b = qobject_cast<QTextBrowser*>(widget_)) b->setSource(QUrl::fromLocalFile(path));
}

// QTextBrowser derives from QTextEdit, so a page control would match too; the caller must pick the
// right kind.
void ObjectControl::loadDocument(const QString& path) {
    if (auto* e = qobject_cast<QTextEdit*>(widget_)) loadRtfFile(path, e->document());
}

void ObjectControl::attachTrackBar() {
    if (auto* m = qobject_cast<TMediaPanel*>(widget_)) m->AttachTrackBar();
}

void ObjectControl::openMedia(const QString& path, bool play) {
    auto* m = qobject_cast<TMediaPanel*>(widget_);
    if (!m) return;
    m->setFilename(path);
    if (play) m->Play();
}

// Hands over the list stored by setSlideButtonPictures, which does not reach the slider on its
// own.
void ObjectControl::giveSlideButtonPictures() {
    if (auto* s = qobject_cast<TImageSlider*>(widget_)) s->setButtonPictures(slidePictures_);
}

void ObjectControl::openSlideFolder(const QString& path, bool slideShow) {
    auto* s = qobject_cast<TImageSlider*>(widget_);
    if (!s) return;
    // The folder goes first, so the slide show is switched with the new folder already set.
    s->setWorkDir(path);
    s->setSlideShow(slideShow);
}

} // namespace kva::launchdeck
