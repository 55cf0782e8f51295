#pragma once
// The designer's main window: the strip of menus and tools across the top of
// the screen that opens, publishes and test-runs the menu and drives the
// edit window.
#include "launchdeck/designer/designerhost.h"
#include "launchdeck/designer/publish.h"
#include "launchdeck/designer/surface.h"
#include "launchdeck/model/menu.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QTimer;
class QToolButton;

namespace kva::launchdeck {

class Desktop;
class SoundChannel;
class TAutoRunForm;
class TEditForm;
class TPropertyForm;

class TMainForm : public QMainWindow, public DesignerHost {
    Q_OBJECT
public:
    TMainForm(MenuModel& model, Desktop& desktop, QWidget* parent = nullptr);
    ~TMainForm() override;

    // What the author is asked, replaceable by tests: a folder (empty when
    // cancelled), an icon file (empty when cancelled), today's day of the month.
    std::function<QString(const QString& start)> chooseFolder;
    std::function<QString(const QString& preset)> chooseIconFile;
    std::function<int()> dayOfMonth;

    QString BaseCaption;
    qint32 PasteOffset = 8;
    bool CloseAllowed = false;
    bool Loading = false;
    QString OwnVersion;
    GridSettings Grid;

    TAutoRunForm* MenuForm = nullptr;
    TEditForm* EditForm = nullptr;
    TPropertyForm* PropertyForm = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* Image1 = nullptr; // the product logo
    QTimer* Timer1 = nullptr;
    QAction* action(const QString& name) const override;
    const GridSettings& grid() const override { return Grid; }
    bool loading() const override { return Loading; }
    bool closeAllowed() const override { return CloseAllowed; }
    TAutoRunForm* menuForm() const override { return MenuForm; }
    TEditForm* editForm() const override { return EditForm; }

    // Start-up once the window shows; false when no disc folder was chosen
    // and the window closed.
    bool FormShow();
    // Opens the design file at `path` (a new menu when it is missing). True
    // when the designer now stands on that folder's menu. A file that cannot
    // be read leaves the designer on the menu it had; at start-up, with no
    // menu yet, it gives a new one, and a save asks before replacing the file.
    // When the play file beside it holds a whole menu the design file does
    // not (missing, unreadable or different), a rebuild from the play file is
    // offered; kept or new, the menu's first save keeps both files aside.
    // A recovery copy beside the menu is offered once the menu stands.
    bool OpenMenu(const QString& path);
    void NewMenu();
    void UpdateDiscIcon();
    void UpdateCaption();

    void Open1Click() override;
    bool Save1Click();
    void est1Click() override;
    void SelectCDIcon1Click() override;
    void Edit1Click() override;
    void Copy1Click();
    void Paste1Click();
    void Clone1Click();
    void DisplayGrid1Click() override;
    void SnaptoGrid1Click();
    void GridSize1Click();
    void PropertyStayonTop1Click();
    void Whatsnew1Click();
    void About1Click();
    void Wizard1Click();
    void Configuration1Click() override;
    void SetStartLink1Click() override;
    void SetProperties1Click();
    void SetLink1Click();
    void Property1Click();
    void Inspector1Click();
    void ShowTipsOnStart();
    // The object manager rebuilds its list: a single selected object stays
    // selected, several are all deselected.
    void ReloadObjectManager() override;
    void SaveDesignerSettings();
    // The program is ending without a chance to ask (SIGTERM, SIGINT): the
    // designer settings are written, an unsaved design is kept as a recovery
    // copy beside the menu, and the window closes without the close query.
    void EndWithoutQuestions();

    // The kind of the add tool that is down, or -1 for the select tool.
    int addToolKind() const override;
    void putSelectToolDown() override;
    bool clipboardHasObjects() const override;

signals:
    // The close query agreed: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool FormCloseQuery();
    // PublishMenu into the disc folder, asking first when that folder's design
    // file could not be read (saving would replace it).
    bool publish();
    // Offers the disc folder's recovery copy; true when it was restored.
    bool offerRecoveryCopy();
    // Why the play file beside a design file is offered in its place.
    enum class RebuildCause { DesignUnread, DesignMissing, DesignDiffers };
    // The play file beside `design` holds a whole menu the design file does
    // not: offers to rebuild the menu from it. True when the menu was rebuilt.
    bool offerPlayFileRebuild(const QString& design, RebuildCause cause);
    // Copies the design and play files of the open folder aside (".damaged")
    // before a save writes over files that could not be read or disagree.
    bool keepDamagedFiles(const QString& design);
    void buildMenus();
    void buildToolBar();
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, const QKeySequence& key,
                     std::function<void()> run);
    void launchAccessory(const QStringList& programs);
    QString settingsPath() const;
    // The window is a strip of menu bar and toolbar, never taller, so it
    // never reaches down over the design window.
    void keepStrip();

    MenuModel& model_;
    Desktop& desktop_;
    std::unique_ptr<SoundChannel> sound_;
    QActionGroup* tools_ = nullptr;
    // A menu stands (opened or new): a later failed open keeps it.
    bool menuOpen_ = false;
    // Design files that could not be read, as absolute paths.
    QStringList unreadMenuFiles_;
    // Design files whose play file held another menu when the folder was
    // opened (the design was kept, or is missing): a save keeps both files
    // aside before it writes over them.
    QStringList disagreeingMenuFiles_;
};

} // namespace kva::launchdeck
