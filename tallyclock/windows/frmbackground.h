#pragma once
// The picture behind the screens: background.jpg of the site folder (any
// letter case), else the file named by KVGatemind\Startup\LoadPic, else a
// built-in picture. It fills the main window's workspace, takes no input and
// follows the workspace's size.
#include <QObject>
#include <QPixmap>

class QMdiArea;

namespace tc {

// The picture file to show: background.jpg when the site folder holds one,
// else the LoadPic setting's file when it exists; "" for the built-in one.
QString backgroundPicturePath();

class frmBackGround : public QObject {
    Q_OBJECT
public:
    explicit frmBackGround(QMdiArea* area);

    // The picture loaded from a file (null while the built-in one shows).
    const QPixmap& Image1() const { return picture_; }
    bool showsBuiltIn() const { return picture_.isNull(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Form_Resize();
    QMdiArea* area_;
    QPixmap picture_;
};

} // namespace tc
