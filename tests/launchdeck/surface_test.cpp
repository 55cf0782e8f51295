// The design surface's rules as tables over a few rectangles.
#include "launchdeck/designer/surface.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kva::launchdeck;

namespace {

// The helper makes an object from its rectangle alone; unless told otherwise it is an unselected
// label.
std::unique_ptr<AutoObjectType> obj(int l, int t, int w, int h, bool selected = false, quint8 kind = kLabel) {
    auto o = std::make_unique<AutoObjectType>();
    o->Kind = kind;
    o->Left = l, o->Top = t, o->Width = w, o->Height = h;
    o->Selected = selected;
    return o;
}

// The flags come in list order, which is also the stacking order: a later object lies above an
// earlier one.
std::vector<bool> selection(const ObjectList& list) {
    std::vector<bool> s;
    for (const auto& o : list) s.push_back(o->Selected);
    return s;
}

QRect rectOf(const AutoObjectType& o) { return {o.Left, o.Top, o.Width, o.Height}; }

} // namespace

TEST(SurfaceGrid, SnapsNewObjectsAndAlignsToTheNearestGridPoint) {
    GridSettings snap, free;
    free.SnapToGrid = false;
    // The default step is 8 and positions go to the nearest multiple: 13 is nearer to 16 than to
    // 8, and 21 nearer to 24 than to 16, while 11 goes back to 8 and 3 to 0.
    EXPECT_EQ(NewObjectPosition({13, 21}, snap), QPoint(16, 24));
    EXPECT_EQ(NewObjectPosition({13, 21}, free), QPoint(13, 21));
    EXPECT_EQ(NewObjectPosition({11, 3}, snap), QPoint(8, 0));

    ObjectList list;
    list.push_back(obj(13, 21, 10, 10, true));
    list.push_back(obj(16, 24, 10, 10, true)); // on a grid point already
    list.push_back(obj(3, 3, 10, 10, false));  // not selected
    // The result tells whether an object moved, not whether one was selected. That is why the
    // repeated call further down returns false although the selection is the same.
    EXPECT_TRUE(AlignSelectionToGrid(list, snap));
    EXPECT_EQ(QPoint(list[0]->Left, list[0]->Top), QPoint(16, 24));
    EXPECT_EQ(QPoint(list[2]->Left, list[2]->Top), QPoint(3, 3));
    EXPECT_FALSE(AlignSelectionToGrid(list, snap)) << "nothing moves the second time";

    // Steps are held to the range 2 to 99, so zero and negative values cannot reach the snapping
    // arithmetic.
    const struct { int in, out; } steps[] = {{1, 2}, {2, 2}, {99, 99}, {150, 99}, {-4, 2}, {0, 2}};
    for (const auto& c : steps) EXPECT_EQ(ClampGridStep(c.in), c.out) << c.in;
}

TEST(SurfaceDrag, MovesByWholeStepsAndCarriesTheRemainder) {
    // Each row: the mouse moves to x in turn; the object's Left after each move.
    const struct { bool snap; std::vector<int> xs, lefts; } cases[] = {
        {true, {65}, {40}},            // 5 pixels: nothing
        {true, {72, 76}, {48, 56}},    // 12 moves 8, a further 4 another 8
        {true, {52}, {32}},            // -8 backwards
        {true, {55}, {40}},            // -5: nothing
        {false, {65, 67}, {45, 47}},   // without snap every pixel counts
    };
    for (const auto& c : cases) {
        ObjectList list;
        list.push_back(obj(40, 40, 50, 50));
        GridSettings grid;
        grid.SnapToGrid = c.snap;
        DragState s;
        SurfacePress(s, list, {60, 60}, false); // inside: selects and starts moving
        // The tests in this file see three modes: 2 while objects are moved or resized, 0 while a
        // band is drawn and -1 when idle.
        ASSERT_EQ(s.DragMode, 2);
        ASSERT_EQ(s.DragHandle, 0);
        ASSERT_TRUE(list[0]->Selected);
        // The same drag state is used for all moves of a row, since it has to remember the pixels
        // not yet applied. After 12 pixels, 8 are applied and 4 wait; 4 more complete the next
        // step.
        for (size_t i = 0; i < c.xs.size(); ++i) {
            SurfaceMove(s, list, {c.xs[i], 60}, grid);
            EXPECT_EQ(list[0]->Left, c.lefts[i]) << c.snap << " step " << i;
            EXPECT_EQ(list[0]->Top, 40);
        }
    }
}

TEST(SurfaceDrag, HandleTableAndTheSmallestSizes) {
    // Handles run clockwise from 1 at the top left to 8 at the left edge, and 0 moves the whole
    // object. A drag by (3, 5) on handle 1 moves the corner to (43, 45) and shrinks the size to 47
    // x 45, so the opposite corner stays put. Handle 9 does not exist: nothing changes and the
    // call returns false.
    const struct { int handle; QRect after; } table[] = {
        {0, {43, 45, 50, 50}}, {1, {43, 45, 47, 45}}, {2, {40, 45, 50, 45}}, {3, {40, 45, 53, 45}},
        {4, {40, 40, 53, 50}}, {5, {40, 40, 53, 55}}, {6, {40, 40, 50, 55}}, {7, {43, 40, 47, 55}},
        {8, {43, 40, 47, 50}}, {9, {40, 40, 50, 50}},
    };
    for (const auto& c : table) {
        auto o = obj(40, 40, 50, 50);
        EXPECT_EQ(ApplyDrag(*o, c.handle, 3, 5), c.handle <= 8) << c.handle;
        EXPECT_EQ(rectOf(*o), c.after) << c.handle;
    }
    // The top-left handle dragged far past the opposite corner.
    const struct { bool snap; QSize smallest; } sizes[] = {{true, {8, 8}}, {false, {1, 1}}};
    for (const auto& c : sizes) {
        ObjectList list;
        list.push_back(obj(40, 40, 20, 20, true));
        GridSettings grid;
        grid.SnapToGrid = c.snap;
        DragState s;
        // The object is already selected, so a press on its corner takes the handle and does not
        // start a move.
        SurfacePress(s, list, {40, 40}, false);
        ASSERT_EQ(s.DragHandle, 1);
        // The drag of 160 pixels each way is far more than the 20 pixels of width and height, so
        // the size has to stop at its minimum and not turn negative. The minimum is 8 with
        // snapping and 1 without.
        SurfaceMove(s, list, {200, 200}, grid);
        EXPECT_EQ(QSize(list[0]->Width, list[0]->Height), c.smallest) << c.snap;
    }
}

TEST(SurfaceHitTest, HighestHandleWinsOnSmallObjects) {
    // A result of 0 is the body of the object and -1 a miss. The handles reach past the rectangle:
    // (109, 7) is above the top edge at 10 and still hits handle 3.
    const struct { QRect r; QPoint p; int hit; } cases[] = {
        {{10, 10, 100, 50}, {10, 10}, 1}, {{10, 10, 100, 50}, {60, 12}, 2}, {{10, 10, 100, 50}, {109, 7}, 3},
        {{10, 10, 100, 50}, {112, 35}, 4}, {{10, 10, 100, 50}, {109, 59}, 5}, {{10, 10, 100, 50}, {60, 62}, 6},
        {{10, 10, 100, 50}, {10, 59}, 7}, {{10, 10, 100, 50}, {8, 35}, 8}, {{10, 10, 100, 50}, {40, 30}, 0},
        {{10, 10, 100, 50}, {110, 33}, 4}, {{10, 10, 100, 50}, {114, 30}, -1},
        {{10, 10, 4, 4}, {11, 11}, 8},  // every handle is hit; 8 is the highest
        {{10, 10, 4, 4}, {13, 13}, 8},
        {{10, 10, 6, 6}, {15, 15}, 6},  // 7 and 8 are out of reach
    };
    for (const auto& c : cases) {
        auto o = obj(c.r.x(), c.r.y(), c.r.width(), c.r.height(), true);
        EXPECT_EQ(HitTest(c.p.x(), c.p.y(), *o), c.hit) << c.r.x() << "," << c.r.width() << " at " << c.p.x() << ","
                                                        << c.p.y();
    }
}

TEST(SurfaceSelection, ClicksAndBandsOverOverlappingObjects) {
    // A (lower) and B (later) overlap at (50, 50); C lies apart.
    const auto make = [](std::vector<bool> sel) {
        ObjectList list;
        // A covers 20 to 69 and B 40 to 89 in both directions, so (50, 50) lies in both, (30, 30)
        // only in A and (80, 80) only in B.
        list.push_back(obj(20, 20, 50, 50, sel[0]));
        list.push_back(obj(40, 40, 50, 50, sel[1]));
        list.push_back(obj(200, 200, 30, 30, sel[2]));
        return list;
    };
    // Ctrl+click toggles the upper object and leaves the others alone. Ctrl with a band toggles
    // what it touches but still deselects the rest: with all three selected, A and B go off by the
    // toggle and C because it lies outside.
    const struct { const char* name; std::vector<bool> before; bool ctrl; QPoint press, release; std::vector<bool> after; } cases[] = {
        {"click on the overlap", {false, false, false}, false, {50, 50}, {50, 50}, {false, true, false}},
        {"ctrl+click on the selected upper", {true, true, false}, true, {50, 50}, {50, 50}, {true, false, false}},
        {"ctrl+click on the unselected upper", {false, false, true}, true, {50, 50}, {50, 50}, {false, true, true}},
        {"click on empty space", {true, true, true}, false, {150, 5}, {150, 5}, {false, false, false}},
        {"band over A and B", {false, false, true}, false, {0, 0}, {45, 45}, {true, true, false}},
        {"ctrl+band over two of three selected", {true, true, true}, true, {0, 0}, {45, 45}, {false, false, false}},
        {"ctrl+band toggles on", {false, true, false}, true, {0, 0}, {45, 45}, {true, false, false}},
        {"band drawn backwards", {false, false, false}, false, {250, 250}, {210, 210}, {false, false, true}},
    };
    for (const auto& c : cases) {
        ObjectList list = make(c.before);
        DragState s;
        SurfacePress(s, list, c.press, c.ctrl);
        // Rows with equal points are plain clicks. The others press on empty ground, which has to
        // start a band and not a move.
        if (c.press != c.release) {
            EXPECT_EQ(s.DragMode, 0) << c.name;
            SurfaceMove(s, list, c.release, GridSettings{});
            // The band is kept in normal form, so the one drawn from (250, 250) back to (210, 210)
            // still has its smaller corner first.
            EXPECT_EQ(s.BandRect, NormalBand(c.press, c.release)) << c.name;
        }
        SurfaceRelease(s, list, c.release, c.ctrl);
        EXPECT_EQ(selection(list), c.after) << c.name;
        // The release has to leave the state idle with no band, or the next press would begin with
        // leftovers of this one.
        EXPECT_EQ(s.DragMode, -1);
        EXPECT_TRUE(s.BandRect.isNone());
    }
    // A press on an unselected object selects it alone; on a selected one keeps the rest.
    ObjectList list = make({true, false, true});
    DragState s;
    SurfacePress(s, list, {80, 80}, false);
    EXPECT_EQ(selection(list), (std::vector<bool>{false, true, false}));
    list = make({true, false, true});
    // The state still holds the drag begun by the press before, as there was no release, so a
    // press has to start afresh by itself.
    SurfacePress(s, list, {30, 30}, false);
    EXPECT_EQ(selection(list), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(s.DragMode, 2);
}

TEST(SurfaceClamp, KeepsTheCornerInsideThePanel) {
    // At least 5 pixels of the panel stay to the right of and below the top-left corner: 600 - 5
    // is 595 and 420 - 5 is 415. The object's own size plays no part, so most of it may hang over
    // the edge.
    const struct { QPoint in, out; } cases[] = {
        {{-20, 10}, {0, 10}}, {{10, -3}, {10, 0}}, {{700, 10}, {595, 10}}, {{10, 500}, {10, 415}}, {{595, 415}, {595, 415}},
    };
    for (const auto& c : cases) {
        ObjectList list;
        list.push_back(obj(c.in.x(), c.in.y(), 50, 50));
        ClampObjects(list, {600, 420});
        EXPECT_EQ(QPoint(list[0]->Left, list[0]->Top), c.out) << c.in.x() << "," << c.in.y();
    }
}

TEST(SurfaceAlign, ToTheFirstSelectedObject) {
    // A (L 10, T 20, W 100, H 60) first, B (W 40, H 20) at (300, 300).
    const struct { int code; QPoint b; } cases[] = {
        {0, {10, 300}}, {1, {70, 300}}, {2, {40, 300}}, {3, {300, 20}}, {4, {300, 60}}, {5, {300, 40}},
    };
    for (const auto& c : cases) {
        ObjectList list;
        // An unselected object comes first in the list, so the reference has to be the first
        // selected one and not simply the first.
        list.push_back(obj(500, 500, 5, 5));
        list.push_back(obj(10, 20, 100, 60, true));
        list.push_back(obj(300, 300, 40, 20, true));
        EXPECT_TRUE(AlignSelection(list, c.code));
        EXPECT_EQ(QPoint(list[2]->Left, list[2]->Top), c.b) << c.code;
        EXPECT_EQ(QPoint(list[1]->Left, list[1]->Top), QPoint(10, 20));
        EXPECT_EQ(list[0]->Left, 500);
    }
    ObjectList one;
    one.push_back(obj(300, 300, 40, 20, true));
    // A single selected object has nothing to align to, so the call reports no change.
    EXPECT_FALSE(AlignSelection(one, 0));
}

TEST(SurfaceRestack, MovesTheOneSelectedObject) {
    ObjectList list;
    // Left holds the original index and so identifies each object after the list is reordered.
    for (int i = 0; i < 3; ++i) list.push_back(obj(i, 0, 5, 5, i == 0));
    EXPECT_TRUE(BringSelectedToFront(list));
    EXPECT_EQ(list[2]->Left, 0);
    // The objects above the moved one each go down a place and keep their order among themselves.
    EXPECT_EQ(list[0]->Left, 1);
    EXPECT_TRUE(SendSelectedToBack(list));
    EXPECT_EQ(list[0]->Left, 0);
    list[1]->Selected = true;
    // Restacking needs exactly one selected object; with two the call is refused.
    EXPECT_FALSE(BringSelectedToFront(list)) << "two selected";
}

TEST(SurfaceKeys, MoveAndResizeBySinglePixels) {
    ObjectList list;
    list.push_back(obj(10, 10, 1, 2, true));
    list.push_back(obj(50, 50, 9, 9, false));
    EXPECT_TRUE(MoveSelection(list, -1, 0));
    // The width is already 1 and stays there while the height goes from 2 to 1, because each side
    // is limited on its own.
    EXPECT_TRUE(ResizeSelection(list, -1, -1));
    EXPECT_EQ(rectOf(*list[0]), QRect(9, 10, 1, 1));
    EXPECT_EQ(rectOf(*list[1]), QRect(50, 50, 9, 9));
}

TEST(SurfaceEditTable, EnablingBySelectionAndClipboard) {
    // The first flag needs exactly one selected object, the second at least one and the third at
    // least two. The fourth follows the clipboard alone and may be set with nothing selected.
    const struct { int n; bool clip; EditEnabling e; } cases[] = {
        {0, false, {false, false, false, false}},
        {0, true, {false, false, false, true}},
        {1, false, {true, true, false, false}},
        {2, true, {false, true, true, true}},
        {5, false, {false, true, true, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(EditEnablingFor(c.n, c.clip), c.e) << c.n << c.clip;
}

TEST(SurfaceOverlay, PlaceholdersFramesAndHandles) {
    // An image loses its placeholder once it has a file, while the AVI and slide show rows keep
    // theirs. Labels and buttons have none in either case.
    const struct { quint8 kind; QString file; std::optional<QString> text; bool frame; } cases[] = {
        {kLabel, "", std::nullopt, true},
        {kButton, "", std::nullopt, false},
        {kImage, "", "[Image]", true},
        {kImage, "\\a.bmp", std::nullopt, true},
        {kAvi, "\\a.avi", "[AVI]", true},
        {kHtml, "", "[HTML]", false},
        {kRtf, "", "[RTF]", false},
        {kMediaPlayer, "", "[MediaPlayer]", false},
        {kSlideShow, "\\pics", "[SlideShow]", false},
    };
    for (const auto& c : cases) {
        auto o = obj(0, 0, 10, 10, false, c.kind);
        o->FileName = c.file;
        EXPECT_EQ(PlaceholderText(*o), c.text) << int(c.kind);
        EXPECT_EQ(DrawsFrame(*o), c.frame) << int(c.kind);
        // The colour depends only on whether a file is set: red without one, light grey with one.
        // It is checked even for kinds that show no placeholder.
        EXPECT_EQ(PlaceholderColor(*o), c.file.isEmpty() ? QColor(Qt::red) : QColor(192, 192, 192));
    }
    auto flat = obj(0, 0, 10, 10, false, kButton);
    // A button draws its own border until it is flat, and only then does the designer's frame
    // appear.
    flat->Flat = true;
    EXPECT_TRUE(DrawsFrame(*flat));

    // "[Image]" in red at 5 pixels in; handles grey on a white picture.
    QImage picture(200, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ObjectList list;
    list.push_back(obj(20, 20, 100, 100, true, kImage));
    {
        // The inner scope ends the painter before the pixels are read, so the drawing is finished
        // by then.
        QPainter g(&picture);
        DrawOverlay(g, list);
    }
    // The glyph shapes depend on the installed font, so the search accepts one clearly red pixel
    // anywhere in the area where the text starts.
    bool red = false;
    for (int y = 25; y < 45 && !red; ++y)
        for (int x = 25; x < 80 && !red; ++x) red = picture.pixelColor(x, y).red() > 200 && picture.pixelColor(x, y).green() < 80;
    EXPECT_TRUE(red);
    // The object covers 20 to 119, so this pixel lies just outside it: handles are centred on the
    // edge and stick out. The top one likewise covers y = 17, above the edge at 20.
    EXPECT_EQ(picture.pixelColor(120, 120), QColor(128, 128, 128)) << "bottom-right handle";
    EXPECT_EQ(picture.pixelColor(70, 17), QColor(128, 128, 128)) << "top handle";
}
