#pragma once
// Places and sizes of the main window's parts, in twips (15 to a pixel),
// measured in the window's client area. Kept apart from the widgets so the
// resize, zoom and drag rules can be checked without a screen.
#include <QRect>

namespace gm {

inline constexpr int kTwipsPerPixel = 15;
inline int twipsToPx(double tw) { return int(tw >= 0 ? (tw + 7) / kTwipsPerPixel : (tw - 7) / kTwipsPerPixel); }
inline int pxToTwips(int px) { return px * kTwipsPerPixel; }

struct TwRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TwRect&) const = default;
    // Pixels; a negative size becomes 0.
    QRect toPx() const;
};

// The value fields of the live panel, in the order the zoom moves them.
enum PanelField { fID, fName, fDoorName, fStatus, fTime, fNum, kPanelFields };

class MainLayout {
public:
    // Design-time places.
    TwRect image2{120, 360, 8415, 5415};
    TwRect frame1{120, 600, 6975, 3375};
    TwRect lsvAccess{1200, 4080, 2775, 1095};
    TwRect listView1{0, 5160, 8415, 855};
    bool listView1Visible = false;
    int panel1Width = 8535 - 2880, panel2Width = 1440, panel3Width = 1440;

    // Inside the live panel.
    TwRect image1{360, 240, 1455, 1695};
    TwRect slider1{120, 240, 255, 3015};
    TwRect fields[kPanelFields] = {{5040, 240, 1815, 375}, {5040, 720, 1815, 375},  {5040, 1200, 1815, 375},
                                   {5040, 1680, 1815, 375}, {5040, 2160, 1815, 375}, {5040, 2760, 1815, 375}};
    TwRect labels[kPanelFields] = {{3480, 360, 1455, 255},  {3480, 840, 1455, 255},  {3480, 1320, 1455, 255},
                                   {3480, 1800, 1455, 255}, {3000, 2280, 1935, 255}, {2760, 2880, 2175, 255}};

    // Where the mouse grabbed the panel (twips inside the panel).
    int xFrame = 0, yFrame = 0;

    // The window's resize rule. W, H: client size; the bars' heights as they
    // stand; lostLinkRows: rows of the lost-link list.
    void resize(int W, int H, int toolbarH, int statusH, bool progressVisible, int progressH, int lostLinkRows);
    // The photo zoom, v in 0..100; W: client width.
    void zoom(int v, int W);
    // Activation puts the panel back at the right edge.
    void activate(int W);
    // The left button pressed on the panel at (x, y) inside it.
    void grab(double x, double y);
    // The panel dropped with the mouse at (x, y) of the client area: it lands
    // where it was grabbed, pulled back inside the right and bottom edges (the
    // bottom edge is the top of the status bar).
    void drop(int x, int y, int W, int H, int statusH);
};

} // namespace gm
