#pragma once
// The edit window: a live picture of the menu window's inner panel with
// placeholders, frames, handles and the band drawn over it. It routes the
// mouse and keys to the surface's rules (surface.h) and carries out the
// operations on the menu that the main window and its popup start.
#include "launchdeck/designer/surface.h"
#include "launchdeck/model/menu.h"

#include <QImage>
#include <QWidget>

class QFrame;
class QLabel;
class QMenu;

namespace kva::launchdeck {

class TAutoRunForm;
class DesignerHost;

class TEditForm : public QWidget {
    Q_OBJECT
public:
    TEditForm(DesignerHost& main, MenuModel& model, TAutoRunForm& menu);

    DragState Drag;
    bool Syncing = false;
    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    // The surface picture as last drawn (without the band).
    const QImage& surface() const { return picture_; }

    void RedrawSurface();
    void AddObject(quint8 kind, int x, int y);
    void SelectAllObjects();
    void DeleteSelected();
    void RemoveAllObjects();
    void AlignSelection(int code);
    void AlignSelectionToGrid();
    void MoveSelection(int dx, int dy);
    void ResizeSelection(int dx, int dy);
    void BringSelectedToFront();
    void SendSelectedToBack();
    void EditObjectLink();
    void EditObjectProperties();
    void EditStartLink();
    void EditMenuWindow();
    // The menu window takes this window's bounds, and the surface is redrawn.
    void FormResize();
    // After the object list changed: one control per object, files loaded.
    void RebuildControls();
    void PopupMenu1Popup();

    void pressAt(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void moveTo(QPoint p, Qt::MouseButtons buttons);
    void releaseAt(QPoint p, Qt::MouseButton button, Qt::KeyboardModifiers mods);

signals:
    // What the property window follows: the selection on the surface, the
    // selected objects' values, the start link, the menu window's bounds.
    void surfaceSelectionChanged();
    void objectRowsChanged();
    void startLinkChanged();
    void formBoundsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void syncControls();
    void showPicture();
    void changed();

    DesignerHost& main_;
    MenuModel& model_;
    TAutoRunForm& menu_;
    QImage picture_;
};

} // namespace kva::launchdeck
