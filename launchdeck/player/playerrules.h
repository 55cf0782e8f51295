#pragma once
// What the player's windows decide, as plain functions and small state
// classes: the test mark, the window and logo placement, the gradient, the
// hover looks, the agreement and login answers and the splash's seconds.
// The windows only show what these say, so tests check them without a screen.
#include "launchdeck/model/menu.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QStringList>
#include <optional>

namespace kva::launchdeck {

// A test run of the designer's save-and-test passes today's day of the month
// (no leading zero) as the first argument.
bool CheckTestMode(const QStringList& arguments, int dayOfMonth);

// x / 2 with the fraction dropped toward zero, and the nearest integer with
// halves to the even neighbour: the two roundings the placements use.
int half(int x);
int roundEven(double x);

// The menu window's top-left corner for MenuSettings.FormLocation; nothing
// when the window stays where the play file put it.
std::optional<QPoint> WindowPlacement(int location, int hMargin, int vMargin, QSize screen, QSize window);

// Where the full-screen background's logo goes.
struct LogoPlacement {
    enum Mode { Centre, Stretch, Tile, At, AsCreated } mode = AsCreated;
    QPoint topLeft; // At only
};
LogoPlacement PlaceLogo(int style, int hMargin, int vMargin, QSize screen, QSize picture);
inline constexpr QSize kLogoAreaAsCreated{584, 362};

// Styles 7 and 8, and a gradient colour equal to the surface's own, paint
// the back colour alone.
bool IsPlainBackground(int style, QColor gradient, QColor surface);
// Paints the gradient of `style` (0 to 6) from `back` and `gradient` over
// `span`, drawn into `target` at (0, 0); a span larger than the target
// runs past its right and bottom edges.
void PaintGradient(QImage* target, QSize span, int style, QColor back, QColor gradient);
// The menu window's background picture of `size`: plain or a gradient that
// spans two pixels more each way.
QImage MenuBackground(QSize size, int style, QColor back, QColor gradient, QColor outerPanel);

// What a hover change shows on the controls.
class HoverView {
public:
    virtual ~HoverView() = default;
    virtual void showFont(int index, const FontValue& font) = 0;
    // A null picture: the menu window's default button picture.
    virtual void showGlyph(int index, const QImage* picture) = 0;
    virtual void showPicture(int index, const QImage& picture) = 0;
};
// `index`: the object under the mouse, or -1 for none.
void UpdateHover(ObjectList& objects, int index, HoverView& view);

// The agreement window's state through its buttons.
class AgreementRules {
public:
    explicit AgreementRules(const AgreementType& settings);
    // False: no window at all (the answer is then true).
    bool show() const { return show_; }
    bool radiosShown() const { return radios_; }    // view style 0
    bool twoButtons() const { return twoButtons_; } // view style 1
    bool agreeChecked = false;
    bool notAgreeChecked = false;
    // Which of the two buttons is the default (style 1).
    bool agreeIsDefault() const { return agreeDefault_; }
    bool Accepted = false;

    enum Press { Ok, Agree, NotAgree, CloseBox };
    // The window closes after every press.
    void press(Press p);

private:
    bool show_ = true, radios_ = false, twoButtons_ = false, agreeDefault_ = false;
};

// The login window's answer to one attempt.
class LoginRules {
public:
    explicit LoginRules(const SecurityType& settings) : s_(settings) {}
    struct Box {
        QString text, caption;
        bool error; // error icon, else information
    };
    struct Answer {
        bool passed = false;
        bool close = false;
        std::optional<Box> box;
    };
    Answer checkUser(const QString& user, const QString& password);
    Answer checkCode(const QString& code);
    int FailedTries = 0;

private:
    Answer fail();
    SecurityType s_;
};

// The splash's sound channel as the tick machine sees it.
class SplashSound {
public:
    virtual ~SplashSound() = default;
    // Opens and plays; false on any failure.
    virtual bool start(const QString& path) = 0;
    virtual bool stopped() const = 0;
    virtual void replay() = 0;
    virtual void close() = 0;
};

// The splash's one-second timer, which keeps ticking after the window closed.
class SplashRules {
public:
    SplashRules(const SplashFields& settings, QString soundPath, SplashSound& sound)
        : s_(settings), soundPath_(std::move(soundPath)), sound_(sound) {}
    // Returns true when the window is to close now.
    bool tick();
    // A click on the picture or a key: true when the window closes.
    bool clickOrKey();
    // The window was closed (by the timer or a click).
    void closed() { shown_ = false; }
    bool shown() const { return shown_; }
    int Ticks = 0;
    bool SoundStarted = false;
    bool SoundDue = false;

private:
    void StartSound();
    SplashFields s_;
    QString soundPath_;
    SplashSound& sound_;
    bool shown_ = true;
};

} // namespace kva::launchdeck
