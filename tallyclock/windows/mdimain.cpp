#include "tallyclock/windows/mdimain.h"

#include "tallyclock/shell/words.h"

#include <QMdiArea>

namespace tc {

MDIMain::MDIMain(Shell& shell, QWidget* parent) : QMainWindow(parent), shell_(shell) {
    setObjectName(QStringLiteral("MDIMain"));
    setWindowTitle(GetWord(100));
    area_ = new QMdiArea(this);
    area_->setObjectName(QStringLiteral("MDIClient"));
    setCentralWidget(area_);
    resize(1024, 700);
}

} // namespace tc
