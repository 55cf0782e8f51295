/*
 * Shows a fixed-size picture at start-up and hands over to the main window through a callback.
 * start() creates the dialog, shows it and sets one timer; when that fires, the picture is closed
 * if it still exists and then the callback runs. A key press only closes the dialog, so the
 * callback does not depend on it.
 */
#include "gatemind/windows/frmsplash.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace gm {

frmSplash::frmSplash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("frmSplash");
    // The splash from start() has no parent, so closing it is what frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    lblSoftware = new QLabel(QStringLiteral("Ruzividu"), this);
    lblSoftware->setObjectName("lblSoftware");
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(24);
    lblSoftware->setFont(f);
    QPalette p = lblSoftware->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    lblSoftware->setPalette(p);
    lblSoftware->setAlignment(Qt::AlignCenter);
    auto* l = new QVBoxLayout(this);
    l->addWidget(lblSoftware);
    setFixedSize(420, 260);
    // Needs the fixed size set first: rect().center() is then (209, 129), so a screen centre of
    // (960, 520) puts the corner at (751, 391).
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void frmSplash::keyPressEvent(QKeyEvent*) { close(); }

void frmSplash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, QColor(235, 240, 250));
    g.setColorAt(1, QColor(170, 190, 225));
    painter.fillRect(rect(), g);
    painter.setPen(QColor(0, 0, 128));
    // A one-pixel outline reaches one past the rectangle's size, so without the -1 its right and
    // bottom edges would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

frmSplash* frmSplash::start(std::function<void()> showMain, int ms) {
    auto* splash = new frmSplash;
    QPointer<frmSplash> guard(splash);
    splash->show();
    // The timer belongs to the application, not the splash, so closing the
    // splash early does not bring the main window sooner.
    QTimer::singleShot(ms, qApp, [guard, showMain = std::move(showMain)] {
        // Null when a key press has already closed and deleted the splash.
        if (guard) guard->close();
        if (showMain) showMain();
    });
    return splash;
}

} // namespace gm
