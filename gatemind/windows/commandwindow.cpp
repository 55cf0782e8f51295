/*
 * Passes command words to whichever opener is registered and keeps the context its jobs run with.
 * Both opener forms share one slot, so the one set last wins.
 */
#include "gatemind/windows/commandwindow.h"

#include <QPointer>
#include <QWidget>

namespace gm {

namespace {
CommandTargetOpener& opener() {
    static CommandTargetOpener o;
    return o;
}
struct HandedOver {
    QPointer<QWidget> window;
    CommandContext context;
};
HandedOver& handedOver() {
    static HandedOver h;
    return h;
}
} // namespace

void setCommandWindowContext(const CommandContext& context) { handedOver() = {context.window, context}; }

CommandContext commandWindowContext() {
    const HandedOver& h = handedOver();
    // The QPointer turns null when the window is destroyed while the plain pointer does not, and
    // that difference reveals it. A context handed over without a window stays valid.
    if (h.context.window && !h.window) return {};  // the window that handed it over is gone
    return h.context;
}

void setCommandWindowOpener(CommandWindowOpener o) {
    // Wrapping an empty function would make the slot look filled, and calling it would throw.
    if (!o) {
        opener() = {};
        return;
    }
    opener() = [o = std::move(o)](const QString& word, const CommandTarget& t, QWidget* parent) {
        o(word, t.doorNo, parent);
    };
}

void setCommandWindowTargetOpener(CommandTargetOpener o) { opener() = std::move(o); }

bool openCommandWindow(const QString& word, const QString& doorNo, QWidget* parent) {
    return openCommandWindow(word, CommandTarget{doorNo, QString()}, parent);
}

bool commandWindowAvailable() { return bool(opener()); }

bool openCommandWindow(const QString& word, const CommandTarget& target, QWidget* parent) {
    if (!opener()) return false;
    opener()(word, target, parent);
    return true;
}

} // namespace gm
