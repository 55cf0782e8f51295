/*
 * Turns mouse input on the design surface into selecting, moving, resizing and stacking of
 * objects, and draws the marks laid over them. The object list is the stacking order, with its
 * last entry in front, so hit searches run backwards while drawing runs forwards. A gesture is
 * SurfacePress, then SurfaceMove for each movement, then SurfaceRelease, with DragState carrying
 * the mode between them. DragMode 0 means a click or selection band, 2 a drag of the selected
 * objects, and -1 that no gesture is running. HitTest numbers tie the parts together: the same 0
 * to 8 picks a cursor and tells ApplyDrag which edges to shift.
 */
#include "launchdeck/designer/surface.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace kva::launchdeck {

qint32 ClampGridStep(qint32 step) { return std::clamp(step, 2, 99); }

// Handles run clockwise from the top left corner. Right and bottom centres lie on the object's
// last pixel: Left 10 with Width 100 gives x = 109.
QPoint HandleCentre(const AutoObjectType& o, int handle) {
    const int L = o.Left, T = o.Top, W = o.Width, H = o.Height;
    switch (handle) {
    case 1: return {L, T};
    case 2: return {L + W / 2, T};
    case 3: return {L + W - 1, T};
    case 4: return {L + W - 1, T + H / 2};
    case 5: return {L + W - 1, T + H - 1};
    case 6: return {L + W / 2, T + H - 1};
    case 7: return {L, T + H - 1};
    case 8: return {L, T + H / 2};
    default: return {-1, -1};
    }
}

// Lies one pixel further right and down than HandleCentre on the far edges, because DrawOverlay
// paints an even 6 pixel square from centre - 3. With Left 10 and Width 100 the centre is 110 and
// the square covers 107 to 112, inside the 106 to 112 that HitTest accepts.
QPoint HandleDrawCentre(const AutoObjectType& o, int handle) {
    const int L = o.Left, T = o.Top, W = o.Width, H = o.Height;
    switch (handle) {
    case 1: return {L, T};
    case 2: return {L + W / 2, T};
    case 3: return {L + W, T};
    case 4: return {L + W, T + H / 2};
    case 5: return {L + W, T + H};
    case 6: return {L + W / 2, T + H};
    case 7: return {L, T + H};
    case 8: return {L, T + H / 2};
    default: return {-1, -1};
    }
}

// Returns 1 to 8 for a handle, 0 for the body and -1 for a miss. Handles are tried before the body
// and reach 3 pixels beyond the object, so a point just outside can still hit.
int HitTest(int x, int y, const AutoObjectType& o) {
    int hit = -1;
    for (int k = 1; k <= 8; ++k) {
        const QPoint c = HandleCentre(o, k);
        if (std::abs(x - c.x()) <= 3 && std::abs(y - c.y()) <= 3) hit = k; // the highest wins
    }
    if (hit > 0) return hit;
    return ContainsInclusive(o, {x, y}) ? 0 : -1;
}

Qt::CursorShape CursorOfHit(int hit) {
    switch (hit) {
    case 1: case 5: return Qt::SizeFDiagCursor;
    case 3: case 7: return Qt::SizeBDiagCursor;
    case 2: case 6: return Qt::SizeVerCursor;
    case 4: case 8: return Qt::SizeHorCursor;
    case 0: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

bool ContainsInclusive(const AutoObjectType& o, QPoint p) {
    return o.Left <= p.x() && p.x() <= o.Left + o.Width - 1 && o.Top <= p.y() && p.y() <= o.Top + o.Height - 1;
}

// Leaves out the one pixel border: Left 10 with Width 20 accepts x from 11 to 28, where
// ContainsInclusive accepts 10 to 29. An object under 3 pixels wide or high therefore never
// matches.
bool ContainsStrictly(const AutoObjectType& o, QPoint p) {
    return o.Left < p.x() && p.x() < o.Left + o.Width - 1 && o.Top < p.y() && p.y() < o.Top + o.Height - 1;
}

// Rounds to the nearest multiple for values from zero up, with halves going up: for step 8, 11
// gives 8 and 12 gives 16.
qint32 SnapCoordinate(qint32 value, qint32 step) {
    // Keeps a zero or negative step from reaching the division.
    step = std::max(1, step);
    return ((value + step / 2) / step) * step;
}

bool SnapObjectToGrid(AutoObjectType& o, const GridSettings& grid) {
    const qint32 left = SnapCoordinate(o.Left, grid.GridSizeX);
    const qint32 top = SnapCoordinate(o.Top, grid.GridSizeY);
    if (left == o.Left && top == o.Top) return false;
    o.Left = left;
    o.Top = top;
    return true;
}

bool AlignSelectionToGrid(ObjectList& objects, const GridSettings& grid) {
    bool moved = false;
    for (auto& o : objects)
        if (o->Selected && SnapObjectToGrid(*o, grid)) moved = true;
    return moved;
}

// The first selected object in list order, the rearmost one, is the reference and stays put. True
// means at least one other object was aligned, even if its position was already right; fewer than
// two selected gives false.
bool AlignSelection(ObjectList& objects, int code) {
    const AutoObjectType* ref = nullptr;
    bool changed = false;
    for (auto& o : objects) {
        if (!o->Selected) continue;
        if (!ref) {
            ref = o.get();
            continue;
        }
        switch (code) {
        case 0: o->Left = ref->Left; break;
        case 1: o->Left = ref->Left + ref->Width - o->Width; break;
        // Each half is truncated on its own: a reference at Left 10, Width 100 puts an object of
        // Width 41 at 10 + 50 - 20 = 40.
        case 2: o->Left = ref->Left + ref->Width / 2 - o->Width / 2; break;
        case 3: o->Top = ref->Top; break;
        case 4: o->Top = ref->Top + ref->Height - o->Height; break;
        case 5: o->Top = ref->Top + ref->Height / 2 - o->Height / 2; break;
        default: return false;
        }
        changed = true;
    }
    return changed;
}

// Handles on the left or top shift the origin and take the same amount off the size, so the
// opposite edge stays fixed: Left 10, Width 100 and dx 5 become 15 and 95. Sizes may drop to zero
// or below here; SurfaceMove sets the minimum afterwards.
bool ApplyDrag(AutoObjectType& o, int handle, int dx, int dy) {
    switch (handle) {
    case 0: o.Left += dx; o.Top += dy; break;
    case 1: o.Left += dx; o.Top += dy; o.Width -= dx; o.Height -= dy; break;
    case 2: o.Top += dy; o.Height -= dy; break;
    case 3: o.Top += dy; o.Width += dx; o.Height -= dy; break;
    case 4: o.Width += dx; break;
    case 5: o.Width += dx; o.Height += dy; break;
    case 6: o.Height += dy; break;
    case 7: o.Left += dx; o.Width -= dx; o.Height += dy; break;
    case 8: o.Left += dx; o.Width -= dx; break;
    default: return false;
    }
    return true;
}

// Applies to selected and unselected objects alike and leaves at least 5 pixels between the origin
// and the panel's far edges: a panel 800 wide limits Left to 795.
void ClampObjects(ObjectList& objects, QSize panel) {
    for (auto& o : objects) {
        if (o->Left < 0) o->Left = 0;
        if (o->Top < 0) o->Top = 0;
        if (o->Left > panel.width() - 5) o->Left = panel.width() - 5;
        if (o->Top > panel.height() - 5) o->Top = panel.height() - 5;
    }
}

bool MoveSelection(ObjectList& objects, int dx, int dy) {
    bool changed = false;
    for (auto& o : objects)
        if (o->Selected) {
            o->Left += dx;
            o->Top += dy;
            changed = true;
        }
    return changed;
}

// Sizes stop at 1 pixel, yet the result is true whenever something is selected, even if the size
// was already at that limit.
bool ResizeSelection(ObjectList& objects, int dx, int dy) {
    bool changed = false;
    for (auto& o : objects)
        if (o->Selected) {
            o->Width = std::max(1, o->Width + dx);
            o->Height = std::max(1, o->Height + dy);
            changed = true;
        }
    return changed;
}

int SelectedCount(const ObjectList& objects) {
    return int(std::count_if(objects.begin(), objects.end(), [](const auto& o) { return o->Selected; }));
}

void SelectAll(ObjectList& objects, bool selected) {
    for (auto& o : objects) o->Selected = selected;
}

// Needs exactly one selected object. The rotation keeps the order of the others: A, B, C with A
// selected becomes B, C, A.
bool BringSelectedToFront(ObjectList& objects) {
    if (SelectedCount(objects) != 1) return false;
    auto it = std::find_if(objects.begin(), objects.end(), [](const auto& o) { return o->Selected; });
    std::rotate(it, it + 1, objects.end());
    return true;
}

bool SendSelectedToBack(ObjectList& objects) {
    if (SelectedCount(objects) != 1) return false;
    auto it = std::find_if(objects.begin(), objects.end(), [](const auto& o) { return o->Selected; });
    // Rotates only the range up to and including the selected object, so those in front of it keep
    // their places: A, B, C with B selected becomes B, A, C.
    std::rotate(objects.begin(), it, it + 1);
    return true;
}

// Lets a band be pulled in any direction: (50, 20) and (10, 80) give left 10, top 20, right 50,
// bottom 80.
Band NormalBand(QPoint a, QPoint b) {
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()), std::max(a.y(), b.y())};
}

void SurfacePress(DragState& s, ObjectList& objects, QPoint p, bool ctrl) {
    s.Moved = false;
    s.DragMode = 0;
    // With ctrl held no object is grabbed, so the mode stays 0 and the release decides between
    // toggling and a band.
    if (!ctrl) {
        s.DragHandle = -1;
        // The frontmost match ends the search. Handles count only on selected objects; an
        // unselected one must be hit inside its border.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            AutoObjectType& o = **it;
            const int h = o.Selected ? HitTest(p.x(), p.y(), o) : -1;
            if (h == -1 && ContainsStrictly(o, p)) {
                s.LastPoint = p;
                s.DragMode = o.Selected ? 2 : 1;
                o.Selected = true;
                break;
            }
            if (h >= 0) {
                s.LastPoint = p;
                s.DragMode = 2;
                s.DragHandle = h;
                break;
            }
        }
    }
    // Mode 1 exists only within this call: an unselected object was picked, so everything else is
    // deselected and the gesture goes on as a move. Pressing an already selected object skips
    // this, which lets a whole group be dragged.
    if (s.DragMode == 1) {
        bool kept = false;
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            AutoObjectType& o = **it;
            if (!kept && ContainsStrictly(o, p)) {
                kept = true;
                continue;
            }
            o.Selected = false;
        }
        s.DragMode = 2;
        s.DragHandle = 0;
    }
    s.PressPoint = p;
}

bool SurfaceMove(DragState& s, ObjectList& objects, QPoint p, const GridSettings& grid) {
    if (s.DragMode == 0) {
        s.Moved = true;
        s.BandRect = NormalBand(s.PressPoint, p);
        return false;
    }
    if (s.DragMode <= 0) return false;
    int dx = p.x() - s.LastPoint.x();
    int dy = p.y() - s.LastPoint.y();
    const bool handle = s.DragHandle >= 1 && s.DragHandle <= 8;
    bool changed = false;
    // Snapping moves by whole grid steps rather than onto grid lines: with step 8, an object at 3
    // goes to 11.
    if (grid.SnapToGrid) {
        const int gx = std::max(1, grid.GridSizeX), gy = std::max(1, grid.GridSizeY);
        if (std::abs(dx) < gx && std::abs(dy) < gy) return false;
        dx = (dx / gx) * gx;
        dy = (dy / gy) * gy;
        s.Moved = true;
        for (auto& o : objects) {
            if (!o->Selected || !ApplyDrag(*o, s.DragHandle, dx, dy)) continue;
            changed = true;
            if (handle) {
                if (o->Width <= gx) o->Width = gx;
                if (o->Height <= gy) o->Height = gy;
            }
        }
        // Advances only by the distance used, so the remainder counts next time: after 13 pixels
        // with step 8, 8 are applied and 5 are kept, and 3 more complete the next step.
        s.LastPoint += QPoint(dx, dy);
    } else {
        s.Moved = true;
        for (auto& o : objects) {
            if (!o->Selected || !ApplyDrag(*o, s.DragHandle, dx, dy)) continue;
            changed = true;
            if (handle) {
                if (o->Width <= 0) o->Width = 1;
                if (o->Height <= 0) o->Height = 1;
            }
        }
        s.LastPoint = p;
    }
    return changed;
}

void SurfaceRelease(DragState& s, ObjectList& objects, QPoint p, bool ctrl) {
    // After a drag the selection stays as the press left it; only clicks and bands change it here.
    if (s.DragMode != 2) {
        if (s.Moved) {
            const Band& b = s.BandRect;
            for (auto& o : objects) {
                // Any overlap counts, edges included: an object at Left 10, Width 20 is touched by
                // a band starting at 29 but not at 30.
                const bool touched = o->Left <= b.right && b.left <= o->Left + o->Width - 1 && o->Top <= b.bottom &&
                                     b.top <= o->Top + o->Height - 1;
                // Ctrl flips touched objects; untouched ones end up deselected either way.
                o->Selected = ctrl ? touched && !o->Selected : touched;
            }
        } else {
            bool first = true;
            for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
                AutoObjectType& o = **it;
                // The border counts here though not in SurfacePress, so a plain click on an
                // unselected object's edge pixel starts as a band and still selects it. Only the
                // frontmost object under the point changes; others beneath it keep their state.
                if (ContainsInclusive(o, p)) {
                    if (first) o.Selected = ctrl ? !o.Selected : true;
                    first = false;
                } else if (!ctrl) {
                    o.Selected = false;
                }
            }
        }
    }
    // Makes SurfaceMove ignore movement until the next press.
    s.DragMode = -1;
    s.Moved = false;
    s.BandRect = Band{};
}

Qt::CursorShape IdleCursor(const ObjectList& objects, QPoint p) {
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        const AutoObjectType& o = **it;
        if (!o.Selected) {
            // An unselected object in front hides the handles of selected ones behind it.
            if (ContainsInclusive(o, p)) return Qt::ArrowCursor;
            continue;
        }
        const int h = HitTest(p.x(), p.y(), o);
        if (h != -1) return CursorOfHit(h);
    }
    return Qt::ArrowCursor;
}

QPoint NewObjectPosition(QPoint p, const GridSettings& grid) {
    if (!grid.SnapToGrid) return p;
    return {SnapCoordinate(p.x(), grid.GridSizeX), SnapCoordinate(p.y(), grid.GridSizeY)};
}

// The caller owns the result and must place it, since no position is set here. It starts selected,
// so any earlier selection has to be cleared separately.
std::unique_ptr<AutoObjectType> NewObject(quint8 kind) {
    auto o = std::make_unique<AutoObjectType>();
    o->Kind = kind;
    o->Selected = true;
    switch (kind) {
    case kLabel:
        o->AutoSize = false;
        o->Transparent = true;
        o->WordWrap = true;
        o->Caption = QStringLiteral("New Label");
        o->Width = 65, o->Height = 17;
        break;
    case kButton:
        o->Caption = QStringLiteral("New Button");
        o->Width = 121, o->Height = 41;
        break;
    case kImage:
    case kAvi: o->Width = 105, o->Height = 105; break;
    case kHtml:
    case kRtf: o->Width = 185, o->Height = 105; break;
    default: o->Width = 209, o->Height = 185; break; // the panels' own size
    }
    return o;
}

EditEnabling EditEnablingFor(int selected, bool clipboardHasObjects) {
    // Filled by position: exactly one selected, at least one, more than one, clipboard filled. The
    // order must match the struct's fields.
    return {selected == 1, selected > 0, selected > 1, clipboardHasObjects};
}

// An image loses its placeholder once it has a file; the other kinds listed keep theirs and show a
// missing file by colour alone.
std::optional<QString> PlaceholderText(const AutoObjectType& o) {
    switch (o.Kind) {
    case kImage:
        if (!o.FileName.isEmpty()) return std::nullopt;
        return QStringLiteral("[Image]");
    case kAvi: return QStringLiteral("[AVI]");
    case kHtml: return QStringLiteral("[HTML]");
    case kRtf: return QStringLiteral("[RTF]");
    case kMediaPlayer: return QStringLiteral("[MediaPlayer]");
    case kSlideShow: return QStringLiteral("[SlideShow]");
    default: return std::nullopt;
    }
}

QColor PlaceholderColor(const AutoObjectType& o) {
    return o.FileName.isEmpty() ? QColor(Qt::red) : QColor(0xC0, 0xC0, 0xC0);
}

bool DrawsFrame(const AutoObjectType& o) {
    return o.Kind == kLabel || o.Kind == kImage || o.Kind == kAvi || (o.Kind == kButton && o.Flat);
}

void DrawOverlay(QPainter& g, const ObjectList& objects) {
    for (const auto& o : objects) {
        if (const auto text = PlaceholderText(*o)) {
            g.setPen(PlaceholderColor(*o));
            g.setBackgroundMode(Qt::TransparentMode);
            const QFontMetrics m(g.font());
            // drawText takes the baseline, so adding the ascent puts the top of the text 5 pixels
            // below the object's top.
            g.drawText(o->Left + 5, o->Top + 5 + m.ascent(), *text);
        }
        if (DrawsFrame(*o)) {
            g.save();
            // XOR with 0x80 flips the top bit of each channel, so the dots differ from whatever
            // lies below: black turns to 0x80 and white to 0x7F. The surrounding save and restore
            // keep this mode away from the handles and the next object's text.
            g.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            g.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine));
            g.setBrush(Qt::NoBrush);
            // From (L - 1, T - 1) to (L + W + 1, T + H + 1), the end points exclusive.
            g.drawRect(o->Left - 1, o->Top - 1, o->Width + 1, o->Height + 1);
            g.restore();
        }
        if (o->Selected)
            for (int k = 1; k <= 8; ++k) {
                const QPoint c = HandleDrawCentre(*o, k);
                g.fillRect(c.x() - 3, c.y() - 3, 6, 6, QColor(0x80, 0x80, 0x80));
            }
    }
}

void DrawBandRect(QPainter& g, const Band& band) {
    if (band.isNone()) return;
    g.save();
    g.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // White under XOR inverts the pixels below, keeping the band visible on light and dark areas.
    g.setPen(QPen(Qt::white, 1, Qt::DotLine));
    g.setBrush(Qt::NoBrush);
    g.drawRect(band.left, band.top, band.right - band.left, band.bottom - band.top);
    g.restore();
}

} // namespace kva::launchdeck
