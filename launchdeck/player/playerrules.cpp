/*
 * Holds the decisions behind the player's windows, apart from the widgets that show them.
 * Placement and background painting are plain functions of their arguments, while hovering
 * compares the mouse position with a flag kept in each object and reports only changes to a view.
 * The agreement, login and splash classes keep their state between calls: the caller feeds in
 * presses, attempts or ticks and acts on the result. The splash also drives a sound channel it
 * does not own.
 */
#include "launchdeck/player/playerrules.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace kva::launchdeck {

// The text must match exactly: on the 7th "7" passes and "07" does not. The empty list is tested
// first because first() needs an element; further arguments are ignored.
bool CheckTestMode(const QStringList& arguments, int dayOfMonth) {
    return !arguments.isEmpty() && arguments.first() == QString::number(dayOfMonth);
}

int half(int x) {
    return x / 2; // C++ division drops the fraction toward zero
}

// 2.5 becomes 2 and 3.5 becomes 4.
int roundEven(double x) {
    return int(std::nearbyint(x)); // the default rounding mode goes to the even neighbour
}

// Margins are percentages of the whole screen, not of the space left over. With a screen 1000
// wide, a window 400 wide and a margin of 10, left is 100 and right is 600 - 100 = 500. Nothing is
// clamped, so a large margin or window can give a corner off the screen.
std::optional<QPoint> WindowPlacement(int location, int hMargin, int vMargin, QSize screen, QSize window) {
    const int sw = screen.width(), sh = screen.height(), fw = window.width(), fh = window.height();
    const double h = hMargin / 100.0, v = vMargin / 100.0;
    const int left = roundEven(sw * h);
    const int right = roundEven((sw - fw) - sw * h);
    const int top = roundEven(sh * v);
    const int bottom = roundEven((sh - fh) - sh * v);
    // Each side is halved before subtracting, which can differ by one from halving the difference:
    // 1024 and 801 give 512 - 400 = 112, not 111. A centred axis ignores its margin.
    const int centreX = half(sw) - half(fw);
    const int middleY = half(sh) - half(fh);
    switch (location) {
    case 1: return QPoint(left, middleY);
    case 2: return QPoint(centreX, top);
    case 3: return QPoint(right, middleY);
    case 4: return QPoint(centreX, bottom);
    case 5: return QPoint(left, top);
    case 6: return QPoint(right, top);
    case 7: return QPoint(right, bottom);
    case 8: return QPoint(left, bottom);
    default: return std::nullopt;
    }
}

// Styles 3 to 10 use the same arithmetic as WindowPlacement's locations 1 to 8, in the same order,
// so a change to one probably belongs in both.
LogoPlacement PlaceLogo(int style, int hMargin, int vMargin, QSize screen, QSize picture) {
    const int sw = screen.width(), sh = screen.height(), w = picture.width(), hgt = picture.height();
    const double h = hMargin / 100.0, v = vMargin / 100.0;
    const int left = roundEven(sw * h);
    const int right = roundEven((sw - w) - sw * h);
    const int top = roundEven(sh * v);
    const int bottom = roundEven((sh - hgt) - sh * v);
    const int centreX = half(sw) - half(w);
    const int middleY = half(sh) - half(hgt);
    auto at = [](int x, int y) { return LogoPlacement{LogoPlacement::At, QPoint(x, y)}; };
    switch (style) {
    case 0: return {LogoPlacement::Centre, {}};
    case 1: return {LogoPlacement::Stretch, {}};
    case 2: return {LogoPlacement::Tile, {}};
    case 3: return at(left, middleY);
    case 4: return at(centreX, top);
    case 5: return at(right, middleY);
    case 6: return at(centreX, bottom);
    case 7: return at(left, top);
    case 8: return at(right, top);
    case 9: return at(right, bottom);
    case 10: return at(left, bottom);
    default: return {LogoPlacement::AsCreated, {}};
    }
}

// rgb() leaves out alpha, so colours differing only in transparency count as equal.
bool IsPlainBackground(int style, QColor gradient, QColor surface) {
    return style == 7 || style == 8 || gradient.rgb() == surface.rgb();
}

namespace {
// t must lie in 0 to 1 to keep the channels within 0 to 255. Halfway from 0 to 255 is 127.5, which
// rounds to 128; alpha is dropped.
QColor blend(QColor a, QColor b, double t) {
    return QColor(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                  int(std::lround(a.green() + (b.green() - a.green()) * t)),
                  int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}
} // namespace

void PaintGradient(QImage* target, QSize span, int style, QColor back, QColor gradient) {
    QPainter p(target);
    const double w = span.width(), h = span.height();
    auto linear = [&](QPointF from, QPointF to, QColor a, QColor b) {
        QLinearGradient g(from, to);
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        p.fillRect(QRectF(0, 0, w, h), g);
    };
    // One colour per row or column, so the edges hold the end colours exactly.
    auto rows = [&](QColor top, QColor bottom) {
        const int n = span.height();
        // Dividing by n - 1 puts the end colour on the last row: five rows get 0, 0.25, 0.5, 0.75
        // and 1. A single row would divide by zero, so it takes the first colour.
        for (int y = 0; y < n; ++y) p.fillRect(QRectF(0, y, w, 1), blend(top, bottom, n > 1 ? double(y) / (n - 1) : 0));
    };
    auto columns = [&](QColor left, QColor right) {
        const int n = span.width();
        for (int x = 0; x < n; ++x) p.fillRect(QRectF(x, 0, 1, h), blend(left, right, n > 1 ? double(x) / (n - 1) : 0));
    };
    switch (style) {
    case 0: rows(gradient, back); break;
    case 1: rows(back, gradient); break;
    case 2: columns(gradient, back); break;
    case 3: columns(back, gradient); break;
    case 5: linear({0, 0}, {w - 1, h - 1}, back, gradient); break;
    case 6: linear({0, h - 1}, {w - 1, 0}, back, gradient); break;
    case 4: {
        // Rings: nested rectangles, each a step nearer the centre colour.
        const int steps = std::max(1, int(std::min(w, h) / 2));
        // At most 128 rings: a 400 by 300 span has 150 steps but draws 128.
        const int n = std::min(steps, 128);
        for (int i = 0; i < n; ++i) {
            const double inset = std::min(w, h) / 2.0 * i / n;
            // Drawn from the outside in, each ring covering the middle of the one before; the
            // reverse order would leave only the outermost. A lone ring gets the back colour.
            p.fillRect(QRectF(inset, inset, w - 2 * inset, h - 2 * inset), blend(back, gradient, double(i) / std::max(1, n - 1)));
        }
        break;
    }
    default: p.fillRect(QRectF(0, 0, w, h), back); break;
    }
}

QImage MenuBackground(QSize size, int style, QColor back, QColor gradient, QColor outerPanel) {
    // An empty size is raised to one pixel, because a null image cannot be painted on.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    if (IsPlainBackground(style, gradient, outerPanel))
        image.fill(back);
    else
        PaintGradient(&image, size + QSize(2, 2), style, back, gradient);
    return image;
}

// Calling again with the same index shows nothing new, since only a change of MouseOver counts as
// entering or leaving. An index of -1 matches no object, so the hot one leaves.
void UpdateHover(ObjectList& objects, int index, HoverView& view) {
    for (int i = 0; i < int(objects.size()); ++i) {
        AutoObjectType& o = *objects[i];
        const bool hot = o.MouseOver;
        const bool entering = i == index && !hot;
        const bool leaving = i != index && hot;
        if (entering || leaving) {
            switch (o.Kind) {
            case kLabel: view.showFont(i, entering ? o.HoverFont : o.Font); break;
            case kButton:
                if (entering) {
                    if (o.HoverGlyph) view.showGlyph(i, &*o.HoverGlyph);
                } else {
                    // Leaving passes null when the button has no glyph of its own, whereas
                    // entering without a hover glyph keeps the current picture.
                    view.showGlyph(i, o.Glyph ? &*o.Glyph : nullptr);
                }
                view.showFont(i, entering ? o.HoverFont : o.Font);
                break;
            case kImage:
                if (entering && o.HoverPicture) view.showPicture(i, *o.HoverPicture);
                if (leaving && o.Picture) view.showPicture(i, *o.Picture);
                break;
            default: break;
            }
        }
        // Kept for kinds without a hover look too.
        o.MouseOver = i == index;
    }
}

// Styles 0 and 1 start unaccepted and need a press. Style 2 starts accepted and no press revokes
// it. Any other style also skips the window.
AgreementRules::AgreementRules(const AgreementType& s) {
    switch (s.ViewStyle) {
    case 0:
        radios_ = true;
        agreeChecked = s.DefaultOption == 1;
        notAgreeChecked = s.DefaultOption == 0;
        break;
    case 1:
        twoButtons_ = true;
        agreeDefault_ = s.DefaultOption == 1;
        break;
    case 2: Accepted = true; break;
    default:
        show_ = false;
        Accepted = true;
        break;
    }
}

void AgreementRules::press(Press p) {
    switch (p) {
    case Ok:
        // The caller must copy the radio buttons into agreeChecked before this press.
        if (radios_) Accepted = agreeChecked;
        break;
    case Agree: Accepted = true; break;
    case NotAgree:
    case CloseBox: break;
    }
}

LoginRules::Answer LoginRules::checkUser(const QString& user, const QString& password) {
    if (user == s_.UserName && password == s_.Password) return {true, true, std::nullopt};
    return fail();
}

LoginRules::Answer LoginRules::checkCode(const QString& code) {
    if (code == s_.AuthenticationCode) return {true, true, std::nullopt};
    return fail();
}

// With AllowRetry 3 the first two failures may retry and the third closes; 0 and 1 both close on
// the first, and a negative value never does. User and code attempts share the count. An empty
// message drops the box, not the closing.
LoginRules::Answer LoginRules::fail() {
    ++FailedTries;
    Answer a;
    if (s_.AllowRetry < 0 || FailedTries < s_.AllowRetry) {
        if (!s_.ErrMessageInfo.isEmpty()) a.box = Box{s_.ErrMessageInfo, s_.ErrMessageCaption, false};
    } else {
        if (!s_.CannotRetryMessageInfo.isEmpty())
            a.box = Box{s_.CannotRetryMessageInfo, s_.CannotRetryMessageCaption, true};
        a.close = true;
    }
    return a;
}

// Styles 0 and 1 let the sound outlive the window, 2 and 3 cut it at SplashTime; 1 and 3 repeat.
// With SplashTime 5 and a delay of 8, styles 0 and 1 start at tick 8, while 2 and 3 stay silent.
bool SplashRules::tick() {
    ++Ticks;
    const int style = s_.SplashSoundStyle;
    if (SoundStarted && SoundDue && sound_.stopped() && (style == 1 || (style == 3 && shown_))) sound_.replay();
    bool close = false;
    if (Ticks >= s_.SplashTime) {
        if (style == 2 || style == 3) sound_.close();
        // True at most once, because shown_ is cleared right after; later ticks serve only the
        // sound.
        close = shown_;
        shown_ = false;
    }
    if (!SoundDue && Ticks >= s_.SplashSoundDelay && (shown_ || style == 0 || style == 1)) {
        // Set whether or not the start succeeds, so it is tried only once.
        SoundDue = true;
        StartSound();
    }
    return close;
}

// The sound is left alone: styles 2 and 3 still end it at SplashTime, though style 3 stops
// repeating at once.
bool SplashRules::clickOrKey() {
    if (!s_.SplashClickStop || !shown_) return false;
    shown_ = false;
    return true;
}

void SplashRules::StartSound() {
    if (soundPath_.isEmpty()) return;
    // A missing or unplayable sound stays silent, and then never repeats.
    SoundStarted = sound_.start(soundPath_);
}

} // namespace kva::launchdeck
