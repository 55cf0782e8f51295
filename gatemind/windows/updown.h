#pragma once
// The up-down button pair of the console's dialogs: bound to a text box,
// each click steps the box's number by 1 within a range. The box still takes
// typing; its owner checks what was typed.
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace gm {

class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit* buddy, int min, int max, QWidget* parent = nullptr);
    int Min() const { return min_; }
    int Max() const { return max_; }
    // One step up (+1) or down (-1); a text that is no number starts at Min.
    void step(int delta);

private:
    QLineEdit* buddy_;
    int min_, max_;
};

} // namespace gm
