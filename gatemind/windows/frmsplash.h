#pragma once
// The start-up picture: shown for about one and a half seconds, then the
// main window comes up. A key press takes the picture away at once; the
// main window still comes at the usual time.
#include <QDialog>
#include <functional>

class QLabel;

namespace gm {

class frmSplash : public QDialog {
    Q_OBJECT
public:
    explicit frmSplash(QWidget* parent = nullptr);

    QLabel* lblSoftware = nullptr;

    // Shows a splash and, after ms milliseconds, closes it and calls
    // showMain. Returns the splash (it deletes itself when it closes).
    static frmSplash* start(std::function<void()> showMain, int ms = 1500);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

} // namespace gm
