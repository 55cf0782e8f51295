/*
 * Paints the workspace background, from a picture file or a colour gradient, and hands it to the
 * QMdiArea as a pixmap of the viewport's size. The file is chosen and loaded once in the
 * constructor; each viewport resize then reaches Form_Resize through the event filter and redraws
 * from picture_.
 */
#include "tallyclock/windows/frmbackground.h"

#include "platform/settings.h"
#include "platform/sitefile.h"
#include "platform/sitefolder.h"

#include <QEvent>
#include <QFileInfo>
#include <QLinearGradient>
#include <QMdiArea>
#include <QPainter>

namespace tc {

QString backgroundPicturePath() {
    const QString own = kva::findSiteFile(QStringLiteral("background.jpg"));
    if (!own.isEmpty() && QFileInfo(own).isFile()) return own;
    const QString set =
        kva::GetSetting(QStringLiteral("KVGatemind"), QStringLiteral("Startup"), QStringLiteral("LoadPic"));
    if (!set.isEmpty() && QFileInfo(set).isFile()) return set;
    return QString();
}

frmBackGround::frmBackGround(QMdiArea* area) : QObject(area), area_(area) {
    setObjectName(QStringLiteral("frmBackGround"));
    const QString path = backgroundPicturePath();
    // A file that is no picture leaves the built-in one.
    if (!path.isEmpty() && !kva::isDatabaseFile(path)) picture_.load(path);
    area_->viewport()->installEventFilter(this);
    Form_Resize();
}

bool frmBackGround::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Resize) Form_Resize();
    return QObject::eventFilter(watched, e);
}

void frmBackGround::Form_Resize() {
    const QSize size = area_->viewport()->size();
    // A pixmap without area cannot be painted on, so the old background stays until there is a
    // size.
    if (size.isEmpty()) return;
    QPixmap shown(size);
    QPainter p(&shown);
    if (!picture_.isNull()) {
        p.drawPixmap(shown.rect(), picture_);
    } else {
        QLinearGradient g(0, 0, 0, size.height());
        g.setColorAt(0, QColor(40, 70, 110));
        g.setColorAt(1, QColor(150, 175, 205));
        p.fillRect(shown.rect(), g);
    }
    // The painter has to release the pixmap before it is handed over.
    p.end();
    area_->setBackground(shown);
}

} // namespace tc
