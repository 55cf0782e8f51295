#include "gatemind/windows/formsetup.h"

#include "platform/errorlog.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <exception>

namespace gm::Module1 {

void InitForm(QWidget* form) {
    if (!form) return;
    try {
        if (form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return;
        QScreen* screen = form->screen();
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->geometry();
            const double left = area.left() + (area.width() - form->width()) / 2.0;
            const double top = area.top() + (area.height() - form->height()) / 2.0;
            form->move(int(left), int(top));
        }
        const QString face = QApplication::font().family();
        const QList<QWidget*> children = form->findChildren<QWidget*>();
        for (QWidget* w : children) {
            QFont font = w->font();
            if (font.family() == face) continue;
            font.setFamily(face);
            w->setFont(font);
        }
    } catch (const std::exception& e) {
        kva::logError("Module1.InitForm", QString::fromUtf8(e.what()));
    } catch (...) {
        kva::logError("Module1.InitForm", "unexpected failure");
    }
}

} // namespace gm::Module1
