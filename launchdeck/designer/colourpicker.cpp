/*
 * Keeps a colour dialog in step with one value, the data of the selected row in the combo box. The
 * list, the palette picture and the platform's dialog all lead to ShowColour, which selects or
 * fills a row, repaints the new-colour panel and the hex text, and sets the palette markers. The
 * palette image is both shown and searched, so presses and markers share its pixel coordinates.
 * PickColour runs the dialog and reads the result back from the list, so a choice that does not
 * reach the row data is lost.
 */
#include "launchdeck/designer/colourpicker.h"

#include "launchdeck/designer/browse.h"
#include "launchdeck/designer/objectrules.h"
#include "launchdeck/player/objectcontrols.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace kva::launchdeck {

namespace {

// The palette's top left corner in the dialog. The markers are children of the dialog, not of the
// picture, so this offset is added to every palette point.
constexpr QPoint kPaletteAt(8, 40);

// Draws a 3 pixel black outline and then a 1 pixel white one over it, so the mark shows on light
// and dark colours. The 1.5 inset keeps the wide pen inside the pixmap: at size 14 the shape runs
// from 1.5 to 12.5 and the pen covers 0 to 14.
QPixmap marker(int size, bool hexagon) {
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(Qt::NoBrush);
    for (int pass = 0; pass < 2; ++pass) {
        g.setPen(QPen(pass == 0 ? Qt::black : Qt::white, pass == 0 ? 3 : 1));
        const QRectF r(1.5, 1.5, size - 3, size - 3);
        if (hexagon) {
            // The hexagon stands on a point, with its upright sides a quarter of the height in
            // from top and bottom. At size 14 the height is 11 and q is 2.75, so they run from
            // 4.25 to 9.75.
            const qreal cx = r.center().x(), q = r.height() / 4;
            g.drawPolygon(QPolygonF({QPointF(cx, r.top()), QPointF(r.right(), r.top() + q), QPointF(r.right(), r.bottom() - q),
                                     QPointF(cx, r.bottom()), QPointF(r.left(), r.bottom() - q), QPointF(r.left(), r.top() + q)}));
        } else {
            g.drawRect(r);
        }
    }
    return p;
}

// The Window role only shows because the constructor turns on autoFillBackground for both panels.
void paintSwatch(QFrame* f, qint32 colour) {
    QPalette p = f->palette();
    p.setColor(QPalette::Window, colorFromValue(colour));
    f->setPalette(p);
}

QPixmap listSwatch(qint32 colour) {
    QPixmap p(16, 12);
    p.fill(colorFromValue(colour));
    QPainter g(&p);
    g.setPen(Qt::black);
    g.drawRect(0, 0, 15, 11);
    return p;
}

} // namespace

TSelectColorForm::TSelectColorForm(qint32 start, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TSelectColorForm"));
    setWindowTitle(QStringLiteral("選取色彩"));
    setFixedSize(360, 240);
    palette_ = PaletteImage();

    ColorBox1 = new QComboBox(this);
    ColorBox1->setObjectName(QStringLiteral("ColorBox1"));
    ColorBox1->setGeometry(8, 8, 209, 24);
    for (const NamedColour& c : NamedColours())
        ColorBox1->addItem(listSwatch(c.value), QString::fromLatin1(c.name), c.value);
    // Rows below customIndex_ are the named colours. The row at customIndex_ is the single slot
    // for any other colour and holds 0 until ShowColour fills it.
    customIndex_ = ColorBox1->count();
    ColorBox1->addItem(QStringLiteral("Custom"), 0);
    // activated comes only from the user's choice, so the setCurrentIndex call in ShowColour does
    // not call back into it.
    connect(ColorBox1, &QComboBox::activated, this, [this](int) { ShowColour(current()); });

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(QRect(kPaletteAt, palette_.size()));
    Image1->setPixmap(QPixmap::fromImage(palette_));
    Image1->installEventFilter(this);
    Image2 = new QLabel(this);
    Image2->setPixmap(marker(14, true));
    Image3 = new QLabel(this);
    Image3->setPixmap(marker(18, false));
    Image4 = new QLabel(this);
    Image4->setPixmap(marker(34, true));
    Image5 = new QLabel(this);
    Image5->setPixmap(marker(34, true));
    // The markers lie over the palette, so they let mouse events through; otherwise a press on a
    // marked cell would not reach Image1.
    for (QLabel* m : {Image2, Image3, Image4, Image5}) {
        m->resize(m->pixmap().size());
        m->setAttribute(Qt::WA_TransparentForMouseEvents);
        m->hide();
    }
    Image2->setObjectName(QStringLiteral("Image2"));
    Image3->setObjectName(QStringLiteral("Image3"));
    Image4->setObjectName(QStringLiteral("Image4"));
    Image5->setObjectName(QStringLiteral("Image5"));

    Button1 = new QPushButton(QStringLiteral("自訂(&C)..."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(228, 8, 124, 24);
    connect(Button1, &QPushButton::clicked, this, [this] {
        qint32 c = current();
        if (designerDialogs().chooseColour(c)) ShowColour(c);
    });
    auto* newLabel = new QLabel(QStringLiteral("新建"), this);
    newLabel->setGeometry(228, 44, 60, 16);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(228, 62, 60, 40);
    auto* currentLabel = new QLabel(QStringLiteral("目前"), this);
    currentLabel->setGeometry(292, 44, 60, 16);
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(292, 62, 60, 40);
    for (QFrame* f : {Panel1, Panel2}) {
        f->setFrameShape(QFrame::Box);
        f->setAutoFillBackground(true);
    }
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(228, 108, 124, 20);
    OkButton = new QPushButton(QStringLiteral("確定"), this);
    OkButton->setGeometry(228, 172, 124, 26);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("取消"), this);
    CancelButton->setGeometry(228, 204, 124, 26);
    connect(OkButton, &QPushButton::clicked, this, [this] {
        Confirmed = true;
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    ShowColour(start);
    // Painted once and never again, so the starting colour stays visible beside each new choice.
    paintSwatch(Panel2, start);
}

qint32 TSelectColorForm::current() const { return ColorBox1->currentData().toInt(); }

// Looks for the colour among the named rows first. The loop runs to the end, so if two rows held
// the same value the later one would be selected.
void TSelectColorForm::ShowColour(qint32 c) {
    int index = -1;
    for (int i = 0; i < customIndex_; ++i)
        if (ColorBox1->itemData(i).toInt() == c) index = i;
    if (index < 0) {
        index = customIndex_;
        // The custom row is overwritten before it is selected, because current() reads the row's
        // data. An earlier custom colour is lost.
        ColorBox1->setItemData(index, c);
        ColorBox1->setItemIcon(index, listSwatch(c));
    }
    ColorBox1->setCurrentIndex(index);
    paintSwatch(Panel1, c);
    Label2->setText(ColourHex(c));
    // The previous colour may have used other markers, so all are hidden before the new spot is
    // looked up; a colour that is not in the palette leaves none showing.
    for (QLabel* m : {Image2, Image3, Image4, Image5}) m->hide();
    const auto spot = FindColourInPalette(palette_, c);
    if (!spot) return;
    switch (spot->kind) {
    case PaletteSpot::White:
        Image4->move(kPaletteAt + QPoint(0, 153));
        Image4->show();
        place(Image2, spot->at);
        break;
    case PaletteSpot::Black:
        Image5->move(kPaletteAt + QPoint(175, 153));
        Image5->show();
        break;
    case PaletteSpot::Point: place(spot->at.y() >= 150 ? Image3 : Image2, spot->at); break;
    }
}

// Centres the marker on a palette point. With the 14 pixel Image2 and the point (100, 50), it
// moves to 8 + 100 - 7 = 101 and 40 + 50 - 7 = 83.
void TSelectColorForm::place(QLabel* m, QPoint at) {
    const int half = m->width() / 2;
    m->move(kPaletteAt.x() + at.x() - half, kPaletteAt.y() + at.y() - half);
    m->show();
    m->raise();
}

void TSelectColorForm::paletteClicked(QPoint p) {
    if (const auto c = PaletteClickColour(palette_, p)) ShowColour(*c);
}

bool TSelectColorForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonPress) {
        paletteClicked(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Cancelling, closing the window and pressing OK on the starting colour all return false and leave
// the caller's value alone.
bool PickColour(qint32& colour, QWidget* parent) {
    TSelectColorForm form(colour, parent);
    form.Confirmed = false;
    form.exec();
    if (!form.Confirmed || form.current() == colour) return false;
    colour = form.current();
    return true;
}

} // namespace kva::launchdeck
