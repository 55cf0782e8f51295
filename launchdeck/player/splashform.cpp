/*
 * Shows the splash picture in a frameless dialog and plays its sound. The settings are read and
 * checked first, then the dialog runs modally while a one-second timer feeds SplashRules, which
 * decides when to close and when the sound starts, repeats or ends. Closing only hides the dialog;
 * the timer goes on ticking in the application's event loop, so the returned object must be kept
 * for as long as the sound may play.
 */
#include "launchdeck/player/splashform.h"

#include "launchdeck/model/picture.h"
#include "launchdeck/model/settingsfile.h"
#include "launchdeck/player/links.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace kva::launchdeck {

namespace {

class MediaSplashSound : public SplashSound {
public:
    MediaSplashSound() { player_.setAudioOutput(&output_); }
    bool start(const QString& path) override {
        if (!QFileInfo(path).isFile()) return false;
        // Only an error already reported by this point is caught here; the check after play()
        // repeats the test.
        player_.setSource(QUrl::fromLocalFile(path));
        if (player_.error() != QMediaPlayer::NoError) return false;
        player_.play();
        return player_.error() == QMediaPlayer::NoError;
    }
    bool stopped() const override { return player_.playbackState() == QMediaPlayer::StoppedState; }
    void replay() override {
        player_.setPosition(0);
        player_.play();
    }
    // SplashRules calls this on each tick from SplashTime on in styles 2 and 3, even if nothing
    // was started, so it must bear repetition.
    void close() override {
        player_.stop();
        player_.setSource(QUrl());
    }

private:
    QMediaPlayer player_;
    QAudioOutput output_;
};

} // namespace

TSplashForm::TSplashForm(const SplashFields& settings, const QImage& picture, const QString& soundPath,
                         std::unique_ptr<SplashSound> sound, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), sound_(std::move(sound)) {
    setObjectName(QStringLiteral("TSplashForm"));
    // Must come before the rules are made, as they keep a reference to the sound.
    if (!sound_) sound_ = std::make_unique<MediaSplashSound>();
    rules_ = std::make_unique<SplashRules>(settings, soundPath, *sound_);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap::fromImage(picture));
    // QLabel has no click signal, so mouse releases are caught through eventFilter.
    Image1->installEventFilter(this);
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);
    // Style 0 keeps the picture's own size, centred on the screen; any other style stretches it
    // over the whole screen.
    if (settings.SplashStyle == 0) {
        resize(picture.size());
        Image1->setGeometry(QRect(QPoint(0, 0), picture.size()));
        move(screen.center() - rect().center());
    } else {
        setGeometry(screen);
        Image1->setScaledContents(true);
        Image1->setGeometry(rect());
        setWindowState(Qt::WindowMaximized);
    }
    Timer1 = new QTimer(this);
    // Not started here: ShowSplash does that, and a form built directly does not tick until Timer1
    // is started.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TSplashForm::Timer1Timer);
}

TSplashForm::~TSplashForm() = default;

void TSplashForm::Timer1Timer() {
    if (rules_->tick()) {
        rules_->closed();
        accept();
    }
}

void TSplashForm::Image1Click() {
    if (rules_->clickOrKey()) accept();
}

// Not passed on to QDialog, whose own handling of Esc would close the window whatever the settings
// say.
void TSplashForm::keyPressEvent(QKeyEvent*) {
    Image1Click(); // any key, Esc included, counts only when the click stops the splash
}

bool TSplashForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) Image1Click();
    return QDialog::eventFilter(watched, event);
}

std::unique_ptr<TSplashForm> ShowSplash(const QString& discFolder) {
    SplashFields s;
    if (!QFileInfo(resolvePath(discFolder + QStringLiteral("/autorun.spl"))).isFile()) return nullptr;
    LoadSplashFile(discFolder, &s);
    if (!s.SplashEnabled || s.SplashImage.isEmpty()) return nullptr;
    // The name is appended straight to the folder, so "a.bmp" needs the separator to become
    // "\a.bmp".
    if (!s.SplashImage.startsWith(QLatin1Char('\\'))) s.SplashImage.prepend(QLatin1Char('\\'));
    const QString picturePath = resolvePath(discFolder + s.SplashImage);
    // Unlike a missing settings file or a disabled splash, which return silently, a missing
    // picture is reported.
    if (!QFileInfo(picturePath).isFile()) {
        ShowErrorBox(QStringLiteral("File not found \"%1\".").arg(picturePath));
        return nullptr;
    }
    QString sound;
    if (!s.SplashSound.isEmpty()) {
        if (!s.SplashSound.startsWith(QLatin1Char('\\'))) s.SplashSound.prepend(QLatin1Char('\\'));
        sound = resolvePath(discFolder + s.SplashSound);
        // An empty path makes SplashRules skip the sound, and the picture is still shown.
        if (!InsideFolder(discFolder, sound)) sound.clear(); // nothing is played from off the disc
    }
    auto form = std::make_unique<TSplashForm>(s, loadPicture(picturePath), sound);
    // Started before exec(), which blocks until the dialog closes and whose event loop delivers
    // the ticks.
    form->Timer1->start();
    form->exec();
    return form;
}

} // namespace kva::launchdeck
