/*
 * Runs the designer's main window: a strip of menus and tools across the top of the screen that
 * owns the menu, edit and property windows and works on one shared menu model. FormShow loads the
 * settings, opens a folder's menu and shows the windows; after that each command goes to a handler
 * here or on to the edit window. Opening passes through OpenMenu, which settles conflicts between
 * the design file, the play file and a recovery copy, and saving passes through publish, which
 * keeps copies of doubtful files first. The model's Modified flag decides whether the user is
 * asked to save, so handlers that only change the display put it back.
 */
#include "launchdeck/designer/mainform.h"

#include "launchdeck/designer/dialogs.h"
#include "launchdeck/designer/editform.h"
#include "launchdeck/designer/inspector.h"
#include "launchdeck/designer/objectmanager.h"
#include "launchdeck/designer/wizard.h"
#include "launchdeck/designer/maker.h"
#include "launchdeck/model/disctext.h"
#include "launchdeck/model/menufile.h"
#include "launchdeck/model/picture.h"
#include "launchdeck/model/settingsfile.h"
#include "launchdeck/player/autorunform.h"
#include "launchdeck/player/links.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/ui/filedialog.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace kva::launchdeck {

namespace {

// The menu window needs a sound channel, and in the designer it gets this one, so whatever it
// sends there stays silent while a menu is edited.
class Silence : public SoundChannel {
public:
    bool play(const QString&) override { return false; }
};

// The Windows accessories' stand-ins: the first one installed is started.
const QStringList kWordPads = {QStringLiteral("abiword"), QStringLiteral("lowriter"), QStringLiteral("wordgrinder")};
const QStringList kNotePads = {QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"), QStringLiteral("kate"),
                               QStringLiteral("kwrite"), QStringLiteral("mousepad"), QStringLiteral("xed"),
                               QStringLiteral("pluma"), QStringLiteral("featherpad")};
const QStringList kPaints = {QStringLiteral("kolourpaint"), QStringLiteral("pinta"), QStringLiteral("mtpaint"),
                             QStringLiteral("gimp")};


// The picture is drawn at 133 by 38 pixels, the fixed size of the toolbar label that holds it. The
// about box takes it from that label.
QPixmap productLogo() {
    QPixmap p(133, 38);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(0, 96, 160));
    g.setPen(Qt::NoPen);
    g.drawRoundedRect(QRect(2, 4, 30, 30), 6, 6);
    g.setBrush(Qt::white);
    g.drawEllipse(QRect(10, 12, 14, 14));
    QFont f = g.font();
    f.setBold(true);
    f.setPixelSize(14);
    g.setFont(f);
    g.setPen(QColor(0, 64, 112));
    g.drawText(QRect(36, 0, 97, 38), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Launchdeck"));
    return p;
}

// The kind is used directly as an index into marks, so the order of the eight texts must follow
// the kind constants and kind must be 0 to 7. A new kind needs a text here before it gets a tool
// button. The select tool's -1 is filtered out by the caller.
QIcon toolIcon(quint8 kind) {
    QPixmap p(24, 24);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QColor(40, 40, 40));
    QFont f = g.font();
    f.setPixelSize(9);
    g.setFont(f);
    static const char* const marks[] = {"Aa", "Btn", "Img", "AVI", "HTM", "RTF", "♫", "▶▶"};
    g.drawRect(1, 3, 21, 17);
    g.drawText(QRect(1, 3, 22, 18), Qt::AlignCenter, QString::fromUtf8(marks[kind]));
    return QIcon(p);
}

} // namespace

// The order of creation matters: the edit window takes the menu window, and the property window
// takes the edit window. The menus and toolbar follow, because keepStrip measures them. The three
// windows get no parent, so the destructor has to delete them.
TMainForm::TMainForm(MenuModel& model, Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), model_(model), desktop_(desktop), sound_(std::make_unique<Silence>()) {
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(QStringLiteral("Launchdeck"));
    // The handlers treat an empty answer from either chooser as a cancelled choice and change
    // nothing.
    chooseFolder = [this](const QString& start) {
        kva::ui::FileRequest request;
        request.action = kva::ui::FileAction::Folder;
        request.kind = QStringLiteral("disc");
        request.title = QStringLiteral("Select the folder for CD files");
        request.start = start;
        return kva::ui::chooseFile(this, request);
    };
    chooseIconFile = [this](const QString& preset) {
        kva::ui::FileRequest request;
        request.kind = QStringLiteral("icon");
        request.start = preset;
        request.filter = QStringLiteral("Icons (*.ico)");
        return kva::ui::chooseFile(this, request);
    };
    dayOfMonth = [] { return QDate::currentDate().day(); };

    MenuForm = new TAutoRunForm(model_, desktop_, *sound_, {}, 0);
    // The menu window is never on screen in the designer, but kept "shown" so
    // it lays out and paints at once when it changes.
    MenuForm->setAttribute(Qt::WA_DontShowOnScreen);
    MenuForm->show();
    EditForm = new TEditForm(*this, model_, *MenuForm);
    PropertyForm = new TPropertyForm(*this, model_, *EditForm);
    connect(EditForm, &TEditForm::surfaceSelectionChanged, PropertyForm, &TPropertyForm::FollowSurfaceSelection);
    connect(EditForm, &TEditForm::objectRowsChanged, PropertyForm, &TPropertyForm::RefreshObjectRows);
    connect(EditForm, &TEditForm::formBoundsChanged, PropertyForm, &TPropertyForm::RefreshFormBoundsRows);
    connect(EditForm, &TEditForm::startLinkChanged, PropertyForm, [p = PropertyForm] {
        if (p->entry() == 0) p->RefreshObjectRows();
    });
    // The model holds a callback into this window from here on; the destructor must clear it
    // before the property window goes.
    model_.objectsReordered = [this] { ReloadObjectManager(); };

    buildMenus();
    buildToolBar();

    // Creation.
    keepStrip();
    // The strip spans the primary screen's width at its top edge, with the height that keepStrip
    // has just fixed.
    if (QScreen* s = QGuiApplication::primaryScreen()) setGeometry(0, 0, s->geometry().width(), height());
    BaseCaption = windowTitle();
    CloseAllowed = false;
    PasteOffset = 8;
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    // One shot, started at the end of FormShow. The tips therefore wait until the event loop runs
    // again and the windows are up.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] {
        EditForm->show();
        ShowTipsOnStart();
    });
    // The clipboard can be changed by another program at any time, so the state of the paste
    // command is worked out again on each change.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { Edit1Click(); });
}

// The callback goes first, so the model cannot reach a deleted window. The windows then go in
// reverse order of creation, as each one uses the one made before it. The sound channel is a
// member and is destroyed after this body, so it outlives the menu window that uses it.
TMainForm::~TMainForm() {
    model_.objectsReordered = nullptr;
    delete PropertyForm;
    delete EditForm;
    delete MenuForm;
}

// Finds menu and toolbar commands alike by object name, at any depth, and gives null for an
// unknown name. Many callers use the result unchecked, so renaming an item means changing every
// lookup of that name.
QAction* TMainForm::action(const QString& name) const { return findChild<QAction*>(name); }

// The object name given here is the key that action() searches for. The connection has this window
// as its receiver, which buildMenus relies on when it replaces the handlers of the checkable
// options.
QAction* TMainForm::addItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key,
                            std::function<void()> run) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // The edit window is a window of its own; the commands reach it too.
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
    connect(a, &QAction::triggered, this, [run] { run(); });
    return a;
}

void TMainForm::buildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("檔案"));
    file->setObjectName(QStringLiteral("Project1"));
    addItem(file, QStringLiteral("Wizard1"), QStringLiteral("精靈..."), QKeySequence(QStringLiteral("Ctrl+W")), [this] { Wizard1Click(); });
    addItem(file, QStringLiteral("Open1"), QStringLiteral("開啟..."), QKeySequence(QStringLiteral("Ctrl+O")), [this] { Open1Click(); });
    addItem(file, QStringLiteral("Save1"), QStringLiteral("儲存"), QKeySequence(QStringLiteral("Ctrl+S")), [this] { Save1Click(); });
    addItem(file, QStringLiteral("est1"), QStringLiteral("儲存與測試"), QKeySequence(QStringLiteral("Ctrl+T")), [this] { est1Click(); });
    addItem(file, QStringLiteral("Exit1"), QStringLiteral("結束"), QKeySequence(QStringLiteral("Ctrl+X")), [this] { close(); });

    QMenu* edit = bar->addMenu(QStringLiteral("編輯"));
    edit->setObjectName(QStringLiteral("Edit1"));
    // The items are enabled afresh just before the menu opens. A shortcut works without opening it
    // and obeys the state left by the latest Edit1Click, because a disabled action ignores its
    // key.
    connect(edit, &QMenu::aboutToShow, this, [this] { Edit1Click(); });
    addItem(edit, QStringLiteral("Configuration1"), QStringLiteral("一般設定..."), {}, [this] { Configuration1Click(); });
    addItem(edit, QStringLiteral("SetStartLink1"), QStringLiteral("開始連結..."), {}, [this] { SetStartLink1Click(); });
    addItem(edit, QStringLiteral("SetProperties1"), QStringLiteral("物件屬性..."), QKeySequence(QStringLiteral("Ctrl+P")), [this] { SetProperties1Click(); });
    addItem(edit, QStringLiteral("SetLink1"), QStringLiteral("物件連結..."), QKeySequence(QStringLiteral("Ctrl+L")), [this] { SetLink1Click(); });
    QMenu* align = edit->addMenu(QStringLiteral("排列"));
    align->setObjectName(QStringLiteral("Align1"));
    addItem(align, QStringLiteral("AligntoGrid1"), QStringLiteral("貼齊格線"), {}, [this] { EditForm->AlignSelectionToGrid(); });
    // The code is the number AlignSelection expects, not the row in the menu: Right1 stands third
    // but passes 1, and HCenter1 stands second but passes 2. Reordering the rows must leave the
    // codes with their names.
    const struct { const char* name; const char* caption; int code; } codes[] = {
        {"Left1", "靠左對齊", 0}, {"HCenter1", "水平置中對齊", 2}, {"Right1", "靠右對齊", 1},
        {"op1", "靠上對齊", 3},   {"VCenter1", "垂直置中對齊", 5}, {"Bottom1", "靠下對齊", 4},
    };
    for (const auto& c : codes)
        addItem(align, QString::fromLatin1(c.name), QString::fromUtf8(c.caption), {},
                [this, code = c.code] { EditForm->AlignSelection(code); });
    addItem(edit, QStringLiteral("Copy1"), QStringLiteral("複製"), QKeySequence(QStringLiteral("Ctrl+C")), [this] { Copy1Click(); });
    addItem(edit, QStringLiteral("Paste1"), QStringLiteral("貼上"), QKeySequence(QStringLiteral("Ctrl+V")), [this] { Paste1Click(); });
    addItem(edit, QStringLiteral("Clone1"), QStringLiteral("仿造"), QKeySequence(QStringLiteral("Ctrl+N")), [this] { Clone1Click(); });
    addItem(edit, QStringLiteral("Delete1"), QStringLiteral("刪除"), QKeySequence(Qt::Key_Delete), [this] { EditForm->DeleteSelected(); });
    addItem(edit, QStringLiteral("Clear1"), QStringLiteral("清除"), {}, [this] { EditForm->RemoveAllObjects(); });
    addItem(edit, QStringLiteral("BringToFront1"), QStringLiteral("移到最上層"), QKeySequence(QStringLiteral("Ctrl+F")),
            [this] { EditForm->BringSelectedToFront(); });
    addItem(edit, QStringLiteral("SendtoBack1"), QStringLiteral("移到最下層"), QKeySequence(QStringLiteral("Ctrl+B")),
            [this] { EditForm->SendSelectedToBack(); });
    addItem(edit, QStringLiteral("SelectAll1"), QStringLiteral("全選"), {}, [this] { EditForm->SelectAllObjects(); });
    addItem(edit, QStringLiteral("SelectCDIcon1"), QStringLiteral("選取光碟圖示..."), {}, [this] { SelectCDIcon1Click(); });

    QMenu* view = bar->addMenu(QStringLiteral("檢視"));
    view->setObjectName(QStringLiteral("View1"));
    addItem(view, QStringLiteral("Property1"), QStringLiteral("物件管理員"), QKeySequence(QStringLiteral("Ctrl+I")), [this] { Property1Click(); });
    addItem(view, QStringLiteral("Inspector1"), QStringLiteral("物件清單..."), {}, [this] { Inspector1Click(); });
    addItem(view, QStringLiteral("LaunchExplorer1"), QStringLiteral("執行瀏覽器..."), {},
            [this] { desktop_.browseFolder(model_.DiscFolder); });
    addItem(view, QStringLiteral("LaunchWordPad1"), QStringLiteral("執行 WordPad...."), {}, [this] { launchAccessory(kWordPads); });
    addItem(view, QStringLiteral("LaunchNotePad1"), QStringLiteral("執行記事本..."), {}, [this] { launchAccessory(kNotePads); });
    addItem(view, QStringLiteral("LaunchMSPaint1"), QStringLiteral("執行小畫家..."), {}, [this] { launchAccessory(kPaints); });

    QMenu* options = bar->addMenu(QStringLiteral("選項"));
    options->setObjectName(QStringLiteral("Settings1"));
    addItem(options, QStringLiteral("PropertyStayonTop1"), QStringLiteral("物件管理員維持在最上層"), {},
            [this] { PropertyStayonTop1Click(); })->setCheckable(true);
    addItem(options, QStringLiteral("DisplayGrid1"), QStringLiteral("顯示格線"), {}, [this] { DisplayGrid1Click(); })->setCheckable(true);
    addItem(options, QStringLiteral("SnaptoGrid1"), QStringLiteral("貼齊格線"), {}, [this] { SnaptoGrid1Click(); })->setCheckable(true);
    addItem(options, QStringLiteral("GridSize1"), QStringLiteral("格線大小..."), {}, [this] { GridSize1Click(); });
    // The check marks are the commands' own: a click toggles them in the handler.
    for (const char* name : {"PropertyStayonTop1", "DisplayGrid1", "SnaptoGrid1"}) {
        QAction* a = action(QString::fromLatin1(name));
        // The plain connection made by addItem has to go first, or one click would run the handler
        // twice and leave the mark where it began.
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this, [this, a, name] {
            // With the mark off, a click makes Qt turn it on, this line turns it off again, and
            // the handler then turns it on. The handlers toggle for themselves because other code
            // calls them directly. Setting a mark does not emit triggered, so nothing loops.
            a->setChecked(!a->isChecked()); // undo Qt's own toggle; the handler toggles
            if (qstrcmp(name, "PropertyStayonTop1") == 0) PropertyStayonTop1Click();
            if (qstrcmp(name, "DisplayGrid1") == 0) DisplayGrid1Click();
            if (qstrcmp(name, "SnaptoGrid1") == 0) SnaptoGrid1Click();
        });
    }

    QMenu* help = bar->addMenu(QStringLiteral("說明"));
    help->setObjectName(QStringLiteral("Help1"));
    addItem(help, QStringLiteral("HelpContentsandIndex1"), QStringLiteral("Launchdeck 說明 ..."), QKeySequence(Qt::Key_F1),
            [this] { desktop_.openFile(ProgramFolder(model_) + QStringLiteral("/Launchdeck.html")); });
    addItem(help, QStringLiteral("echnialSupport1"), QStringLiteral("技術支援..."), {},
            [this] { desktop_.openUrl(QUrl(QStringLiteral("mailto:") + QString::fromUtf8(maker::kSupportMail))); });
    addItem(help, QStringLiteral("HomePage1"), QStringLiteral("首頁..."), {},
            [this] { desktop_.openUrl(QUrl(QString::fromUtf8(maker::kHomePage))); });
    addItem(help, QStringLiteral("Whatsnew1"), QStringLiteral("更新記錄..."), {}, [this] { Whatsnew1Click(); });
    addItem(help, QStringLiteral("About1"), QStringLiteral("關於..."), {}, [this] { About1Click(); });
}

void TMainForm::buildToolBar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(24, 24));
    addToolBar(bar);
    const auto button = [&](const QString& name, const QString& hint, std::function<void()> run) {
        QAction* a = bar->addAction(hint);
        a->setObjectName(name);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, [run] { run(); });
        return a;
    };
    const auto separator = [&](const QString& name) { bar->addSeparator()->setObjectName(name); };
    button(QStringLiteral("ToolButton2"), QStringLiteral("導引式精靈"), [this] { Wizard1Click(); });
    separator(QStringLiteral("ToolButton15"));
    button(QStringLiteral("ToolButton3"), QStringLiteral("開啟"), [this] { Open1Click(); });
    button(QStringLiteral("ToolButton4"), QStringLiteral("儲存"), [this] { Save1Click(); });
    button(QStringLiteral("ToolButton7"), QStringLiteral("儲存與測試"), [this] { est1Click(); });
    separator(QStringLiteral("ToolButton5"));
    button(QStringLiteral("ToolButton6"), QStringLiteral("一般設定"), [this] { Configuration1Click(); });
    button(QStringLiteral("ToolButton8"), QStringLiteral("物件屬性"), [this] { SetProperties1Click(); });
    button(QStringLiteral("ToolButton9"), QStringLiteral("物件連結"), [this] { SetLink1Click(); });
    separator(QStringLiteral("ToolButton10"));
    // Exclusive, so checking one tool releases the one before it and addToolKind has at most one
    // answer.
    tools_ = new QActionGroup(this);
    tools_->setExclusive(true);
    const struct { const char* name; const char* hint; int kind; } tools[] = {
        {"ToolButton11", "選取", -1},          {"ToolButton12", "加入標籤", kLabel},
        {"ToolButton13", "加入按鈕", kButton}, {"ToolButton14", "加入圖片", kImage},
        {"ToolButtonAVI", "加入 AVI", kAvi},   {"ToolButtonHTML", "加入 HTML", kHtml},
        {"ToolButtonRTF", "加入 RTF", kRtf},   {"ToolButtonMedia", "加入媒體撥放", kMediaPlayer},
        {"ToolButtonSlide", "加入幻燈片撥放", kSlideShow},
    };
    for (const auto& t : tools) {
        // A tool does nothing when clicked except become the checked one; its kind travels in the
        // action's data, and -1 stands for selecting. These actions share the group instead of
        // having handlers of their own.
        QAction* a = button(QString::fromLatin1(t.name), QString::fromUtf8(t.hint), [] {});
        a->setCheckable(true);
        a->setData(t.kind);
        if (t.kind >= 0) a->setIcon(toolIcon(quint8(t.kind)));
        tools_->addAction(a);
    }
    // A picked tool is used on the design window: it takes the focus back, so
    // the first click there places the object.
    connect(tools_, &QActionGroup::triggered, this, [this] {
        // This runs for a user's pick, not when a tool is checked from code, so putSelectToolDown
        // does not move the focus. A hidden edit window is left hidden.
        if (!EditForm || !EditForm->isVisible()) return;
        EditForm->raise();
        EditForm->activateWindow();
    });
    action(QStringLiteral("ToolButton11"))->setToolTip(QString());
    action(QStringLiteral("ToolButton11"))->setChecked(true);
    separator(QStringLiteral("ToolButton1"));
    SpeedButton1 = new QToolButton(bar);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolTip(QStringLiteral("光碟圖示"));
    SpeedButton1->setIconSize(QSize(32, 32));
    SpeedButton1->setFixedSize(39, 38);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SelectCDIcon1Click(); });
    bar->addWidget(SpeedButton1);
    auto* panel = new QWidget(bar);
    panel->setObjectName(QStringLiteral("Panel1"));
    // The panel takes all the spare width and its stretch comes before the label, which pushes the
    // logo to the right end of the strip.
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    Image1 = new QLabel(panel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(133, 38);
    Image1->setPixmap(productLogo());
    layout->addWidget(Image1);
    bar->addWidget(panel);
}

// Gives the kind of object the checked tool adds, or -1 for the select tool and when no tool is
// checked.
int TMainForm::addToolKind() const {
    QAction* a = tools_->checkedAction();
    return a ? a->data().toInt() : -1;
}

void TMainForm::putSelectToolDown() { action(QStringLiteral("ToolButton11"))->setChecked(true); }

bool TMainForm::clipboardHasObjects() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(QString::fromLatin1(kObjectsMimeType));
}

QString TMainForm::settingsPath() const { return DesignerSettingsPath(model_); }

// The grid comes from Grid, but the on-top setting is read from the menu's check mark, so both
// must be up to date before a call. The launchdeck:: prefix is needed because this method hides
// the free function of the same name.
void TMainForm::SaveDesignerSettings() {
    DesignerSettings s;
    s.grid = Grid;
    s.InspectorOnTop = action(QStringLiteral("PropertyStayonTop1"))->isChecked();
    launchdeck::SaveDesignerSettings(settingsPath(), s);
}

// Returns false when the user chose no folder and the designer is closing, true once a menu is
// open. It counts on OpenMenu not failing here: with no menu open yet, an unreadable design is
// replaced by a new one.
bool TMainForm::FormShow() {
    Grid = GridSettings{};
    const DesignerSettings s = LoadDesignerSettings(settingsPath());
    Grid = s.grid;
    QAction* onTop = action(QStringLiteral("PropertyStayonTop1"));
    // The handler inverts the mark, so it is first set to the opposite: a stored true becomes
    // false here and true again in the handler. The handler also saves Grid, which is why the
    // loaded grid must already be in place.
    onTop->setChecked(!s.InspectorOnTop);
    PropertyStayonTop1Click(); // toggles back and writes the file, so it exists after the first start
    action(QStringLiteral("DisplayGrid1"))->setChecked(Grid.ShowGrid);
    action(QStringLiteral("SnaptoGrid1"))->setChecked(Grid.SnapToGrid);
    MenuForm->DesignGrid = {Grid.ShowGrid, Grid.GridSizeX, Grid.GridSizeY};
    OwnVersion = ReadFileVersionText(model_.OwnProgramPath);
    EditForm->show();
    EditForm->RedrawSurface();
    UpdateCaption();
    if (!model_.DiscFolder.isEmpty())
        OpenMenu(model_.DiscFolder + QStringLiteral("/AutoRun.ard"));
    else
        Open1Click();
    // Taken straight after opening, when the flag still tells whether the design was restored or
    // rebuilt; the steps below may touch it.
    const bool restored = model_.Modified;
    if (model_.DiscFolder.isEmpty()) {
        // Nothing was opened, so nothing can be lost: setting this first lets closeEvent pass
        // without a question.
        CloseAllowed = true;
        close();
        EditForm->close();
        return false;
    }
    UpdateDiscIcon();
    PropertyForm->show();
    // Clear, unless a recovery copy was restored: that design is not saved.
    model_.Modified = restored;
    Timer1->start();
    EditForm->show();
    return true;
}

void TMainForm::UpdateCaption() {
    setWindowTitle(model_.DiscFolder.isEmpty() ? BaseCaption : BaseCaption + QStringLiteral(" - ") + model_.DiscFolder);
}

// Puts a default menu into the model and on the surface without touching any file. Fields that are
// not named here fall back to the defaults of their blocks.
void TMainForm::NewMenu() {
    model_.ClearObjects();
    AutoFormType& m = model_.MenuData;
    m.Window = WindowBlock{};
    m.Window.Caption = QStringLiteral("AutoRun");
    m.Window.BorderStyle = 2;
    m.Window.Width = 600;
    m.Window.Height = 420;
    m.Window.TransparentColor = false;
    m.Window.TransparentColorValue = 0;
    m.IconFile.clear();
    m.StartMusic.clear();
    m.StartLink = TCommand{};
    m.BackColor = 0x00FF0000;
    m.GradientColor = 0x00FFFFFF;
    m.GradientStyle = 1;
    m.Panel = PanelBlock{};
    // Centring needs the size set above: on a 1920 by 1080 screen a 600 by 420 window gets Left
    // 660 and Top 330.
    m.Window.Left = (model_.ScreenSize.width() - m.Window.Width) / 2;
    m.Window.Top = (model_.ScreenSize.height() - m.Window.Height) / 2;
    // The cast limits the assignment to the splash part of the menu, so the values set above stay.
    static_cast<SplashFields&>(m) = SplashFields{};
    EditForm->RebuildControls();
    model_.ApplyMenuWindow();
}

// Loads the design at path, or puts a rebuilt or new menu in its place, then brings the windows
// into line with it. The one false result is an unreadable design while another menu is open. The
// caller must set DiscFolder beforehand, since the settings, the recovery copy and the caption all
// use it.
bool TMainForm::OpenMenu(const QString& path) {
    const QString file = resolvePath(path);
    const QString absolute = QFileInfo(file).absoluteFilePath();
    // Marks the whole time of opening; both ways out of the method have to clear it.
    Loading = true;
    bool rebuilt = false;
    // The play file is compared again on each opening, so an earlier verdict is dropped. The
    // absolute path is the key in both lists, and publish must build it the same way to find it.
    disagreeingMenuFiles_.removeAll(absolute);
    const QString play = resolvePath(QFileInfo(absolute).absolutePath() + QStringLiteral("/AutoRun.rdt"));
    const bool otherMenu = ComparePlayFile(play, file) == PlayFileAgreement::Differs;
    if (!QFileInfo::exists(file)) {
        if (otherMenu && offerPlayFileRebuild(absolute, RebuildCause::DesignMissing)) {
            rebuilt = true;
        } else {
            NewMenu();
            // The play file may be the only copy of a menu: it is kept aside
            // before a save writes this one over it.
            if (QFileInfo::exists(play)) disagreeingMenuFiles_ << absolute;
        }
    } else if (LoadDesignFile(model_, file)) {
        // The file reads well now, so a mark from an earlier failed attempt no longer applies.
        unreadMenuFiles_.removeAll(absolute);
        if (otherMenu) {
            if (offerPlayFileRebuild(absolute, RebuildCause::DesignDiffers)) rebuilt = true;
            else disagreeingMenuFiles_ << absolute;
        }
    } else if (otherMenu && offerPlayFileRebuild(absolute, RebuildCause::DesignUnread)) {
        rebuilt = true;
    } else {
        // Its box named the file and the cause. Nothing half-read is shown,
        // and nothing may be published over the file unasked.
        if (!unreadMenuFiles_.contains(absolute)) unreadMenuFiles_ << absolute;
        // The open menu stays and the caller puts its folder back. The unread mark stays too, so a
        // save to that folder later on has to be confirmed.
        if (menuOpen_) {
            Loading = false;
            return false;
        }
        // At start-up there is no menu to stay on: a new one with this
        // folder's own splash and settings (defaults when it has none).
        NewMenu();
        // These follow NewMenu because it resets the splash fields and would wipe what was loaded.
        LoadSplashFile(QFileInfo(absolute).absolutePath(), &model_.MenuData);
        LoadSettingsFile(model_);
    }
    // Asked last, so the unsaved work replaces whatever the files or the rebuild gave.
    const bool restored = offerRecoveryCopy();
    // Syncing is set while the edit window is given the menu's own bounds. FormResize then runs
    // once, after the flag is cleared and with the bounds and frame complete.
    EditForm->Syncing = true;
    const WindowBlock& w = model_.MenuData.Window;
    EditForm->setWindowIcon(MenuForm->windowIcon());
    EditForm->setGeometry(w.Left, w.Top, w.Width, w.Height);
    EditForm->Panel1->setFrameStyle(MenuForm->Panel->frameStyle());
    EditForm->Panel1->setLineWidth(MenuForm->Panel->lineWidth());
    EditForm->Panel1->setContentsMargins(MenuForm->Panel->contentsMargins());
    EditForm->Syncing = false;
    EditForm->FormResize();
    EditForm->RedrawSurface();
    UpdateCaption();
    QAction* grid = action(QStringLiteral("DisplayGrid1"));
    // DisplayGrid1Click inverts the mark, so inverting it here first leaves the setting as it was:
    // on becomes off, then on again. The call is wanted for its repaint of the menu's background
    // with the grid.
    grid->setChecked(!grid->isChecked());
    DisplayGrid1Click();
    // A restored or rebuilt design is not saved yet.
    model_.Modified = restored || rebuilt;
    ReloadObjectManager();
    Loading = false;
    menuOpen_ = true;
    return true;
}

// True means the model now holds the restored design. After Yes the copy is deleted only once it
// has loaded; if loading fails it stays on the disc and is offered again at the next opening.
bool TMainForm::offerRecoveryCopy() {
    if (model_.DiscFolder.isEmpty()) return false;
    const QString copy = resolvePath(RecoveryCopyPath(model_.DiscFolder));
    if (!QFileInfo(copy).isFile()) return false;
    const int answer = MsgBox(QStringLiteral("Launchdeck was ended before changes to this menu were saved; they were "
                                             "kept in \"%1\" (%2).\nRestore them? No deletes the copy.")
                                  .arg(copy, QLocale().toString(QFileInfo(copy).lastModified(), QLocale::ShortFormat)),
                              vbYesNo | vbQuestion, QStringLiteral("Confirm"));
    // Only a plain No lets the copy go: a box closed any other way keeps it.
    if (answer == vbNo) QFile::remove(copy);
    if (answer != vbYes || !LoadRecoveryCopy(model_, copy)) return false;
    // The restored design is the unsaved menu now: a later end keeps it again.
    QFile::remove(copy);
    return true;
}

// Shows the disc's own icon on the button and on both windows. Without a folder, without the file,
// or with a picture that cannot be read, the application's icon is used.
void TMainForm::UpdateDiscIcon() {
    QPixmap glyph(32, 32);
    glyph.fill(palette().color(QPalette::Button));
    const QString icon = model_.DiscFolder.isEmpty() ? QString() : resolvePath(model_.DiscFolder + QStringLiteral("/AutoRun.ico"));
    QIcon windowIcon = QApplication::windowIcon();
    if (!icon.isEmpty() && QFileInfo::exists(icon)) {
        const QImage picture = loadPicture(icon);
        if (!picture.isNull()) windowIcon = QIcon(QPixmap::fromImage(picture));
    }
    {
        // The inner block ends the painter before the pixmap is copied into an icon; a pixmap
        // should not be copied while it is still being painted on.
        QPainter g(&glyph);
        g.drawPixmap(0, 0, windowIcon.pixmap(32, 32));
    }
    SpeedButton1->setIcon(QIcon(glyph));
    MenuForm->setWindowIcon(windowIcon);
    EditForm->setWindowIcon(windowIcon);
}

// Cancel in the question, a failed save and a cancelled folder choice each leave the open menu as
// it is. Answering No goes on without saving.
void TMainForm::Open1Click() {
    if (model_.Modified && !model_.DiscFolder.isEmpty()) {
        const int answer = MsgBox(QStringLiteral("Save changes to file?"), vbYesNoCancel | vbQuestion, QStringLiteral("Confirm"));
        if (answer == vbCancel) return;
        if (answer == vbYes && !publish()) return;
    }
    // Trailing slashes are cut before file names are joined on: /media/disc/ becomes /media/disc,
    // while a lone / is kept.
    QString folder = chooseFolder(model_.DiscFolder);
    if (folder.isEmpty()) return;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    // OpenMenu works with DiscFolder already pointing at the new folder, so the old one is
    // remembered in case the opening fails.
    const QString previous = model_.DiscFolder;
    model_.DiscFolder = folder;
    if (!OpenMenu(model_.DiscFolder + QStringLiteral("/AutoRun.ard"))) {
        // The menu that stays belongs to its own folder: saving goes there.
        model_.DiscFolder = previous;
        return;
    }
    UpdateDiscIcon();
}

// Asks, copies the files aside, and only then loads the play file and the folder's settings into
// the model. False covers a refusal, a failed copy and a failed load alike, and OpenMenu then goes
// on as if the offer had been declined. Nothing is written to the design file itself; OpenMenu
// marks the rebuilt menu as modified instead.
bool TMainForm::offerPlayFileRebuild(const QString& design, RebuildCause cause) {
    const QString play = QFileInfo(resolvePath(QFileInfo(design).absolutePath() + QStringLiteral("/AutoRun.rdt")))
                             .absoluteFilePath();
    QString question;
    switch (cause) {
    case RebuildCause::DesignUnread:
        question = QStringLiteral("\"%1\" could not be read, but the play file \"%2\" beside it still holds the whole "
                                  "menu. Rebuild the design from the play file?");
        break;
    case RebuildCause::DesignMissing:
        question = QStringLiteral("\"%1\" is missing, but the play file \"%2\" beside it holds a whole menu. Rebuild "
                                  "the design from the play file? No starts a new menu (a save keeps a copy of the "
                                  "play file as .damaged).");
        break;
    case RebuildCause::DesignDiffers:
        question = QStringLiteral("\"%1\" and the play file \"%2\" beside it hold different menus: one of them was "
                                  "changed or damaged after they were saved together. Rebuild the design from the "
                                  "play file? No keeps the design (a save keeps copies of both as .damaged).");
        break;
    }
    // Both paths go into one arg call, which fills the places in a single pass. With two calls, a
    // path that itself contained %2 would be filled in again.
    const int answer = MsgBox(question.arg(design, play), vbYesNo | vbQuestion, QStringLiteral("Confirm"));
    if (answer != vbYes) return false;
    // The design is kept aside before the rebuilt one may replace it.
    if (!keepDamagedFiles(design)) return false;
    if (!LoadPlayFile(model_, play)) return false;
    LoadSettingsFile(model_);
    unreadMenuFiles_.removeAll(design);
    return true;
}

// Copies the design and the play file beside themselves and skips one that does not exist. It
// stops at the first copy that fails, and false means the caller must not overwrite anything.
bool TMainForm::keepDamagedFiles(const QString& design) {
    const QString play = resolvePath(QFileInfo(design).absolutePath() + QStringLiteral("/AutoRun.rdt"));
    for (const QString& file : {design, play}) {
        if (!QFileInfo::exists(file)) continue;
        QString aside = file + QStringLiteral(".damaged");
        // Looks for a free name so that earlier copies survive: AutoRun.ard.damaged first, then
        // AutoRun.ard.damaged2, AutoRun.ard.damaged3 and so on.
        for (int n = 2; QFileInfo::exists(aside); ++n) aside = file + QStringLiteral(".damaged%1").arg(n);
        if (!QFile::copy(file, aside)) {
            ShowErrorBox(QStringLiteral("\"%1\" could not be copied to \"%2\"; nothing was saved.").arg(file, aside));
            return false;
        }
    }
    return true;
}

// The one way to the disc folder's files for saving, testing, opening another folder and closing.
// True means they were written. Modified is left alone, so a caller that stays on this menu has to
// clear it.
bool TMainForm::publish() {
    const QString design = QFileInfo(resolvePath(model_.DiscFolder + QStringLiteral("/AutoRun.ard"))).absoluteFilePath();
    // The key is built as in OpenMenu, resolved and then made absolute. An unreadable design needs
    // a Yes here, with No as the default button, because its contents were never shown.
    if (unreadMenuFiles_.contains(design)) {
        const int answer = MsgBox(QStringLiteral("\"%1\" could not be read when its folder was opened. Saving "
                                                 "writes this menu over it and over the play file AutoRun.rdt beside "
                                                 "it (copies of both are kept as .damaged). Save anyway?")
                                      .arg(design),
                                  vbYesNo | vbQuestion | vbDefaultButton2, QStringLiteral("Confirm"));
        if (answer != vbYes) return false;
        if (!keepDamagedFiles(design)) return false;
    } else if (disagreeingMenuFiles_.contains(design)) {
        // The author was told when the folder was opened.
        if (!keepDamagedFiles(design)) return false;
    }
    // When writing fails the marks stay, so the next save asks and copies again. They are removed
    // only at the end, once both files hold this menu.
    if (!PublishMenu(model_, model_.DiscFolder, OwnVersion)) return false;
    // The files now hold the window as shown.
    model_.MenuData.Window.StoredSize.reset();
    PropertyForm->RefreshFormBoundsRows();
    unreadMenuFiles_.removeAll(design);
    disagreeingMenuFiles_.removeAll(design);
    return true;
}

bool TMainForm::Save1Click() {
    if (!publish()) return false;
    model_.Modified = false;
    return true;
}

// The player started here is the one in the disc folder, so the menu has to be saved first; when
// that fails, no test is run.
void TMainForm::est1Click() {
    if (!publish()) return;
    model_.Modified = false;
    // The day of the month is the player's test mark; it is handed over as
    // the one argument, never through a command line.
    desktop_.startProgram(resolvePath(model_.DiscFolder + QStringLiteral("/AutoRun.exe")),
                          {QString::number(dayOfMonth())}, model_.DiscFolder);
}

// True lets the window close. No closes without saving, while Cancel or a failed save keeps it
// open. With no changes or no folder, nothing is asked.
bool TMainForm::FormCloseQuery() {
    if (model_.Modified && !model_.DiscFolder.isEmpty()) {
        const int answer = MsgBox(QStringLiteral("Save changes to file?"), vbYesNoCancel | vbQuestion, QStringLiteral("Confirm"));
        if (answer == vbCancel) return false;
        if (answer == vbYes && !publish()) return false;
    }
    CloseAllowed = true;
    return true;
}

// Fixes the height to the menu bar plus the toolbar, or the menu bar alone when there is no
// toolbar yet.
void TMainForm::keepStrip() {
    const auto* bar = findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    const int strip = menuBar()->sizeHint().height() + (bar ? bar->sizeHint().height() : 0);
    // Fixing the height can cause another resize, which calls this method again; comparing first
    // ends that loop.
    if (minimumHeight() != strip || maximumHeight() != strip) setFixedHeight(strip);
}

void TMainForm::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    keepStrip();
}

// For an end at which nobody can be asked. Unsaved changes go to a recovery copy, not over the
// design, and offerRecoveryCopy offers them when the folder is next opened. A failure is written
// to the log, since a message box would hold up the end.
void TMainForm::EndWithoutQuestions() {
    SaveDesignerSettings();
    if (model_.Modified && !model_.DiscFolder.isEmpty()) {
        const QString copy = resolvePath(RecoveryCopyPath(model_.DiscFolder));
        QString error;
        if (!SaveRecoveryCopy(model_, copy, &error))
            logError(QStringLiteral("Launchdeck / recovery copy"), QStringLiteral("The unsaved menu is lost: %1").arg(error));
    }
    // Set before close, so that closeEvent skips the question about saving.
    CloseAllowed = true;
    close();
}

// An ignored event keeps the window open. The edit window is a top-level window of its own and
// must be closed here; closed is emitted after that.
void TMainForm::closeEvent(QCloseEvent* e) {
    if (!CloseAllowed && !FormCloseQuery()) {
        e->ignore();
        return;
    }
    e->accept();
    EditForm->close();
    emit closed();
}

void TMainForm::SelectCDIcon1Click() {
    const QString target = model_.DiscFolder + QStringLiteral("/AutoRun.ico");
    const QString chosen = chooseIconFile(target);
    if (chosen.isEmpty()) return;
    const QString existing = resolvePath(target);
    // Choosing the icon already in use would mean reading and writing the same file, so it ends
    // here. Upper case on both sides makes the comparison ignore case.
    if (QFileInfo(chosen).absoluteFilePath().toUpper() == QFileInfo(existing).absoluteFilePath().toUpper()) return;
    QFile in(chosen);
    // The tests run from left to right, so a file that cannot be opened or is over 16 MB is
    // refused before anything is written. All failures share one message.
    if (!in.open(QIODevice::ReadOnly) || in.size() > 16 * 1024 * 1024 || !writeWholeFile(existing, in.readAll())) {
        ShowErrorBox(QStringLiteral("IO Error"));
        return;
    }
    UpdateDiscIcon();
}

// Spreads the flags worked out from the number of selected objects and the clipboard over the edit
// commands. It runs when the menu opens, when the clipboard changes and around copying, and it may
// be called at any time, as it changes nothing else.
void TMainForm::Edit1Click() {
    const EditEnabling e = EditEnablingFor(SelectedCount(model_.MenuData.Objects), clipboardHasObjects());
    const auto set = [this](const char* name, bool on) {
        if (QAction* a = action(QString::fromLatin1(name))) a->setEnabled(on);
    };
    set("SetProperties1", e.single);
    set("SetLink1", e.single);
    set("BringToFront1", e.single);
    set("SendtoBack1", e.single);
    set("Delete1", e.any);
    set("Copy1", e.any);
    set("Clone1", e.any);
    // The submenu needs only the flag for any selection, because it also holds the grid command;
    // the six alignments inside have the stricter flag.
    if (auto* align = findChild<QMenu*>(QStringLiteral("Align1"))) align->menuAction()->setEnabled(e.any);
    for (const char* name : {"Left1", "HCenter1", "Right1", "op1", "VCenter1", "Bottom1"}) set(name, e.several);
    set("Paste1", e.paste);
}

// Packs the selected objects, in list order, into one block for the clipboard. With nothing
// selected, or when packing fails, the clipboard keeps what it had.
void TMainForm::Copy1Click() {
    std::vector<const AutoObjectType*> chosen;
    for (const auto& o : model_.MenuData.Objects)
        if (o->Selected) chosen.push_back(o.get());
    if (chosen.empty()) return;
    QByteArray block;
    QString error;
    if (!EncodeObjectsBlock(chosen, &block, &error)) {
        ShowErrorBox(error);
        return;
    }
    PutObjectsOnClipboard(block);
    // Each copy restarts the stagger, so the first paste after it lands 8 pixels right of and
    // below the source.
    PasteOffset = 8;
    Edit1Click();
}

void TMainForm::Paste1Click() {
    QByteArray block;
    if (!GetObjectsFromClipboard(&block)) return;
    // The old selection is dropped so that only the pasted objects end up selected, ready to be
    // moved together.
    SelectAll(model_.MenuData.Objects, false);
    ObjectList pasted;
    // A block over 64 MB is not decoded at all and gives only the error. A damaged one still
    // yields the objects read before the damage.
    const bool whole = block.size() <= 64 * 1024 * 1024 && DecodeObjectsPrefix(block, &pasted);
    for (auto& o : pasted) {
        if (o->Kind == kButton) o->Glyph.reset();
        o->Selected = true;
        // An object copied at Left 100 is pasted at 108, and a second paste puts another at 116,
        // because the offset grows by 8 after each whole block.
        o->Left += PasteOffset;
        o->Top += PasteOffset;
        model_.MenuData.Objects.push_back(std::move(o));
    }
    if (whole) PasteOffset += 8;
    // What was read before a damaged block stays, ordered and numbered.
    if (!pasted.empty() || whole) {
        // Moving the objects out leaves pasted at its old length, so the test above still tells
        // whether any arrived. Sorting comes before RebuildControls, which makes one control per
        // object in the list.
        model_.OrderObjectsByKind();
        EditForm->RebuildControls();
        model_.Modified = true;
    }
    EditForm->RedrawSurface();
    if (!whole) ShowErrorBox(QStringLiteral("IO Error"));
}

// Copies and pastes through the menu actions, so it replaces the clipboard's contents and obeys
// the same enabling. Copying resets the offset and pasting selects the new objects, so cloning
// twice from Left 100 gives 108 and then 116.
void TMainForm::Clone1Click() {
    if (SelectedCount(model_.MenuData.Objects) == 0) return;
    Edit1Click();
    if (QAction* copy = action(QStringLiteral("Copy1")); copy->isEnabled()) copy->trigger();
    // The paste command may have been disabled until now; it has to be looked at again once the
    // clipboard holds the copied objects.
    Edit1Click();
    if (QAction* paste = action(QStringLiteral("Paste1")); paste->isEnabled()) paste->trigger();
}

void TMainForm::ReloadObjectManager() { PropertyForm->ReloadObjectManager(); }

void TMainForm::Wizard1Click() { RunMenuWizard(*this, model_, this); }

void TMainForm::Configuration1Click() {
    EditForm->EditMenuWindow();
    // The call above reports no result, so the rows are refreshed whether or not the user changed
    // anything.
    PropertyForm->RefreshObjectRows();
}

void TMainForm::SetStartLink1Click() { EditForm->EditStartLink(); }

void TMainForm::SetProperties1Click() {
    EditForm->EditObjectProperties();
    PropertyForm->RefreshObjectRows();
}

void TMainForm::SetLink1Click() {
    EditForm->EditObjectLink();
    PropertyForm->RefreshObjectRows();
}

void TMainForm::Property1Click() {
    PropertyForm->show();
    PropertyForm->raise();
}

void TMainForm::Inspector1Click() { ShowObjectList(model_, this); }

// Inverts the mark itself, so code that wants a given state must set the opposite before calling.
// The grid belongs to the designer and not to the menu, so Modified is put back after the repaint
// and resize.
void TMainForm::DisplayGrid1Click() {
    const bool modified = model_.Modified;
    QAction* a = action(QStringLiteral("DisplayGrid1"));
    a->setChecked(!a->isChecked());
    Grid.ShowGrid = a->isChecked();
    MenuForm->DesignGrid = {Grid.ShowGrid, Grid.GridSizeX, Grid.GridSizeY};
    MenuForm->PaintBackground();
    EditForm->FormResize();
    SaveDesignerSettings();
    model_.Modified = modified;
}

void TMainForm::SnaptoGrid1Click() {
    QAction* a = action(QStringLiteral("SnaptoGrid1"));
    a->setChecked(!a->isChecked());
    Grid.SnapToGrid = a->isChecked();
    SaveDesignerSettings();
}

// A cancelled question changes nothing. With the grid shown, its mark is cleared so that
// DisplayGrid1Click turns it on again, which hands the new sizes to the menu window, repaints and
// saves. With the grid hidden, saving is enough: the sizes are handed over when it is next shown.
void TMainForm::GridSize1Click() {
    if (!AskGridSize(Grid.GridSizeX, Grid.GridSizeY, this)) return;
    if (Grid.ShowGrid) {
        action(QStringLiteral("DisplayGrid1"))->setChecked(false);
        DisplayGrid1Click();
    } else {
        SaveDesignerSettings();
    }
}

void TMainForm::PropertyStayonTop1Click() {
    QAction* a = action(QStringLiteral("PropertyStayonTop1"));
    a->setChecked(!a->isChecked());
    const bool shown = PropertyForm->isVisible();
    PropertyForm->setWindowFlag(Qt::WindowStaysOnTopHint, a->isChecked());
    // Changing a window flag makes Qt hide the window, so it is shown again, but only if it was
    // visible before. During FormShow it is not yet visible and stays hidden.
    if (shown) PropertyForm->show();
    SaveDesignerSettings();
}

void TMainForm::ShowTipsOnStart() {
    launchdeck::ShowTipsOnStart(OwnVersion, settingsPath(), resolvePath(ProgramFolder(model_) + QStringLiteral("/Tips.rtf")), this);
}

void TMainForm::Whatsnew1Click() {
    ShowWhatsNew(OwnVersion, settingsPath(), resolvePath(ProgramFolder(model_) + QStringLiteral("/Tips.rtf")), this);
}

// The home page and support links trigger the help menu's own commands, so each address is opened
// from one place. The box is modal, so this window outlives the functions that capture it.
void TMainForm::About1Click() {
    TAboutForm::Links links;
    links.homePage = [this] { action(QStringLiteral("HomePage1"))->trigger(); };
    links.supportMail = [this] { action(QStringLiteral("echnialSupport1"))->trigger(); };
    links.salesMail = [this] { desktop_.openUrl(QUrl(QStringLiteral("mailto:") + QString::fromUtf8(maker::kSalesMail))); };
    TAboutForm form(OwnVersion, Image1->pixmap(), links, this);
    form.exec();
}

// Tries the programs in the order listed and starts the first one found on the search path, then
// stops. When none is installed, nothing happens and no message is shown.
void TMainForm::launchAccessory(const QStringList& programs) {
    for (const QString& p : programs) {
        const QString found = QStandardPaths::findExecutable(p);
        if (found.isEmpty()) continue;
        desktop_.startProgram(found, {}, model_.DiscFolder);
        return;
    }
}

} // namespace kva::launchdeck
