#include "tallyclock/windows/screens.h"

#include <QMap>

namespace tc {

namespace {

QMap<QString, ScreenFactory>& screenFactories() {
    static QMap<QString, ScreenFactory> map;
    return map;
}

QMap<QString, WindowFactory>& windowFactories() {
    static QMap<QString, WindowFactory> map;
    return map;
}

SummaryTabFactory& summaryTab() {
    static SummaryTabFactory f;
    return f;
}

} // namespace

void registerSummaryTab(SummaryTabFactory factory) { summaryTab() = std::move(factory); }

SummaryTabFactory summaryTabFactory() { return summaryTab(); }

void registerScreen(const QString& window, ScreenFactory factory) {
    if (factory) screenFactories().insert(window, std::move(factory));
    else screenFactories().remove(window);
}

void registerWindow(const QString& window, WindowFactory factory) {
    if (factory) windowFactories().insert(window, std::move(factory));
    else windowFactories().remove(window);
}

ScreenFactory screenFactory(const QString& window) { return screenFactories().value(window); }

WindowFactory windowFactory(const QString& window) { return windowFactories().value(window); }

bool isWindowRegistered(const QString& window) {
    return screenFactories().contains(window) || windowFactories().contains(window);
}

} // namespace tc
