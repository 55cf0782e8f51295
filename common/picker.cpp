/*
 * Sizes the grid, colours cells and turns a press, moves, a release and a click into assign or
 * free actions, using the shared flags active_ and dragged_.
 */
#include "common/picker.h"

#include <QtGlobal>

namespace kva::picker {

unsigned colourOf(State s) {
    switch (s) {
    case State::Free: return 0xFF0000;
    case State::Assigned: return 0x00C000;
    case State::Other: return 0xC0C0C0;
    case State::Missing: return 0x000000;
    }
    return 0;
}

Geometry geometry(int n) {
    if (n <= 0) return {};
    return {n / 5 + 1, qMin(n, 5)};
}

Action Gesture::move(State s) {
    if (!active_) return Action::None;
    dragged_ = true;
    if (selectMode && s == State::Free) return Action::Assign;
    if (!selectMode && s == State::Assigned) return Action::Free;
    return Action::None;
}

Action Gesture::click(State s) {
    // release() leaves dragged_ set, so the click raised after a drag is swallowed once.
    if (dragged_) {
        dragged_ = false;
        return Action::None;
    }
    if (s == State::Assigned) return Action::Free;
    if (s == State::Free) return Action::Assign;
    return Action::None;
}

} // namespace kva::picker
