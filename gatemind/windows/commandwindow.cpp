#include "gatemind/windows/commandwindow.h"

namespace gm {

namespace {
CommandWindowOpener& opener() {
    static CommandWindowOpener o;
    return o;
}
} // namespace

void setCommandWindowOpener(CommandWindowOpener o) { opener() = std::move(o); }

bool openCommandWindow(const QString& word, const QString& doorNo, QWidget* parent) {
    if (!opener()) return false;
    opener()(word, doorNo, parent);
    return true;
}

} // namespace gm
