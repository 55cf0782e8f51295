#pragma once
// The splash: a picture shown alone before the menu, optionally with a
// sound. Its one-second timer keeps running after it closed, so a delayed or
// repeating sound carries on over the menu (SplashRules holds the rules).
#include "launchdeck/model/menu.h"
#include "launchdeck/player/playerrules.h"

#include <QDialog>
#include <memory>

class QLabel;
class QTimer;

namespace kva::launchdeck {

class TSplashForm : public QDialog {
    Q_OBJECT
public:
    // Without a sound the splash makes its own on Qt Multimedia.
    TSplashForm(const SplashFields& settings, const QImage& picture, const QString& soundPath,
                std::unique_ptr<SplashSound> sound = nullptr, QWidget* parent = nullptr);
    ~TSplashForm() override;

    void Timer1Timer();
    void Image1Click();
    SplashRules& rules() { return *rules_; }
    QLabel* Image1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<SplashSound> sound_;
    std::unique_ptr<SplashRules> rules_;
};

// Shows the splash of `discFolder` when there is one and returns when it
// has closed; the window stays (hidden) for the rest of the run.
std::unique_ptr<TSplashForm> ShowSplash(const QString& discFolder);

} // namespace kva::launchdeck
