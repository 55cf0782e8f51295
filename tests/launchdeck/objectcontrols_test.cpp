// The eight kinds' controls mirror their objects' stored values and carry
// out what the model's file rules ask of them.
#include "launchdeck/player/imageslider.h"
#include "launchdeck/player/mediapanel.h"
#include "launchdeck/player/objectcontrols.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QVideoWidget>
#include <gtest/gtest.h>

using namespace kva::launchdeck;

TEST(ObjectControls, ColoursAndFontsAsStored) {
    EXPECT_EQ(colorFromValue(0x000000FF), QColor(255, 0, 0));
    EXPECT_EQ(colorFromValue(0x00FF0000), QColor(0, 0, 255));
    EXPECT_EQ(colorFromValue(0x00C0C0C0), QColor(192, 192, 192));
    EXPECT_EQ(colorFromValue(qint32(0x8000000F)), QApplication::palette().color(QPalette::Button));
    FontValue f;
    f.name = "Arial";
    f.size = 12;
    f.style = 5;
    const QFont font = fontFromValue(f);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.underline());
    EXPECT_FALSE(font.italic());
    EXPECT_EQ(font.pointSize(), 12);
}

TEST(ObjectControls, EachKindGetsItsControlWithTheStoredPlaceAndName) {
    QWidget panel;
    const struct {
        quint8 kind;
        bool designer;
        const char* className;
    } cases[] = {
        {kLabel, false, "QLabel"},       {kButton, false, "QToolButton"},   {kImage, false, "QLabel"},
        {kAvi, false, "QVideoWidget"},   {kHtml, false, "QTextBrowser"},    {kHtml, true, "QFrame"},
        {kRtf, false, "QTextEdit"},      {kMediaPlayer, false, "kva::launchdeck::TMediaPanel"},
        {kSlideShow, true, "kva::launchdeck::TImageSlider"},
    };
    for (const auto& c : cases) {
        AutoObjectType o;
        o.Kind = c.kind;
        o.Left = 10, o.Top = 20, o.Width = 120, o.Height = 40;
        o.Name = "Obj";
        o.Hint = "hint";
        o.Link.Action = c.kind == kButton ? 1 : 0;
        auto control = ObjectControl::create(o, &panel, c.designer);
        ASSERT_TRUE(control) << int(c.kind);
        QWidget* w = control->widget();
        EXPECT_STREQ(w->metaObject()->className(), c.className) << int(c.kind);
        EXPECT_EQ(w->parentWidget(), &panel);
        EXPECT_EQ(w->geometry(), QRect(10, 20, 120, 40)) << int(c.kind);
        EXPECT_EQ(w->objectName(), "Obj");
        EXPECT_EQ(w->toolTip(), "hint");
        EXPECT_EQ(w->cursor().shape(), c.kind == kButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    AutoObjectType unknown;
    unknown.Kind = 8;
    EXPECT_FALSE(ObjectControl::create(unknown, &panel, false));
}

TEST(ObjectControls, PanelsAndLabelsShowTheirValues) {
    QWidget panel;
    AutoObjectType label;
    label.Caption = "Hello";
    label.Alignment = 2;
    label.Layout = 2;
    label.ControlFont.style = 1;
    label.ControlFont.color = 0x000000FF;
    label.WordWrap = true;
    auto l = ObjectControl::create(label, &panel, false);
    auto* ql = static_cast<QLabel*>(l->widget());
    EXPECT_EQ(ql->text(), "Hello");
    EXPECT_EQ(ql->alignment(), Qt::AlignHCenter | Qt::AlignBottom);
    EXPECT_TRUE(ql->font().bold());
    EXPECT_EQ(ql->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_TRUE(ql->wordWrap());
    EXPECT_EQ(l->controlFont().style, 1);

    AutoObjectType media;
    media.Kind = kMediaPlayer;
    media.Repeat = false;
    media.AutoPlay = false;
    media.ControlBar = false;
    auto m = ObjectControl::create(media, &panel, false);
    auto* mp = static_cast<TMediaPanel*>(m->widget());
    EXPECT_FALSE(mp->repeat());
    EXPECT_FALSE(mp->autoPlay());
    EXPECT_FALSE(mp->controlBar());

    AutoObjectType slide;
    slide.Kind = kSlideShow;
    slide.DisplayStyle = dsCenter;
    slide.Interval = 5000;
    slide.AutoStart = false;
    auto s = ObjectControl::create(slide, &panel, true);
    auto* is = static_cast<TImageSlider*>(s->widget());
    EXPECT_EQ(is->displayStyle(), dsCenter);
    EXPECT_EQ(is->interval(), 5000);
    EXPECT_FALSE(is->autoStart());
}

TEST(ObjectControls, FileRulesReachTheControls) {
    QTemporaryDir dir;
    QFile doc(dir.path() + "/a.rtf");
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.write("{\\rtf1 agreed}");
    doc.close();
    QWidget panel;
    AutoObjectType rtf;
    rtf.Kind = kRtf;
    auto r = ObjectControl::create(rtf, &panel, false);
    r->loadDocument(doc.fileName());
    EXPECT_EQ(static_cast<QTextEdit*>(r->widget())->toPlainText(), "agreed");

    AutoObjectType button;
    button.Kind = kButton;
    auto b = ObjectControl::create(button, &panel, false);
    QPixmap glyph(8, 8);
    glyph.fill(Qt::green);
    b->setDefaultGlyph(glyph);
    b->showDefaultGlyph();
    EXPECT_FALSE(static_cast<QToolButton*>(b->widget())->icon().isNull());

    AutoObjectType image;
    image.Kind = kImage;
    auto i = ObjectControl::create(image, &panel, false);
    QImage picture(5, 5, QImage::Format_RGB32);
    picture.fill(Qt::red);
    i->showPicture(picture);
    EXPECT_EQ(static_cast<QLabel*>(i->widget())->pixmap().size(), QSize(5, 5));
    i->showPicture(QImage());
    EXPECT_TRUE(static_cast<QLabel*>(i->widget())->pixmap().isNull());
}
