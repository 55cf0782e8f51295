/*
 * Checks the geometry of the main window's layout with worked numbers in twips. Most tests put a
 * MainLayout through zoom, resize or grab and drop, then read back the rectangles; the last checks
 * the unit conversions alone. The object keeps its state between calls, so a result can depend on
 * the calls before it.
 */
#include "gatemind/mainwindow/mainlayout.h"

#include <gtest/gtest.h>

using gm::MainLayout;

// Each zoom step adds 25 to both photo sides, 31 to the field position and 28 to the panel width.
// Above 50 the fields start from 3200 instead of 3480, so 51 gives 3200 + 51 * 31 = 4781, left of
// the 5030 at 50.
TEST(MainLayout, ZoomWorkedValues) {
    const struct {
        int v, photoW, photoH, fieldLeft, panelW, panelH;
    } cases[] = {
        {0, 1455, 1695, 3480, 5535, 3375},
        {50, 2705, 2945, 5030, 6935, 3375},
        {51, 2730, 2970, 4781, 6963, 3400},
        {100, 3955, 4195, 6300, 8335, 4625},
    };
    for (const auto& c : cases) {
        // A fresh layout per case, because the panel height survives from one zoom to the next.
        MainLayout l;
        l.zoom(c.v, 12000);
        SCOPED_TRACE(c.v);
        EXPECT_EQ(l.image1.width, c.photoW);
        EXPECT_EQ(l.image1.height, c.photoH);
        EXPECT_EQ(l.image1.left, 360);
        EXPECT_EQ(l.image1.top, 240);
        for (int i = 0; i < gm::kPanelFields; ++i) {
            EXPECT_EQ(l.fields[i].left, c.fieldLeft);
            EXPECT_EQ(l.labels[i].left, c.fieldLeft - l.labels[i].width - 100);
        }
        EXPECT_EQ(l.frame1.width, c.panelW);
        EXPECT_EQ(l.frame1.height, c.panelH);
        EXPECT_EQ(l.frame1.left, 12000 - c.panelW); // right-aligned
    }
}

// At 50 the panel height is left as it was, so the 3400 set at 51 stays, while the field position
// is worked out anew.
TEST(MainLayout, ZoomBackBelowFiftyKeepsTheTallerPanel) {
    MainLayout l;
    l.zoom(50, 9000);
    l.zoom(51, 9000);
    l.zoom(50, 9000);
    EXPECT_EQ(l.frame1.height, 3400);
    EXPECT_EQ(l.fields[gm::fID].left, 5030);
}

TEST(MainLayout, ResizePlacesEveryPart) {
    MainLayout l;
    l.resize(12000, 9000, 600, 300, false, 255, 0);
    EXPECT_EQ(l.panel1Width, 12000 - 2880);
    EXPECT_EQ(l.image2, (gm::TwRect{0, 600, 12000, 9000 - 300 - 600}));
    EXPECT_EQ(l.frame1.top, 600);
    EXPECT_EQ(l.frame1.left, 12000 - l.frame1.width);
    EXPECT_EQ(l.lsvAccess, (gm::TwRect{0, 600, 12000, 9000 - 600 - 300}));
    EXPECT_EQ(l.listView1.top, 600 + 8100);
    EXPECT_FALSE(l.listView1Visible);

    l.resize(12000, 9000, 600, 300, true, 255, 0);
    EXPECT_EQ(l.image2.height, 9000 - 300 - 600 - 255);
}

TEST(MainLayout, LostLinkListTakesItsShare) {
    MainLayout l; // the list is 855 high at design
    l.resize(12000, 9000, 600, 300, false, 255, 3);
    EXPECT_TRUE(l.listView1Visible);
    EXPECT_EQ(l.listView1.height, 1500); // 4500 > 855: 300 per row + 600
    EXPECT_EQ(l.listView1.top, 9000 - 300 - 1500);
    EXPECT_EQ(l.lsvAccess.height, 9000 - 1500);
    // The height is input as well as result: now 4500 is compared with 1500, and the answer must
    // not drift.
    l.resize(12000, 9000, 600, 300, false, 255, 3);
    EXPECT_EQ(l.listView1.height, 1500);

    l.listView1.height = 5000; // taller than half the window: half of it
    l.resize(12000, 9000, 600, 300, false, 255, 3);
    EXPECT_EQ(l.listView1.height, 4500);
}

TEST(MainLayout, MinimisedWindowSkipsTheSizedSteps) {
    MainLayout l;
    l.resize(12000, 9000, 600, 300, false, 255, 0);
    const MainLayout before = l;
    // Only the list height still follows the window: half of 0 is 0.
    l.resize(0, 0, 600, 300, false, 255, 2);
    EXPECT_EQ(l.image2.width, before.image2.width);
    EXPECT_EQ(l.image2.height, before.image2.height);
    EXPECT_EQ(l.frame1.left, before.frame1.left);
    EXPECT_EQ(l.lsvAccess.width, before.lsvAccess.width);
    EXPECT_EQ(l.listView1.height, 0);
}

TEST(MainLayout, DropLandsWhereGrabbedAndStaysInsideRightAndBottom) {
    MainLayout l; // panel 6975 x 3375
    l.grab(1000.4, 500.6);
    EXPECT_EQ(l.xFrame, 1000);
    EXPECT_EQ(l.yFrame, 501);
    // The grab offset is taken off the drop point: 4000 - 1000 and 3000 - 501.
    l.drop(4000, 3000, 15000, 9000, 300);
    EXPECT_EQ(l.frame1.left, 3000);
    EXPECT_EQ(l.frame1.top, 2499);

    l.drop(14900, 8900, 15000, 9000, 300); // past the right and bottom edges
    EXPECT_EQ(l.frame1.left, 15000 - 6975);
    EXPECT_EQ(l.frame1.top, 9000 - 3375 - 300);

    l.drop(10, 10, 15000, 9000, 300); // past the left and top edges: kept
    EXPECT_EQ(l.frame1.left, 10 - 1000);
    EXPECT_EQ(l.frame1.top, 10 - 501);
}

TEST(MainLayout, TwipsAreFifteenToThePixel) {
    EXPECT_EQ(gm::twipsToPx(8535), 569);
    EXPECT_EQ(gm::pxToTwips(100), 1500);
    // A width of -5 is a third of a pixel and comes out as 0, not -1.
    EXPECT_EQ((gm::TwRect{-150, 30, -5, 45}.toPx()), QRect(-10, 2, 0, 3));
}
