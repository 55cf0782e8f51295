#pragma once
// The attendance program's main frame: the window the screens open in.
#include <QMainWindow>

class QMdiArea;

namespace tc {

struct Shell;

class MDIMain : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIMain(Shell& shell, QWidget* parent = nullptr);

    QMdiArea* area() const { return area_; }

private:
    Shell& shell_;
    QMdiArea* area_ = nullptr;
};

} // namespace tc
