/*
 * Computes window geometry by updating stored twip rectangles, which toPx converts to pixels. The
 * calls build on each other's results: zoom sets the panel width that resize, activate and drop
 * use against the right edge. A grab must precede its drop, which subtracts the stored offset.
 */
#include "gatemind/mainwindow/mainlayout.h"

#include <cmath>

namespace gm {

QRect TwRect::toPx() const {
    return QRect(twipsToPx(left), twipsToPx(top), width > 0 ? twipsToPx(width) : 0, height > 0 ? twipsToPx(height) : 0);
}

void MainLayout::resize(int W, int H, int toolbarH, int statusH, bool progressVisible, int progressH,
                        int lostLinkRows) {
    // A zero W or H leaves the sizes that depend on it as they were.
    if (W > 0) panel1Width = W - 2880;
    panel2Width = 1440;
    panel3Width = 1440;
    if (H > 0) {
        image2.height = H - statusH - toolbarH;
        if (progressVisible) image2.height -= progressH;
    }
    if (W > 0) image2.width = W;
    image2.left = 0;
    image2.top = toolbarH;
    frame1.top = toolbarH;
    if (W > 0) frame1.left = W - frame1.width;
    if (W > 0) lsvAccess.width = W;
    if (H > 0) lsvAccess.height = H - toolbarH - statusH;
    if (W > 0) listView1.width = W;
    lsvAccess.left = 0;
    lsvAccess.top = toolbarH;
    listView1.top = lsvAccess.top + lsvAccess.height;
    listView1.left = 0;
    if (lostLinkRows > 0) {
        listView1Visible = true;
        // With H 9000, a current height of 855 and 2 rows, the list becomes 1200 high.
        if (H / 2 > listView1.height) listView1.height = 300 * lostLinkRows + 600;
        else listView1.height = H / 2;
        listView1.top = H - statusH - listView1.height;
        // The swipe list gives way to the lost-link list below it.
        if (listView1Visible && H > 0) lsvAccess.height = H - listView1.height;
    }
}

void MainLayout::zoom(int v, int W) {
    image1.width = 25 * v + 1455;
    image1.height = 25 * v + 1695;
    int base = 3480;
    // Past 50 the smaller base shifts the fields left: 5030 at v = 50, 4781 at 51.
    if (v > 50) {
        frame1.height = 3375 + 25 * (v - 50);
        base = 3200;
    }
    for (int i = 0; i < kPanelFields; ++i) {
        fields[i].left = base + 31 * v;
        labels[i].left = fields[i].left - labels[i].width - 100;
    }
    frame1.width = 28 * v + 5535;
    frame1.left = W - frame1.width;
}

void MainLayout::activate(int W) {
    if (W > 0) frame1.left = W - frame1.width;
}

void MainLayout::grab(double x, double y) {
    xFrame = int(std::lround(x));
    yFrame = int(std::lround(y));
}

void MainLayout::drop(int x, int y, int W, int H, int statusH) {
    frame1.left = x - xFrame;
    frame1.top = y - yFrame;
    // With W 9000, width 6975 and left 4000, the right edge would be 10975, so left becomes 2025.
    if (frame1.width + frame1.left > W) frame1.left = W - frame1.width;
    if (statusH + frame1.height + frame1.top > H) frame1.top = H - frame1.height - statusH;
}

} // namespace gm
