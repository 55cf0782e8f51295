// The set-up every console form runs when it loads.
#include "gatemind/windows/formsetup.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Checks that InitForm centres a normal form and gives its child widgets the application's font
// family, and that it leaves a maximized form untouched.
TEST(FormSetup, InitFormCentresNormalFormsAndSetsTheFontFace) {
    QWidget form;
    form.resize(300, 200);
    auto* label = new QLabel("x", &form);
    auto* button = new QPushButton("y", &form);
    // Size and weight are unusual too, to show that only the family is replaced.
    QFont odd("Courier", 17, QFont::Bold);
    label->setFont(odd);
    gm::Module1::InitForm(&form);
    const QRect screen = form.screen()->geometry();
    // On a 1920 by 1080 screen at the origin, the 300 by 200 form lands at (810, 440).
    EXPECT_EQ(form.pos(), QPoint(screen.left() + (screen.width() - 300) / 2, screen.top() + (screen.height() - 200) / 2));
    const QString face = QApplication::font().family();
    EXPECT_EQ(label->font().family(), face);
    EXPECT_EQ(label->font().pointSize(), 17);
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(button->font().family(), face);

    QWidget maxed;
    maxed.move(7, 9);
    auto* other = new QLabel("z", &maxed);
    other->setFont(odd);
    // The window state alone marks the form as maximized; it is never shown.
    maxed.setWindowState(Qt::WindowMaximized);
    gm::Module1::InitForm(&maxed);
    EXPECT_EQ(maxed.pos(), QPoint(7, 9));
    EXPECT_EQ(other->font().family(), odd.family());

    gm::Module1::InitForm(nullptr);  // no crash
}

} // namespace
