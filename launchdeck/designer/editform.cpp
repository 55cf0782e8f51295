/*
 * Runs the design window, which shows a rendered picture of the hidden menu window and takes the
 * mouse and keys in its place. Mouse events on the picture go through eventFilter to the surface
 * functions, which update the shared Drag state and the objects. RedrawSurface then brings the
 * controls into line with the objects, renders them again and draws the overlay on top. After
 * objects are added, removed or reordered, RebuildControls has to run before that, since controls
 * are looked up by list position. Other windows follow through the signals sent here and calls on
 * the host.
 */
#include "launchdeck/designer/editform.h"

#include "launchdeck/designer/designerhost.h"
#include "launchdeck/designer/settingsforms.h"
#include "launchdeck/player/objectcontrols.h"
#include "launchdeck/player/autorunform.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace kva::launchdeck {

// The host and the menu window are used by reference throughout, so both must outlive this window.
TEditForm::TEditForm(DesignerHost& main, MenuModel& model, TAutoRunForm& menu)
    : QWidget(nullptr, Qt::Window), main_(main), model_(model), menu_(menu) {
    setObjectName(QStringLiteral("TEditForm"));
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Pins the picture's first pixel to the label's corner, so a mouse position on the label is
    // also a position in the menu panel.
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Moves must arrive with no button held too, because moveTo then picks the idle cursor.
    Image1->setMouseTracking(true);
    Image1->installEventFilter(this);
    // releaseAt opens the popup itself, after the release has updated the selection, so the
    // automatic context menu is kept off.
    Image1->setContextMenuPolicy(Qt::PreventContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    // The menu window's limit: the surface picture is never larger.
    setMaximumSize(model.WindowLimit);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [this](QMenu* m, const QString& name, const QString& caption, const QKeySequence& key,
                             std::function<void()> run) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutVisibleInContextMenu(true);
        // The main window's items own the shortcuts; these only show them.
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, [run] { run(); });
        return a;
    };
    item(PopupMenu1, QStringLiteral("SetFormProperties1"), QStringLiteral("表單與啟動畫面屬性..."), {}, [this] { EditMenuWindow(); });
    item(PopupMenu1, QStringLiteral("SetStartLink1"), QStringLiteral("開始連結..."), {}, [this] { EditStartLink(); });
    item(PopupMenu1, QStringLiteral("SetObjectProperties1"), QStringLiteral("物件屬性..."), QKeySequence(QStringLiteral("Ctrl+P")),
         [this] { EditObjectProperties(); });
    item(PopupMenu1, QStringLiteral("SetObjectLink1"), QStringLiteral("物件連結..."), QKeySequence(QStringLiteral("Ctrl+L")),
         [this] { EditObjectLink(); });
    QMenu* align = PopupMenu1->addMenu(QStringLiteral("排列"));
    align->setObjectName(QStringLiteral("Align1"));
    item(align, QStringLiteral("AlignGrid"), QStringLiteral("貼齊格線"), {}, [this] { AlignSelectionToGrid(); });
    // The rows are in menu order, while the numbers are the codes handed to AlignSelection, so
    // they do not run in sequence: centre is 2 and right is 1.
    const struct { const char* name; const char* caption; int code; } codes[] = {
        {"AlignLeft1", "靠左對齊", 0}, {"AlignCenter1", "置中對齊", 2}, {"AlignRight1", "靠右對齊", 1},
        {"AlignTop1", "靠上對齊", 3}, {"AlignMiddle1", "分散對齊", 5}, {"AlignBottom1", "靠下對齊", 4},
    };
    // The code is copied into each lambda because the table is gone once the constructor returns.
    for (const auto& c : codes)
        item(align, QString::fromLatin1(c.name), QString::fromUtf8(c.caption), {}, [this, code = c.code] { AlignSelection(code); });
    // Makes a handler that runs the main window's own command. Edit1Click comes first, so the
    // enabled test sees the state that call leaves. An unknown or disabled action does nothing.
    // Only the pointer to the name is kept, so pass string literals.
    const auto viaMain = [this](const char* name) {
        return [this, name] {
            main_.Edit1Click();
            QAction* a = main_.action(QString::fromLatin1(name));
            if (a && a->isEnabled()) a->trigger();
        };
    };
    item(PopupMenu1, QStringLiteral("Copy1"), QStringLiteral("複製"), QKeySequence(QStringLiteral("Ctrl+C")), viaMain("Copy1"));
    item(PopupMenu1, QStringLiteral("Paste1"), QStringLiteral("貼上"), QKeySequence(QStringLiteral("Ctrl+V")), viaMain("Paste1"));
    item(PopupMenu1, QStringLiteral("Clone1"), QStringLiteral("仿造"), QKeySequence(QStringLiteral("Ctrl+N")), viaMain("Clone1"));
    item(PopupMenu1, QStringLiteral("Delete1"), QStringLiteral("刪除"), QKeySequence(Qt::Key_Delete), [this] { DeleteSelected(); });
    item(PopupMenu1, QStringLiteral("BringtoFront1"), QStringLiteral("移到前面"), QKeySequence(QStringLiteral("Ctrl+F")), [this] { BringSelectedToFront(); });
    item(PopupMenu1, QStringLiteral("SendtoBack1"), QStringLiteral("移到後面"), QKeySequence(QStringLiteral("Ctrl+B")), [this] { SendSelectedToBack(); });
    item(PopupMenu1, QStringLiteral("SelectAll1"), QStringLiteral("全選"), {}, [this] { SelectAllObjects(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
}

// Runs on aboutToShow and also directly from releaseAt. Entries are found by the object names
// given in the constructor; a name that matches nothing is passed over without notice, so rename
// both together.
void TEditForm::PopupMenu1Popup() {
    const EditEnabling e = EditEnablingFor(SelectedCount(model_.MenuData.Objects), main_.clipboardHasObjects());
    const auto set = [this](const char* name, bool on) {
        if (QAction* a = PopupMenu1->findChild<QAction*>(QString::fromLatin1(name))) a->setEnabled(on);
    };
    set("SetObjectProperties1", e.single);
    set("SetObjectLink1", e.single);
    set("BringtoFront1", e.single);
    set("SendtoBack1", e.single);
    set("Delete1", e.any);
    set("Copy1", e.any);
    set("Clone1", e.any);
    // The submenu is switched as a whole through its own action. AlignGrid is not set separately,
    // so it can be reached whenever the submenu can, while the six alignments below depend on
    // e.several.
    if (auto* align = PopupMenu1->findChild<QMenu*>(QStringLiteral("Align1"))) align->menuAction()->setEnabled(e.any);
    for (const char* name : {"AlignLeft1", "AlignCenter1", "AlignRight1", "AlignTop1", "AlignMiddle1", "AlignBottom1"})
        set(name, e.several);
    set("Paste1", e.paste);
}

// Entry i in the object list belongs to control i of the menu window, and entries without a
// control are skipped. The size limit is applied to the control only; the object's stored size
// stays as it is.
void TEditForm::syncControls() {
    const auto& objects = model_.MenuData.Objects;
    for (size_t i = 0; i < objects.size(); ++i)
        if (QWidget* w = menu_.controlOf(int(i))) {
            const AutoObjectType& o = *objects[i];
            w->setGeometry(QRect(QPoint(o.Left, o.Top), BoundedControlSize(o.Width, o.Height, model_.WindowLimit)));
        }
}

// Needed whenever the list gains, loses or reorders entries, because syncControls pairs objects
// and controls by position. Files are applied last, when the controls have been rebuilt.
void TEditForm::RebuildControls() {
    model_.NumberObjects();
    menu_.rebuildObjects();
    model_.ApplyAllObjectFiles();
}

void TEditForm::RedrawSurface() {
    // Clamping comes before syncControls, so the controls take the clamped bounds. It is left out
    // while a menu is loading.
    if (!main_.loading()) ClampObjects(model_.MenuData.Objects, menu_.Panel1->size());
    syncControls();
    setWindowTitle(menu_.windowTitle() + QStringLiteral(" [Design]"));
    // A QImage with no width or height is null and cannot be painted on, so 0 by 120 becomes 1 by
    // 120.
    const QSize size = menu_.Panel1->size().expandedTo(QSize(1, 1));
    if (picture_.size() != size) picture_ = QImage(size, QImage::Format_RGB32);
    picture_.fill(Qt::white);
    // The hidden menu window paints its inner panel, background, grid and
    // controls alike, into the picture.
    menu_.Panel1->render(&picture_, QPoint(), QRegion(), QWidget::DrawChildren);
    {
        // The inner block ends this painter before the picture is read by showPicture.
        QPainter g(&picture_);
        DrawOverlay(g, model_.MenuData.Objects);
    }
    model_.NumberObjects();
    // Each full redraw drops the selection band. A caller in the middle of a drag has to save and
    // restore it, as moveTo does.
    Drag.BandRect = Band{};
    showPicture();
    main_.Edit1Click();
}

void TEditForm::showPicture() {
    if (Drag.BandRect.isNone()) {
        Image1->setPixmap(QPixmap::fromImage(picture_));
        return;
    }
    // The band is drawn on a copy, which detaches when the painter opens, so picture_ stays free
    // of it and the next band position needs no new rendering.
    QImage shown = picture_;
    QPainter g(&shown);
    DrawBandRect(g, Drag.BandRect);
    g.end();
    Image1->setPixmap(QPixmap::fromImage(shown));
}

void TEditForm::changed() {
    model_.Modified = true;
    RedrawSurface();
}

// The other objects are deselected first. The position is set before the object is moved into the
// list, because o is empty afterwards.
void TEditForm::AddObject(quint8 kind, int x, int y) {
    SelectAll(model_.MenuData.Objects, false);
    auto o = NewObject(kind);
    const QPoint at = NewObjectPosition({x, y}, main_.grid());
    o->Left = at.x();
    o->Top = at.y();
    model_.MenuData.Objects.push_back(std::move(o));
    // Ordering may move the new object away from the end of the list, so the controls are rebuilt
    // only after it.
    model_.OrderObjectsByKind();
    RebuildControls();
    changed();
}

void TEditForm::SelectAllObjects() {
    SelectAll(model_.MenuData.Objects, true);
    RedrawSurface();
    emit surfaceSelectionChanged();
}

void TEditForm::DeleteSelected() {
    auto& list = model_.MenuData.Objects;
    bool any = false;
    // Counts down so that a removal only shifts entries already visited. With 1 and 2 selected out
    // of 0 to 3, it deletes 2 first and index 1 is still right.
    for (int i = int(list.size()) - 1; i >= 0; --i)
        if (list[size_t(i)]->Selected) {
            model_.DeleteObject(list[size_t(i)].get());
            any = true;
        }
    if (any) RebuildControls();
    RedrawSurface();
    main_.ReloadObjectManager();
}

void TEditForm::RemoveAllObjects() {
    model_.ClearObjects();
    RebuildControls();
    RedrawSurface();
    main_.ReloadObjectManager();
}

void TEditForm::AlignSelection(int code) {
    // The qualifier picks the free function; without it the member of the same name would hide it.
    // A false result means nothing changed, so the design is neither marked as modified nor
    // redrawn.
    if (launchdeck::AlignSelection(model_.MenuData.Objects, code)) changed();
}

void TEditForm::AlignSelectionToGrid() {
    if (!launchdeck::AlignSelectionToGrid(model_.MenuData.Objects, main_.grid())) return;
    changed();
    emit objectRowsChanged();
}

// Does not send objectRowsChanged, unlike the grid alignment. With a key held down this runs for
// each repeat, and keyReleaseEvent sends the signal once at the end.
void TEditForm::MoveSelection(int dx, int dy) {
    if (launchdeck::MoveSelection(model_.MenuData.Objects, dx, dy)) changed();
}

void TEditForm::ResizeSelection(int dx, int dy) {
    if (launchdeck::ResizeSelection(model_.MenuData.Objects, dx, dy)) changed();
}

void TEditForm::BringSelectedToFront() {
    if (!launchdeck::BringSelectedToFront(model_.MenuData.Objects)) return;
    model_.OrderObjectsByKind();
    RebuildControls();
    changed();
}

void TEditForm::SendSelectedToBack() {
    if (!launchdeck::SendSelectedToBack(model_.MenuData.Objects)) return;
    model_.OrderObjectsByKind();
    RebuildControls();
    changed();
}

void TEditForm::EditObjectLink() {
    if (SelectedCount(model_.MenuData.Objects) != 1) return;
    for (const auto& o : model_.MenuData.Objects) {
        if (!o->Selected) continue;
        // Depends on the numbering of the kinds: everything from kAvi upwards is refused a link. A
        // new kind that can carry a link must be numbered below kAvi.
        if (o->Kind >= kAvi)
            MsgBox(QStringLiteral("AVI, HTML, RTF, MediaPlayer or SlideShow Object does not support link."),
                   vbOKOnly | vbInformation, QStringLiteral("Information"));
        else if (EditLink(&o->Link, model_.DiscFolder, this))
            model_.Modified = true;
        return;
    }
}

void TEditForm::EditObjectProperties() {
    if (SelectedCount(model_.MenuData.Objects) != 1) return;
    AutoObjectType* o = nullptr;
    // The count of one checked above means this loop finds an object, so o is not null in the
    // switch.
    for (const auto& x : model_.MenuData.Objects)
        if (x->Selected) o = x.get();
    const QString& disc = model_.DiscFolder;
    bool changedIt = false;
    switch (o->Kind) {
    case kLabel: changedIt = EditLabel(o, this); break;
    case kButton: changedIt = EditButton(o, disc, this); break;
    case kImage: changedIt = EditImage(o, disc, this); break;
    case kAvi: changedIt = EditObjectFile(o->FileName, false, QStringLiteral("AVI files (*.avi)|*.avi"), disc, this); break;
    case kHtml:
        changedIt = EditObjectFile(o->FileName, true, QStringLiteral("HTML files (*.html,*.htm)|*.html;*.htm"), disc, this);
        break;
    case kRtf:
        changedIt = EditObjectFile(o->FileName, false, QStringLiteral("RTF files (*.rtf)|*.rtf|Text files (*.txt)|*.txt"), disc,
                                   this);
        break;
    case kMediaPlayer: changedIt = EditMediaPanel(o, disc, this); break;
    case kSlideShow: changedIt = EditSlideShow(o, disc, this); break;
    default: break;
    }
    if (!changedIt) return;
    // The control takes the object's new properties before its files are applied and the surface
    // is rendered. A view that is not an ObjectControl gives null in the cast and is skipped.
    if (auto* c = dynamic_cast<ObjectControl*>(menu_.viewOf(*o))) c->mirror(*o);
    model_.ApplyObjectFiles(*o);
    changed();
}

void TEditForm::EditStartLink() {
    if (!EditLink(&model_.MenuData.StartLink, model_.DiscFolder, this)) return;
    model_.Modified = true;
    emit startLinkChanged();
}

void TEditForm::EditMenuWindow() {
    // The size is noted before the settings are applied and put back below, so applying them does
    // not resize the design window.
    const QSize client = size();
    if (!EditGeneralSettings(&model_, this)) return;
    model_.ApplyMenuWindow();
    // While this is set, FormResize and moveEvent return early, so the resize and frame changes
    // below do not write half-finished bounds into the model.
    Syncing = true;
    setWindowIcon(menu_.windowIcon());
    resize(client);
    Panel1->setFrameStyle(menu_.Panel->frameStyle());
    Panel1->setLineWidth(menu_.Panel->lineWidth());
    Panel1->setContentsMargins(menu_.Panel->contentsMargins());
    Syncing = false;
    menu_.PaintBackground();
    // Does once, with Syncing cleared, the work that was held back above: storing the bounds,
    // sizing the menu window and redrawing.
    FormResize();
    model_.Modified = true;
    QAction* grid = main_.action(QStringLiteral("DisplayGrid1"));
    grid->setChecked(!grid->isChecked());
    main_.DisplayGrid1Click();
    // Set again after the host's command, so the flag is true on return whatever that command did
    // to it.
    model_.Modified = true;
}

void TEditForm::FormResize() {
    if (Syncing) return;
    Panel1->setGeometry(rect());
    Image1->setGeometry(Panel1->contentsRect());
    // The window's bounds are the menu's: the design file stores them.
    const QRect r = geometry();
    WindowBlock& w = model_.MenuData.Window;
    w.Left = r.left(), w.Top = r.top(), w.Width = r.width(), w.Height = r.height();
    // The menu window must have the new bounds before RedrawSurface, which takes the picture's
    // size from the menu's panel.
    menu_.setGeometry(r);
    picture_ = QImage();
    RedrawSurface();
    emit formBoundsChanged();
}

void TEditForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Repeated here because FormResize returns at once while Syncing is set, and the panel and
    // picture must fill the window even then.
    Panel1->setGeometry(rect());
    Image1->setGeometry(Panel1->contentsRect());
    FormResize();
}

void TEditForm::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (Syncing) return;
    // The menu's place is part of the menu.
    const QRect r = geometry();
    // Nothing is stored when the menu window is already at this place, as it is once FormResize
    // has given it the same bounds.
    if (menu_.geometry().topLeft() != r.topLeft()) {
        menu_.move(r.topLeft());
        model_.MenuData.Window.Left = r.left();
        model_.MenuData.Window.Top = r.top();
    }
}

void TEditForm::closeEvent(QCloseEvent* e) {
    if (main_.closeAllowed())
        e->accept();
    else
        e->ignore();
}

// With an add tool down, a left press creates an object and never reaches SurfacePress. Kind 0 is
// valid, so only negative values mean the select tool. JustCreated makes releaseAt swallow the
// matching release, which has no press to finish.
void TEditForm::pressAt(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    const int kind = main_.addToolKind();
    if (button == Qt::LeftButton && kind >= 0) {
        AddObject(quint8(kind), p.x(), p.y());
        main_.putSelectToolDown();
        Drag.JustCreated = true;
        return;
    }
    SurfacePress(Drag, model_.MenuData.Objects, p, mods & Qt::ControlModifier);
    RedrawSurface();
}

void TEditForm::moveTo(QPoint p, Qt::MouseButtons buttons) {
    // DragMode -1 means no drag is under way, and only then does the cursor follow what lies under
    // the pointer.
    if (Drag.DragMode == -1 || buttons == Qt::NoButton) {
        if (Drag.DragMode == -1) Image1->setCursor(IdleCursor(model_.MenuData.Objects, p));
        return;
    }
    // In mode 0 only the band changes, so the stored picture is reused. The other modes can change
    // objects and need the full redraw below.
    if (Drag.DragMode == 0) {
        SurfaceMove(Drag, model_.MenuData.Objects, p, main_.grid());
        showPicture();
        return;
    }
    if (SurfaceMove(Drag, model_.MenuData.Objects, p, main_.grid())) model_.Modified = true;
    // RedrawSurface clears the band, so it is kept across the call for the next step of the same
    // drag.
    const Band band = Drag.BandRect;
    RedrawSurface();
    Drag.BandRect = band;
}

// The release is finished before the popup opens, so the menu's entries are enabled for the
// selection as it stands after the click.
void TEditForm::releaseAt(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    if (Drag.JustCreated && button == Qt::LeftButton) {
        Drag.JustCreated = false;
        return;
    }
    SurfaceRelease(Drag, model_.MenuData.Objects, p, mods & Qt::ControlModifier);
    RedrawSurface();
    emit surfaceSelectionChanged();
    if (button == Qt::RightButton) {
        PopupMenu1Popup();
        PopupMenu1->popup(Image1->mapToGlobal(p));
    }
}

// Handled mouse events return true and stop here, so the label does not process them as well.
bool TEditForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Image1) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(event);
        pressAt(m->position().toPoint(), m->button(), m->modifiers());
        return true;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        moveTo(m->position().toPoint(), m->buttons());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        releaseAt(m->position().toPoint(), m->button(), m->modifiers());
        return true;
    }
    default: return QWidget::eventFilter(watched, event);
    }
}

// Each key press is one pixel: Ctrl+Right moves the selection by (1, 0) and Shift+Up resizes it by
// (0, -1). With both keys held, Ctrl wins. Arrows without either are consumed and do nothing;
// other keys go to the base class.
void TEditForm::keyPressEvent(QKeyEvent* e) {
    int dx = 0, dy = 0;
    switch (e->key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: QWidget::keyPressEvent(e); return;
    }
    if (e->modifiers() & Qt::ControlModifier)
        MoveSelection(dx, dy);
    else if (e->modifiers() & Qt::ShiftModifier)
        ResizeSelection(dx, dy);
}

void TEditForm::keyReleaseEvent(QKeyEvent* e) {
    // The end of a keyboard move or resize.
    if (e->key() == Qt::Key_Control || e->key() == Qt::Key_Shift) emit objectRowsChanged();
    QWidget::keyReleaseEvent(e);
}

} // namespace kva::launchdeck
