#pragma once
// The set-up every form of the console runs when it loads.
class QWidget;

namespace gm::Module1 {

// Centres a form in the normal window state on its screen and gives every
// child widget the application's font face (size and weight stay). A
// minimised, maximised or full-screen form is left alone. Never fails its
// caller: a problem is logged.
void InitForm(QWidget* form);

} // namespace gm::Module1
