#include "gatemind/windows/commandwindow.h"

#include <QPointer>
#include <QWidget>

namespace gm {

namespace {
CommandWindowOpener& opener() {
    static CommandWindowOpener o;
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
    if (h.context.window && !h.window) return {};  // the window that handed it over is gone
    return h.context;
}

void setCommandWindowOpener(CommandWindowOpener o) { opener() = std::move(o); }

bool openCommandWindow(const QString& word, const QString& doorNo, QWidget* parent) {
    if (!opener()) return false;
    opener()(word, doorNo, parent);
    return true;
}

} // namespace gm
