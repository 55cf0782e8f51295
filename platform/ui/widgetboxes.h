#pragma once
// The message and input boxes as Qt windows, for programs with a screen.
namespace kva::ui {

// Makes kva::MsgBox and kva::InputBox show real windows from now on (the
// offscreen platform still takes the default answer).
void installWidgetBoxes();

} // namespace kva::ui
