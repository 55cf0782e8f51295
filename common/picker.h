#pragma once
// The rules of the employee picker, without its window: how many rows and
// columns n employees take, the colour of each state, and what a press, a
// move over a cell, a release and the click that follows do. Both programs'
// pickers follow them; what a pick writes is the caller's.
#include <QString>

namespace kva::picker {

// An employee's state for the selection being edited.
enum class State { Free, Assigned, Other, Missing };
// Its cell's background, 0xRRGGBB: red, green, silver, black.
unsigned colourOf(State s);

// Five employees to a row: columns min(n, 5), rows n / 5 + 1 (so a multiple
// of five leaves the last row empty). Employee k stands at (k / 5, k % 5).
struct Geometry {
    int rows = 0;
    int cols = 0;
    bool operator==(const Geometry&) const = default;
};
Geometry geometry(int n);

// What a gesture does to the cell it reaches.
enum class Action { None, Assign, Free };

// The press, move, release and click sequence. selectMode: true while a drag
// assigns free employees (the green legend), false while it frees assigned
// ones (the red legend); a plain click toggles whatever the mode.
class Gesture {
public:
    void press() { active_ = true; }
    // The pointer moved over a cell in state s while the button is held.
    Action move(State s);
    void release() { active_ = false; }
    void scroll() { active_ = false; }
    // The click a release raises: nothing after a drag, else a toggle.
    Action click(State s);

    bool active() const { return active_; }
    bool dragged() const { return dragged_; }
    bool selectMode = true;

private:
    bool active_ = false;
    bool dragged_ = false;
};

} // namespace kva::picker
