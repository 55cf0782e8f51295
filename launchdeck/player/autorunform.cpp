/*
 * Runs a menu on screen: builds its window and controls, paints its background, acts on mouse and
 * link events, and shows a separate full-screen backdrop. Controls sit in a vector parallel to the
 * model's objects, so one index, carried as a tag, finds both. Mouse events pass through
 * eventFilter to the hover update or to ObjectClick, which hands the link to LinkRunner; that may
 * close the window. The start sequence loads settings and menu, places and shows the window, asks
 * for agreement and login, and only then starts music and the start link. The backdrop needs the
 * model's settings loaded first.
 */
#include "launchdeck/player/autorunform.h"

#include "launchdeck/model/menufile.h"
#include "launchdeck/model/picture.h"
#include "launchdeck/model/settingsfile.h"
#include "launchdeck/player/agreementform.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>

namespace kva::launchdeck {

namespace {

constexpr qint32 kButtonFace = qint32(0x8000000F);
// 4 MiB, or 4,194,304 bytes. openWebPage uses it twice: to stop a download that grows past it and
// to cap what it reads from the reply.
constexpr qint64 kMaxWebPage = 4 * 1024 * 1024;

// With no primary screen, 1024 by 768 stands in, so that the placement code still gets a usable
// size.
QSize screenSize() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1024, 768);
}

// A new QPixmap holds undefined pixels, so it is filled with transparency before draw paints on
// it.
QPixmap drawnPicture(QSize size, const std::function<void(QPainter&)>& draw) {
    QPixmap p(size);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return p;
}

} // namespace

// Nests Panel, Panel1 and Image1, and also writes to the model: it sets the starting background
// colour and registers this window as model.Window. The model and the desktop are held by
// reference and must outlive the window.
TAutoRunForm::TAutoRunForm(MenuModel& model, Desktop& desktop, SoundChannel& sound, const QStringList& arguments,
                           int dayOfMonth, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), model_(model), desktop_(desktop) {
    setObjectName(QStringLiteral("TAutoRunForm"));
    setWindowTitle(QStringLiteral("AutoRun"));
    links_ = std::make_unique<LinkRunner>(model.DiscFolder, desktop, sound, [this] { close(); });
    endApplication = [](int code) { QCoreApplication::exit(code); };
    Testing = CheckTestMode(arguments, dayOfMonth);

    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel1 = new QWidget(Panel);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(false);
    // Without tracking, Qt reports moves only while a button is held down, and the hover state
    // would not clear when the pointer reaches the background.
    Image1->setMouseTracking(true);
    Image1->installEventFilter(this);
    QPalette p = Panel1->palette();
    p.setColor(QPalette::Window, colorFromValue(0x00C0C0C0));
    Panel1->setPalette(p);
    model.MenuData.BackColor = 0x00C0C0C0;
    model.Window = this;

    // The default button picture and the slide show's five buttons.
    defaultGlyph_ = drawnPicture(QSize(32, 32), [](QPainter& g) {
        g.setBrush(QColor(0, 96, 160));
        g.setPen(Qt::NoPen);
        g.drawEllipse(QRect(6, 6, 20, 20));
    });
    const auto triangle = [](QPainter& g, bool left, int x) {
        QPolygon t;
        if (left)
            t << QPoint(x + 6, 3) << QPoint(x, 8) << QPoint(x + 6, 13);
        else
            t << QPoint(x, 3) << QPoint(x + 6, 8) << QPoint(x, 13);
        g.drawPolygon(t);
    };
    auto icon = [&](const std::function<void(QPainter&)>& draw) {
        return drawnPicture(QSize(16, 16), [&](QPainter& g) {
            g.setBrush(Qt::black);
            g.setPen(Qt::NoPen);
            draw(g);
        });
    };
    // The order must match the slider's buttons: slide show, first, previous, next, last.
    slidePictures_ = {
        icon([&](QPainter& g) { triangle(g, false, 5); }),
        icon([&](QPainter& g) { g.drawRect(2, 3, 2, 10); triangle(g, true, 6); }),
        icon([&](QPainter& g) { triangle(g, true, 5); }),
        icon([&](QPainter& g) { triangle(g, false, 5); triangle(g, false, 9); }),
        icon([&](QPainter& g) { triangle(g, false, 4); g.drawRect(12, 3, 2, 10); }),
    };

    // Set up but not started here. PlayFilePath has to be set before the timer fires, because
    // Timer1Timer loads the menu from it.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // Whatever a menu file or the designer asks, the window stays within the limit.
    setMaximumSize(model.WindowLimit);
    initializing_ = true;
    resize(0, 0);
    initializing_ = false;
}

// The controls go while Panel1, the parent of their widgets, still exists; Qt deletes the child
// widgets later, in the base destructor. The model's pointer is cleared only if it still names
// this window, so another window that has taken its place stays registered.
TAutoRunForm::~TAutoRunForm() {
    controls_.clear();
    if (model_.Window == this) model_.Window = nullptr;
}

// Gives null both for an index out of range and for an object that has no control.
QWidget* TAutoRunForm::controlOf(int index) const {
    return index >= 0 && index < int(controls_.size()) && controls_[index] ? controls_[index]->widget() : nullptr;
}

void TAutoRunForm::rebuildObjects() {
    controls_.clear();
    for (const auto& o : model_.MenuData.Objects) {
        auto c = ObjectControl::create(*o, Panel1, model_.DesignerMode, model_.WindowLimit);
        if (c) {
            c->setDefaultGlyph(defaultGlyph_);
            c->setSlideButtonPictures(slidePictures_);
        }
        // A null control is stored too, because positions must match MenuData.Objects. If object 2
        // gets no control, object 3 is still found at controls_[3].
        controls_.push_back(std::move(c));
    }
    Image1->lower();
}

// Relies on the object's Tag being its position in MenuData.Objects, the order in which
// rebuildObjects filled the vector.
ObjectView* TAutoRunForm::viewOf(const AutoObjectType& object) {
    const int i = object.Tag;
    return i >= 0 && i < int(controls_.size()) ? controls_[i].get() : nullptr;
}

// Needs the controls from rebuildObjects. In designer mode nothing is attached, so a click on an
// object there does not run its link.
void TAutoRunForm::attachHandlers() {
    if (model_.DesignerMode) return;
    for (size_t i = 0; i < model_.MenuData.Objects.size() && i < controls_.size(); ++i) {
        const AutoObjectType& o = *model_.MenuData.Objects[i];
        ObjectControl* c = controls_[i].get();
        if (!c) continue;
        QWidget* w = c->widget();
        // Qt hides a widget when its parent changes, so show() has to come after setParent().
        w->setParent(Panel1);
        w->show();
        if (o.Kind <= kImage) {
            w->setMouseTracking(true);
            w->installEventFilter(this);
        } else if (o.Kind == kHtml) {
            if (auto* browser = qobject_cast<QTextBrowser*>(w)) {
                // The old connection is dropped first, so a second call of attachHandlers does not
                // make one click navigate twice. Event filters need no such step, as Qt keeps a
                // filter installed only once per object.
                disconnect(browser, &QTextBrowser::anchorClicked, this, nullptr);
                // A text browser gets its mouse events on its viewport, so a filter on the browser
                // itself would miss the clicks.
                browser->viewport()->installEventFilter(this);
                connect(browser, &QTextBrowser::anchorClicked, this,
                        [this, browser](const QUrl& url) { anchorClicked(browser, url); });
                // QTextBrowser does not fetch pages over the network itself, so http and https
                // addresses go through openWebPage.
                const QUrl address(o.FileName);
                const QString scheme = address.scheme().toLower();
                if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
                    openWebPage(browser, address);
            }
        }
    }
    Image1->lower();
}

// Links are resolved against the page they stand on. A page from openWebPage arrives as bare HTML,
// so its address is kept in the webPage property; for a page the browser loaded itself the
// property is unset and source() serves.
void TAutoRunForm::anchorClicked(QTextBrowser* browser, const QUrl& url) {
    const QVariant web = browser->property("webPage");
    const QUrl page = web.isValid() ? web.toUrl() : browser->source();
    // The address as the page wrote it (a QUrl would escape its backslashes
    // and decode its escapes): the anchor under the click, or under the cursor
    // of a link taken by the keyboard.
    QString text = browser->property("clickedAnchor").toString();
    // Cleared after one use, or a link taken later by the keyboard would be given the address of
    // the last click.
    browser->setProperty("clickedAnchor", QVariant());
    if (text.isEmpty()) text = browser->textCursor().charFormat().anchorHref();
    if (text.isEmpty()) text = url.toString(QUrl::PrettyDecoded | QUrl::EncodeSpaces);
    switch (links_->BrowserBeforeNavigate(text, page)) {
    case LinkRunner::Navigation::Cancel: break;
    case LinkRunner::Navigation::OpenInView: {
        // A relative link takes the folder of its page: on /docs/a.htm the link b.htm becomes
        // /docs/b.htm.
        const QUrl target = page.resolved(url);
        if (target.isLocalFile()) {
            // From here on the browser's own source() is the base again, so the address of the
            // earlier web page must not linger.
            browser->setProperty("webPage", QVariant());
            browser->setSource(target);
        } else {
            openWebPage(browser, target);
        }
        break;
    }
    case LinkRunner::Navigation::ToDesktop: desktop_.openUrl(page.resolved(url)); break;
    }
}

// Returns at once; the page is filled in when the reply finishes. By then rebuildObjects may have
// destroyed the browser, which is why the handler holds it in a QPointer and checks it.
void TAutoRunForm::openWebPage(QTextBrowser* browser, const QUrl& url) {
    if (!network_) network_ = new QNetworkAccessManager(this);
    QNetworkReply* reply = network_->get(QNetworkRequest(url));
    QPointer<QTextBrowser> view(browser);
    // A page larger than any menu page is cut off, so memory stays bounded.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // abort() ends the reply with an error, so the finished handler below still runs and shows
        // the error text.
        if (received > kMaxWebPage) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, view, url] {
        // The reply is still emitting its signal here, so it may not be deleted directly.
        reply->deleteLater();
        if (!view) return;
        const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->read(kMaxWebPage) : QByteArray();
        view->setProperty("webPage", url);
        if (body.isEmpty())
            view->setPlainText(reply->errorString());
        else
            view->setHtml(QString::fromUtf8(body));
    });
}

void TAutoRunForm::applyMenuWindow(const QString& iconPath) {
    const WindowBlock& w = model_.MenuData.Window;
    Qt::WindowFlags flags = Qt::Window;
    if (w.BorderStyle == 0) {
        flags |= Qt::FramelessWindowHint;
    } else {
        // CustomizeWindowHint switches off the default title bar buttons, leaving just those asked
        // for. BorderIcons is a bit set: 3 gives the system menu, close and minimize, but no
        // maximize.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (w.BorderStyle == 4 || w.BorderStyle == 5) flags |= Qt::Tool;
        if (w.BorderIcons & 0x01) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (w.BorderIcons & 0x02) flags |= Qt::WindowMinimizeButtonHint;
        if (w.BorderIcons & 0x04) flags |= Qt::WindowMaximizeButtonHint;
    }
    // setWindowFlags hides the window, so its visibility is noted first and restored by show()
    // near the end.
    const bool visible = isVisible();
    setWindowFlags(flags);
    setWindowTitle(w.Caption);
    const bool sizeable = w.BorderStyle == 2 || w.BorderStyle == 5;
    const QSize size = BoundedWindowSize(w.Width, w.Height, model_.WindowLimit);
    if (sizeable) {
        // setFixedSize in an earlier call pins both the minimum and the maximum. Both are loosened
        // before the resize, or the old size would hold.
        setMinimumSize(0, 0);
        setMaximumSize(model_.WindowLimit);
        resize(size);
    } else {
        setFixedSize(size);
    }
    move(w.Left, w.Top);
    const PanelBlock& b = model_.MenuData.Panel;
    int shape = QFrame::NoFrame;
    // The later test wins: an outer bevel of 1 with an inner bevel of 2 ends up raised. The plain
    // box is used only when neither bevel set a shape.
    if (b.BevelOuter == 1 || b.BevelInner == 1) shape = QFrame::Panel | QFrame::Sunken;
    if (b.BevelOuter == 2 || b.BevelInner == 2) shape = QFrame::Panel | QFrame::Raised;
    if (b.BorderStyle == 1 && shape == QFrame::NoFrame) shape = QFrame::Box | QFrame::Plain;
    Panel->setFrameStyle(shape);
    Panel->setLineWidth(std::max(1, b.BevelWidth));
    Panel->setContentsMargins(b.BorderWidth, b.BorderWidth, b.BorderWidth, b.BorderWidth);
    QPalette p = Panel1->palette();
    p.setColor(QPalette::Window, colorFromValue(model_.MenuData.BackColor));
    Panel1->setPalette(p);
    setWindowIcon(iconPath.isEmpty() ? QApplication::windowIcon() : QIcon(QPixmap::fromImage(loadPicture(iconPath))));
    if (w.WindowState == 2) setWindowState(Qt::WindowMaximized);
    if (visible) show();
    PaintBackground();
}

// The geometry is set from the outside in, because Panel's contentsRect depends on the size it has
// just been given, and Image1 in turn fills Panel1.
void TAutoRunForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Panel->setGeometry(rect());
    Panel1->setGeometry(Panel->contentsRect());
    Image1->setGeometry(Panel1->rect());
    if (initializing_) return;
    PaintBackground();
    model_.Modified = true;
}

void TAutoRunForm::PaintBackground() {
    Image1->setGeometry(Panel1->rect());
    const QImage picture =
        MenuBackground(Panel1->size(), model_.MenuData.GradientStyle, colorFromValue(model_.MenuData.BackColor),
                       colorFromValue(model_.MenuData.GradientColor), colorFromValue(kButtonFace));
    if (model_.DesignerMode && DesignGrid.show) {
        // One black pixel at every grid point, drawn with the background so
        // the objects lie over the dots.
        QImage dotted = picture.convertToFormat(QImage::Format_RGB32);
        // A step of zero would divide by zero in the loops below, so each step is at least 1.
        const int gx = std::max(1, DesignGrid.x), gy = std::max(1, DesignGrid.y);
        // The loops run one step past the last whole cell and the bounds test drops what falls
        // outside. With a width of 20 and a step of 8 the dots are at 0, 8 and 16; with a width of
        // 16, the point at 16 is skipped.
        for (int i = 0; i <= dotted.width() / gx; ++i)
            for (int j = 0; j <= dotted.height() / gy; ++j)
                if (i * gx < dotted.width() && j * gy < dotted.height()) dotted.setPixel(i * gx, j * gy, 0xFF000000);
        Image1->setPixmap(QPixmap::fromImage(dotted));
        applyMask();
        return;
    }
    Image1->setPixmap(QPixmap::fromImage(picture));
    applyMask();
}

void TAutoRunForm::applyMask() {
    const WindowBlock& w = model_.MenuData.Window;
    if (!w.TransparentColor) {
        // A mask stays on a widget until it is cleared, so one left from an earlier menu is
        // removed here.
        clearMask();
        return;
    }
    // The background's pixels of the transparent colour let the desktop
    // through; the objects always show.
    const QImage picture = Image1->pixmap().toImage();
    const QBitmap keep = QBitmap::fromImage(
        picture.createMaskFromColor(colorFromValue(w.TransparentColorValue).rgb(), Qt::MaskInColor));
    // The picture starts at Panel1's corner, but a window mask counts from the window's own
    // corner, so the region is shifted by the distance between them. The objects' rectangles below
    // are mapped the same way. They are taken as they stand now, so a moved or resized object
    // needs a new mask.
    QRegion region = QRegion(keep).translated(Panel1->mapTo(this, QPoint(0, 0)));
    for (const auto& c : controls_)
        if (c) region += QRect(c->widget()->mapTo(this, QPoint(0, 0)), c->widget()->size());
    setMask(region);
}

// Only watches: each path returns false, so the controls still handle their events themselves.
bool TAutoRunForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1) {
        if (event->type() == QEvent::MouseMove) Image1MouseMove();
        return false;
    }
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    // This filter runs before the browser handles the release, so clickedAnchor is already set
    // when the browser reports the link and anchorClicked reads it.
    if (auto* browser = qobject_cast<QTextBrowser*>(w->parentWidget()); browser && browser->viewport() == w) {
        if (event->type() == QEvent::MouseButtonRelease)
            browser->setProperty("clickedAnchor", browser->anchorAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        return false;
    }
    const QVariant tag = w->property("tag");
    if (!tag.isValid()) return false;
    if (event->type() == QEvent::MouseMove) {
        ObjectMouseMove(tag.toInt());
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // A release outside the control does not count, so a press can be taken back by dragging
        // away before letting go.
        if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint())) {
            // The click may close the window: run it once the event is done.
            const int t = tag.toInt();
            // With this window as context, the pending call is dropped if the window is destroyed
            // first.
            QTimer::singleShot(0, this, [this, t] { ObjectClick(t); });
        }
    }
    return false;
}

// The tag is checked again because the call is delayed, and the list of objects may have changed
// since the event.
void TAutoRunForm::ObjectClick(int tag) {
    if (tag < 0 || tag >= int(model_.MenuData.Objects.size())) return;
    const TCommand& l = model_.MenuData.Objects[tag]->Link;
    if (l.Action == 0) return;
    const TCommand link = l; // the link may close the window and free the menu
    links_->RunLink(link.Action, link.Target, link.Parameters, link.StartFolder, link.ShowMode,
                    IsCloseFlagSet(link));
}

// The window passes itself as the HoverView; showFont, showGlyph and showPicture below are how a
// hover change reaches the controls.
void TAutoRunForm::ObjectMouseMove(int tag) {
    UpdateHover(model_.MenuData.Objects, tag, *this);
}

void TAutoRunForm::Image1MouseMove() {
    // Tags count from 0, so -1 says that the pointer is over no object.
    UpdateHover(model_.MenuData.Objects, -1, *this);
    Image1->repaint();
}

void TAutoRunForm::showFont(int index, const FontValue& font) {
    QWidget* w = controlOf(index);
    if (!w) return;
    w->setFont(fontFromValue(font));
    QPalette p = w->palette();
    // Labels draw their text with WindowText and buttons with ButtonText, so both roles are set.
    p.setColor(QPalette::WindowText, colorFromValue(font.color));
    p.setColor(QPalette::ButtonText, colorFromValue(font.color));
    w->setPalette(p);
}

// A null picture brings back the default glyph.
void TAutoRunForm::showGlyph(int index, const QImage* picture) {
    if (index < 0 || index >= int(controls_.size()) || !controls_[index]) return;
    if (picture)
        controls_[index]->showGlyph(*picture);
    else
        controls_[index]->showDefaultGlyph();
}

void TAutoRunForm::showPicture(int index, const QImage& picture) {
    if (index >= 0 && index < int(controls_.size()) && controls_[index]) controls_[index]->showPicture(picture);
}

void TAutoRunForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // The base class may leave the event ignored; closed() is sent only when the window really
    // closes.
    if (event->isAccepted()) emit closed();
}

// Each early return skips all later steps, so their order matters: music and the start link come
// after both questions, and moving them up would let them run before the user has agreed and
// logged in.
TAutoRunForm::StartResult TAutoRunForm::Timer1Timer() {
    Timer1->stop();
    model_.Modified = false;
    if (model_.DesignerMode) return StartResult::Designer;
    // Reports the exit code and hands back the result, but does not leave the sequence by itself,
    // hence the return at each call. The code is 1 when a file fails to load and 0 when the user
    // turns a question down.
    auto end = [this](StartResult r, int code) {
        if (endApplication) endApplication(code);
        return r;
    };
    if (!settingsLoaded) {
        // A settings file that cannot be read would leave a locked menu open: stop.
        if (!LoadSettingsFile(model_)) return end(StartResult::BadSettings, 1);
        settingsLoaded = true;
    }
    if (!LoadPlayFile(model_, PlayFilePath)) return end(StartResult::NoMenu, 1);
    QPalette p = Panel1->palette();
    p.setColor(QPalette::Window, colorFromValue(model_.MenuData.BackColor));
    Panel1->setPalette(p);
    PaintBackground();
    const FormLocationType& at = model_.MenuSettings.FormLocation;
    // Uses the window's size as it stands after the menu is loaded. When WindowPlacement gives no
    // value, the window stays where it is.
    if (auto place = WindowPlacement(at.Location, at.HMargin, at.VMargin, screenSize(), size())) move(*place);
    // Added before the title is copied to the application's display name, so that both carry the
    // mark.
    if (Testing) setWindowTitle(windowTitle() + QStringLiteral(" [Testing]"));
    QGuiApplication::setApplicationDisplayName(windowTitle());
    QGuiApplication::setWindowIcon(windowIcon());
    show();
    if (!RunAgreement(model_, this)) return end(StartResult::Declined, 0);
    if (!RunLogin(model_, this)) return end(StartResult::NotLoggedIn, 0);
    if (!model_.MenuData.StartMusic.isEmpty()) links_->PlaySoundFile(model_.DiscFolder + model_.MenuData.StartMusic);
    const TCommand start = model_.MenuData.StartLink;
    if (start.Action != 0)
        links_->RunLink(start.Action, start.Target, start.Parameters, start.StartFolder, start.ShowMode,
                        IsCloseFlagSet(start));
    return StartResult::Playing;
}

// The backdrop must not take focus or clicks from the menu: it is shown without being activated,
// is disabled, and lets mouse input through to what lies beneath.
TFullScreenForm::TFullScreenForm(MenuModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowTransparentForInput),
      model_(model) {
    setObjectName(QStringLiteral("TFullScreenForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setEnabled(false);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colorFromValue(kButtonFace));
    setPalette(p);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(QRect(QPoint(0, 0), kLogoAreaAsCreated));
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TFullScreenForm::Timer1Timer);
}

void TFullScreenForm::Start() {
    if (!model_.MenuSettings.FullScreen.FullScreen) return;
    setGeometry(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                 : QRect(QPoint(0, 0), screenSize()));
    // The timer fires from the event loop, so the painting comes after showMaximized() has been
    // called.
    Timer1->start();
    showMaximized();
}

void TFullScreenForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Image1->setGeometry(rect());
}

// Fills the background by palette or gradient, then adds the logo. An unset, absent or unreadable
// logo leaves just the background.
void TFullScreenForm::Timer1Timer() {
    Timer1->stop();
    FullScreenType& s = model_.MenuSettings.FullScreen;
    const QColor back = colorFromValue(s.BackColor);
    const QColor gradient = colorFromValue(s.GradientColor);
    if (IsPlainBackground(s.GradientStyle, gradient, palette().color(QPalette::Window))) {
        QPalette p = palette();
        p.setColor(QPalette::Window, back);
        setPalette(p);
    } else {
        // An image without width or height would be null and could not be painted on, so each side
        // is at least 1.
        QImage picture(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        PaintGradient(&picture, size(), s.GradientStyle, back, gradient);
        Image1->setGeometry(rect());
        Image1->setPixmap(QPixmap::fromImage(picture));
    }
    if (s.LogoImage.isEmpty()) return;
    // The name is appended directly to DiscFolder, so it needs a leading separator: logo.bmp
    // becomes \logo.bmp. As s is a reference, the changed name stays in the model.
    if (!s.LogoImage.startsWith(QLatin1Char('\\'))) s.LogoImage.prepend(QLatin1Char('\\'));
    const QString path = resolvePath(model_.DiscFolder + s.LogoImage);
    if (!QFileInfo(path).isFile()) return;
    const QImage logo = loadPicture(path);
    if (logo.isNull()) return;
    const LogoPlacement place = PlaceLogo(s.LogoImageStyle, s.HMargin, s.VMargin, size(), logo.size());
    Image2->setScaledContents(false);
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    switch (place.mode) {
    case LogoPlacement::Centre:
        Image2->setGeometry(rect());
        Image2->setAlignment(Qt::AlignCenter);
        Image2->setPixmap(QPixmap::fromImage(logo));
        break;
    case LogoPlacement::Stretch:
        Image2->setGeometry(rect());
        Image2->setScaledContents(true);
        Image2->setPixmap(QPixmap::fromImage(logo));
        break;
    case LogoPlacement::Tile: {
        QPixmap tiled(size().expandedTo(QSize(1, 1)));
        QPainter g(&tiled);
        // The brush repeats the logo from the top left corner. A logo 100 pixels wide on a 1024
        // pixel screen gives ten full columns and one cut to 24.
        g.fillRect(tiled.rect(), QBrush(QPixmap::fromImage(logo)));
        // Painting has to end before the pixmap is handed to the label.
        g.end();
        Image2->setGeometry(rect());
        Image2->setPixmap(tiled);
        break;
    }
    case LogoPlacement::At:
        Image2->setGeometry(QRect(place.topLeft, logo.size()));
        Image2->setPixmap(QPixmap::fromImage(logo));
        break;
    case LogoPlacement::AsCreated:
        // The logo keeps its own size and is aligned to the top left, so whatever exceeds this
        // fixed area is cut off.
        Image2->setGeometry(QRect(QPoint(0, 0), kLogoAreaAsCreated));
        Image2->setPixmap(QPixmap::fromImage(logo));
        break;
    }
    // Image1 covers the whole window, so the logo has to lie above it.
    Image2->raise();
}

} // namespace kva::launchdeck
