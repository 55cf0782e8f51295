#pragma once
// The design surface's rules as plain functions over the objects' rectangles
// and their selection: hit tests, the press, move and release of the mouse,
// snapping, clamping, aligning, restacking and what the Edit commands offer.
// The edit window only draws their result and routes the mouse and keys.
#include "launchdeck/model/menu.h"

#include <QColor>
#include <QPoint>
#include <QSize>
#include <Qt>
#include <optional>

class QPainter;

namespace kva::launchdeck {

// The designer's grid (one instance, shared by the windows).
struct GridSettings {
    bool ShowGrid = true;
    bool SnapToGrid = true;
    qint32 GridSizeX = 8;
    qint32 GridSizeY = 8;
};

// Grid steps are kept within what the grid dialog offers.
qint32 ClampGridStep(qint32 step);

// Hit-box centre of handle 1 to 8 (clockwise from the top-left corner).
QPoint HandleCentre(const AutoObjectType& o, int handle);
// Where handle 1 to 8 is drawn.
QPoint HandleDrawCentre(const AutoObjectType& o, int handle);
// 1-8 a handle (the highest wins on small objects), 0 the body, -1 nothing.
int HitTest(int x, int y, const AutoObjectType& o);
Qt::CursorShape CursorOfHit(int hit);

bool ContainsInclusive(const AutoObjectType& o, QPoint p);
bool ContainsStrictly(const AutoObjectType& o, QPoint p);

// The nearest grid point's coordinate.
qint32 SnapCoordinate(qint32 value, qint32 step);
// False when the object already lies on a grid point.
bool SnapObjectToGrid(AutoObjectType& o, const GridSettings& grid);
// True when any selected object moved.
bool AlignSelectionToGrid(ObjectList& objects, const GridSettings& grid);
// Codes: 0 left, 1 right, 2 centre, 3 top, 4 bottom, 5 middle. True when a
// second selected object was aligned to the first.
bool AlignSelection(ObjectList& objects, int code);

// One step of a drag by (dx, dy) on handle 0 (move) to 8; false for any
// other handle, which changes nothing.
bool ApplyDrag(AutoObjectType& o, int handle, int dx, int dy);
// Keeps every object's top-left corner inside the panel, with 5 pixels of it showing.
void ClampObjects(ObjectList& objects, QSize panel);
// The arrow keys: Ctrl moves the selection by a pixel, Shift resizes it (never below 1 × 1).
bool MoveSelection(ObjectList& objects, int dx, int dy);
bool ResizeSelection(ObjectList& objects, int dx, int dy);

int SelectedCount(const ObjectList& objects);
void SelectAll(ObjectList& objects, bool selected);
// Exactly one object selected: it moves to the end (front) or the start (back)
// of the list. The caller orders the list by kind afterwards.
bool BringSelectedToFront(ObjectList& objects);
bool SendSelectedToBack(ObjectList& objects);

// The rubber band, normalised; (-1, -1, -1, -1) is no band.
struct Band {
    int left = -1, top = -1, right = -1, bottom = -1;
    bool isNone() const { return left == -1 && top == -1 && right == -1 && bottom == -1; }
    bool operator==(const Band&) const = default;
};
Band NormalBand(QPoint a, QPoint b);

// The mouse state of the edit window.
struct DragState {
    int DragMode = -1; // -1 idle, 0 band or click, 2 dragging the selection
    int DragHandle = -1;
    bool Moved = false;
    QPoint LastPoint{-1, -1};
    QPoint PressPoint{-1, -1};
    Band BandRect;
    bool JustCreated = false;
};

// The selection part of a press (any button, no add tool down).
void SurfacePress(DragState& s, ObjectList& objects, QPoint p, bool ctrl);
// A mouse move while a button is down; true when an object changed.
bool SurfaceMove(DragState& s, ObjectList& objects, QPoint p, const GridSettings& grid);
// The band or click selection at the release, and back to idle. Whether the
// release followed an add is the caller's (JustCreated).
void SurfaceRelease(DragState& s, ObjectList& objects, QPoint p, bool ctrl);
// The cursor over the surface while idle.
Qt::CursorShape IdleCursor(const ObjectList& objects, QPoint p);

// Where a new object goes.
QPoint NewObjectPosition(QPoint p, const GridSettings& grid);
// A new object of the kind as the add tools make it (selected, at 0, 0).
std::unique_ptr<AutoObjectType> NewObject(quint8 kind);

// What the Edit menu and the surface's popup offer.
struct EditEnabling {
    bool single = false;   // properties, link, bring to front, send to back
    bool any = false;      // delete, copy, clone, arrange, align to grid
    bool several = false;  // the six align items
    bool paste = false;
    bool operator==(const EditEnabling&) const = default;
};
EditEnabling EditEnablingFor(int selected, bool clipboardHasObjects);

// The placeholder of an object (none for labels, buttons and images with a picture).
std::optional<QString> PlaceholderText(const AutoObjectType& o);
QColor PlaceholderColor(const AutoObjectType& o);
// Whether the dotted frame shows where the object is (its control shows no edge).
bool DrawsFrame(const AutoObjectType& o);
// Placeholders, frames and handles over the painted panel.
void DrawOverlay(QPainter& g, const ObjectList& objects);
// The band as a focus rectangle.
void DrawBandRect(QPainter& g, const Band& band);

} // namespace kva::launchdeck
