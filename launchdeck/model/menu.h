#pragma once
// The disc menu as data: the menu record with its objects, the settings
// record and the operations that the files, the player and the designer
// share. Every control property the files store is kept here as a plain
// value, so a menu reads and writes without a widget; the controls mirror
// these values.
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kva::launchdeck {

// A font as the menu files store it: the style byte is kept as read
// (bit 0 bold, 1 italic, 2 underline, 3 strike-out).
struct FontValue {
    QString name = QStringLiteral("MS Sans Serif");
    qint32 color = qint32(0x80000008); // the window-text system colour
    qint32 size = 8;
    quint8 style = 0;
    bool operator==(const FontValue&) const = default;
};

// A link: what a click on an object, or the menu's start, does.
struct TCommand {
    QString CloseFlag;
    quint8 Action = 0;
    qint32 ShowMode = 1;
    QString Target;
    QString Parameters;
    QString StartFolder;
    bool operator==(const TCommand&) const = default;
};

enum ObjectKind : quint8 { kLabel = 0, kButton, kImage, kAvi, kHtml, kRtf, kMediaPlayer, kSlideShow };

// One object of the menu with its control's stored properties.
struct AutoObjectType {
    quint8 Kind = kLabel;
    TCommand Link;
    QString ReservedText;
    FontValue Font;
    FontValue HoverFont;
    QString GlyphFile;
    QString HoverGlyphFile;
    QString FileName;
    QString HoverFileName;
    // Run time only.
    bool Selected = true;
    bool MouseOver = false;
    int Tag = 0; // the object's number; the player finds a clicked object by it
    std::optional<QImage> Glyph, HoverGlyph, Picture, HoverPicture;

    // The control's stored properties (which ones a kind stores: the files).
    qint32 Left = 0, Top = 0, Width = 0, Height = 0;
    QString Hint, Name;
    quint8 Alignment = 0;        // label: left, right, centre
    bool AutoSize = false;       // label, image
    QString Caption;             // label, button
    qint32 Color = qint32(0x8000000F); // label: the button-face system colour
    FontValue ControlFont;       // label, button: the control's own font
    quint8 Layout = 0;           // label: top, centre, bottom; button: glyph left, right, top, bottom
    bool Transparent = false;    // label, button, image
    bool WordWrap = false;       // label
    bool Flat = false;           // button
    qint32 Margin = -1;          // button
    qint32 Spacing = 4;          // button
    bool Center = false;         // image
    bool Stretch = false;        // image
    bool Repeat = true;          // media, slide show
    bool AutoPlay = true;        // media
    bool AutoStart = true;       // slide show
    bool ControlBar = true;      // media, slide show
    quint8 DisplayStyle = 0;     // slide show: normal, centre, stretch
    qint32 Interval = 1000;      // slide show, milliseconds
};

// The menu window's own properties, as the design file stores them.
struct WindowBlock {
    quint8 BorderIcons = 0x07; // system menu, minimize, maximize
    quint8 BorderStyle = 2;    // sizeable
    qint32 BorderWidth = 0;
    QString Caption;
    qint32 Height = 400;
    qint32 Left = 0;
    quint8 Position = 0;
    qint32 Top = 0;
    qint32 Width = 600;
    quint8 WindowState = 0;
    qint32 TransparentColorValue = 0;
    bool TransparentColor = false;
    // Run time only: the size the file held when a read had to bound it
    // (larger than the window limit, or a side below 1).
    std::optional<QSize> StoredSize;
};

// The window's outer panel: its border and bevels belong to the menu.
struct PanelBlock {
    quint8 BorderStyle = 0;
    quint8 BevelInner = 0;
    quint8 BevelOuter = 0;
    qint32 BevelWidth = 1;
    qint32 BorderWidth = 0;
};

using ObjectList = std::vector<std::unique_ptr<AutoObjectType>>;

// The menu window, and every picture made at its size, is never larger than
// the window limit: the largest screen's available size, each side at most
// kMaxWindowSide (that square where there is no screen). So a menu file's
// size cannot make the player or the designer take memory beyond a screen.
inline constexpr int kMaxWindowSide = 4096;
QSize MenuWindowLimit();
// A stored window size as it is shown: a side below 1 takes the record's
// default (600 by 400), and neither side exceeds the limit's.
QSize BoundedWindowSize(qint32 width, qint32 height, QSize limit);
// An object's control size as it is shown: each side from 0 to the limit's,
// so a picture scaled to the control is no larger than the window may be.
QSize BoundedControlSize(qint32 width, qint32 height, QSize limit);

struct SplashFields {
    bool SplashEnabled = false;
    QString SplashImage;
    qint32 SplashStyle = 0;
    qint32 SplashTime = 5;
    bool SplashClickStop = true;
    QString SplashSound;
    qint32 SplashSoundStyle = 0;
    qint32 SplashSoundDelay = 0;
};

struct AutoFormType : SplashFields {
    QString IconFile;
    QString StartMusic;
    TCommand StartLink;
    qint32 BackColor = 0x00C0C0C0; // silver until a menu is loaded or made
    qint32 GradientColor = 0x00FFFFFF;
    quint8 GradientStyle = 1;
    WindowBlock Window;
    PanelBlock Panel;
    ObjectList Objects;
};

struct FullScreenType {
    bool FullScreen = false;
    qint32 BackColor = 0x00640000;
    quint8 GradientStyle = 0;
    qint32 GradientColor = 0x00FF0000;
    QString LogoImage;
    qint32 LogoImageStyle = 7;
    qint32 LogoImageTransparent = 0;
    qint32 LogoImageTransparentColor = 0;
    qint32 HMargin = 5;
    qint32 VMargin = 5;
    bool operator==(const FullScreenType&) const = default;
};

struct FormLocationType {
    qint32 Location = 0;
    qint32 HMargin = 5;
    qint32 VMargin = 5;
    bool operator==(const FormLocationType&) const = default;
};

struct AgreementType {
    QString FileName;
    QString FormCaption = QStringLiteral("Agreement");
    qint32 When = 0;
    qint32 ViewStyle = 0;
    QString AgreeText = QStringLiteral("I agree");
    QString NotAgreeText = QStringLiteral("I don't agree");
    QString OkButtonText = QStringLiteral("OK");
    qint32 DefaultOption = 0;
    qint32 FormWidth = 600;
    qint32 FormHeight = 450;
    bool operator==(const AgreementType&) const = default;
};

struct SecurityType {
    qint32 LoginType = 0;
    QString FormCaption = QStringLiteral("Authentication");
    QString UserName;
    QString Password;
    QString AuthenticationCode;
    QString UserNameText = QStringLiteral("User Name:");
    QString PasswordText = QStringLiteral("Password:");
    QString AuthenticationText = QStringLiteral("Authentication Code:");
    QString OkButtonText = QStringLiteral("OK");
    QString CancelButtonText = QStringLiteral("Cancel");
    qint32 AllowRetry = 3;
    QString ErrMessageInfo = QStringLiteral("Invalid user name or password, please retry.");
    QString ErrMessageCaption = QStringLiteral("Invalid");
    QString CannotRetryMessageInfo = QStringLiteral("Invalid user name or password, autorun will exit.");
    QString CannotRetryMessageCaption = QStringLiteral("Exit");
    qint32 When = 0;
    bool operator==(const SecurityType&) const = default;
};

struct LaunchdeckExtType {
    FullScreenType FullScreen;
    FormLocationType FormLocation;
    AgreementType Agreement;
    SecurityType Security;
    bool operator==(const LaunchdeckExtType&) const = default;
};

// What loading an object's files needs of its control. The player's
// controls implement it; the model holds the rules.
class ObjectView {
public:
    virtual ~ObjectView() = default;
    // Button: the control's font after its properties were set.
    virtual FontValue controlFont() const = 0;
    // Button: the menu window's default glyph, or a loaded picture.
    virtual void showDefaultGlyph() = 0;
    virtual void showGlyph(const QImage& picture) = 0;
    // Image: the picture shown (a null image clears it).
    virtual void showPicture(const QImage& picture) = 0;
    virtual void playClip(const QString& path) = 0;
    virtual void navigate(const QString& path) = 0;
    virtual void loadDocument(const QString& path) = 0;
    virtual void attachTrackBar() = 0;
    virtual void openMedia(const QString& path, bool play) = 0;
    virtual void giveSlideButtonPictures() = 0;
    virtual void openSlideFolder(const QString& path, bool slideShow) = 0;
};

// The menu window as the model sees it.
class MenuWindow {
public:
    virtual ~MenuWindow() = default;
    // Makes one control per object (after a read or a new menu).
    virtual void rebuildObjects() = 0;
    virtual ObjectView* viewOf(const AutoObjectType& object) = 0;
    virtual void attachHandlers() = 0;
    // Colour, background and the icon from `iconPath` (empty: the application's).
    virtual void applyMenuWindow(const QString& iconPath) = 0;
};

// The one model handed to the menu's users.
class MenuModel {
public:
    AutoFormType MenuData;
    LaunchdeckExtType MenuSettings;
    QString DiscFolder; // never ends with a separator
    QString OwnProgramPath;
    bool Modified = false;
    bool DesignerMode = true;
    QSize ScreenSize{1024, 768}; // where the window is centred after a read
    QSize WindowLimit = MenuWindowLimit(); // what a read bounds the window to
    MenuWindow* Window = nullptr;
    // Called after the objects were reordered (the designer's object manager).
    std::function<void()> objectsReordered;

    void NumberObjects();
    void OrderObjectsByKind();
    void ClearObjects();
    void DeleteObject(const AutoObjectType* object);
    // The path on this machine of a stored file text (relative or full).
    QString fullPath(const QString& stored) const;
    void ApplyObjectFiles(AutoObjectType& object);
    void ApplyAllObjectFiles();
    void ApplyMenuWindow();
    // The icon file ApplyMenuWindow uses; empty for the application's icon.
    QString menuIconPath() const;
};

QString KindDisplayName(quint8 kind);
QString ActionDisplayName(quint8 action);
void SetCloseFlag(QString& flag, bool close);
bool IsCloseFlagSet(const TCommand& command);
// A path inside `folder` in the stored form ("\" and the rest), else empty.
// Either separator is accepted; letter case is ignored.
QString RelativeToDiscFolder(const QString& folder, const QString& path);

// Turns a stored path ("\" separators) into one on this machine: "/" for
// "\", and each part that does not exist in its exact case matched in any
// case. A part found in no case is kept as written.
QString resolvePath(const QString& path);

void ShowErrorBox(const QString& message);
void ReportFileNotFound(const QString& path);
void ReportDirectoryNotFound(const QString& path);

} // namespace kva::launchdeck
