#pragma once
// The menu window and the full-screen background behind it. The windows
// show what launchdeck/player/playerrules.h decides and run links through
// LinkRunner; the start sequence is one call, so tests run it in process.
#include "launchdeck/model/menu.h"
#include "launchdeck/player/links.h"
#include "launchdeck/player/objectcontrols.h"
#include "launchdeck/player/playerrules.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QTextBrowser;

namespace kva::launchdeck {

class TAutoRunForm : public QWidget, public MenuWindow, private HoverView {
    Q_OBJECT
public:
    // `arguments` without the program; `dayOfMonth` today's, for the test mark.
    TAutoRunForm(MenuModel& model, Desktop& desktop, SoundChannel& sound, const QStringList& arguments,
                 int dayOfMonth, QWidget* parent = nullptr);
    ~TAutoRunForm() override;

    bool Testing = false;
    QString PlayFilePath;
    // Set when the start read AutoRun.ext already (it is read once).
    bool settingsLoaded = false;
    // How the start sequence ends the program; QCoreApplication::exit by default.
    std::function<void(int code)> endApplication;

    enum class StartResult { Designer, Playing, NoMenu, BadSettings, Declined, NotLoggedIn };
    // The start sequence (the one-shot timer runs it once).
    StartResult Timer1Timer();
    QTimer* Timer1 = nullptr;

    // The designer's grid dots on the background (designer mode only).
    struct { bool show = false; int x = 8, y = 8; } DesignGrid;
    void PaintBackground();
    void ObjectClick(int tag);
    void ObjectMouseMove(int tag);
    void Image1MouseMove();
    LinkRunner& links() { return *links_; }

    // The parts tests look at.
    QFrame* Panel = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QWidget* controlOf(int index) const;

    // MenuWindow
    void rebuildObjects() override;
    ObjectView* viewOf(const AutoObjectType& object) override;
    void attachHandlers() override;
    void applyMenuWindow(const QString& iconPath) override;

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showFont(int index, const FontValue& font) override;
    void showGlyph(int index, const QImage* picture) override;
    void showPicture(int index, const QImage& picture) override;
    void anchorClicked(QTextBrowser* browser, const QUrl& url);
    void openWebPage(QTextBrowser* browser, const QUrl& url);
    void applyMask();

    MenuModel& model_;
    Desktop& desktop_;
    std::unique_ptr<LinkRunner> links_;
    std::vector<std::unique_ptr<ObjectControl>> controls_;
    QPixmap defaultGlyph_;
    QList<QPixmap> slidePictures_;
    QNetworkAccessManager* network_ = nullptr;
    bool initializing_ = false;
};

// The screen-filling background: no input, never the focus, painted once.
class TFullScreenForm : public QWidget {
    Q_OBJECT
public:
    explicit TFullScreenForm(MenuModel& model, QWidget* parent = nullptr);
    // Shows the window when the settings ask for it (they are read already).
    void Start();
    // The one painting, 100 ms after the window shows.
    void Timer1Timer();
    QTimer* Timer1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    MenuModel& model_;
};

} // namespace kva::launchdeck
