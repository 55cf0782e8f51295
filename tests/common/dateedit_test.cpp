// The date box: a typed entry is taken only when it is one whole valid
// date; anything else leaves the date alone, marks the box, keeps the
// dialog's default button from acting, and lets a form's command refuse.
#include "common/ui/dateedit.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

const QDate kHeld(2026, 3, 15);

struct Form {
    QDialog dialog;
    kva::DateEdit* box = kva::dateBox(&dialog, "DTStart", kHeld);
    QLineEdit* other = new QLineEdit(&dialog);
    QPushButton* ok = new QPushButton("OK", &dialog);
    int accepted = 0;
    Form() {
        auto* l = new QVBoxLayout(&dialog);
        l->addWidget(box);
        l->addWidget(other);
        l->addWidget(ok);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++accepted; });
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        box->setFocus();
        box->findChild<QLineEdit*>()->selectAll();
    }
    void type(const char* text) {
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
};

TEST(DateEdit, TypedTextIsTakenOnlyAsAWholeValidDate) {
    const struct {
        const char* typed;
        QDate taken;  // invalid: refused, the box keeps kHeld
    } cases[] = {
        {"20261102", QDate(2026, 11, 2)}, {"2026/11/02", QDate(2026, 11, 2)},
        {"2026-1-2", QDate(2026, 1, 2)},  {"2026.1.2", QDate(2026, 1, 2)},
        {"2026/2/28", QDate(2026, 2, 28)}, {"2024/2/29", QDate(2024, 2, 29)},
        {"2026/2/31", {}}, {"2026/13/1", {}}, {"2026/0/5", {}},  {"2026//1/2", {}},
        {"/2026/1/2", {}}, {"2026/1/2/3", {}}, {"99/1/1", {}},   {"0000/1/1", {}},
        {"1752/9/10", {}}, {"2026/1", {}},     {"20261", {}},    {"2026/1-2", {}},
        {"2025/2/29", {}}, {"202611021", {}},
    };
    for (const auto& c : cases) {
        Form f;
        QSignalSpy changed(f.box, &QDateEdit::dateChanged);
        f.type(c.typed);
        if (c.taken.isValid()) {
            EXPECT_EQ(f.box->date(), c.taken) << c.typed;
            EXPECT_TRUE(f.box->refusedText().isEmpty()) << c.typed;
            EXPECT_EQ(f.accepted, 1) << c.typed;  // Enter went on to the default button
            continue;
        }
        EXPECT_EQ(f.box->date(), kHeld) << c.typed;
        EXPECT_EQ(changed.count(), 0) << c.typed;
        EXPECT_EQ(f.accepted, 0) << c.typed << ": Enter pressed the default button";
        EXPECT_EQ(f.box->refusedText(), QString::fromLatin1(c.typed));
        EXPECT_EQ(f.box->findChild<QLineEdit*>()->text(), QString::fromLatin1(c.typed));
        EXPECT_TRUE(f.box->toolTip().contains(QString::fromLatin1(c.typed))) << f.box->toolTip().toStdString();
        // Leaving brings the previous date back, still marked.
        f.other->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(f.box->findChild<QLineEdit*>()->text(), "2026/03/15") << c.typed;
        EXPECT_EQ(f.box->date(), kHeld);
        EXPECT_FALSE(f.box->refusedText().isEmpty());
    }
}

TEST(DateEdit, AFormCommandRefusesWhileABoxHoldsARefusedEntryThenTheMarkGoes) {
    QStringList said;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        said << c.prompt;
        return kva::vbOK;
    });
    Form f;
    EXPECT_FALSE(kva::refuseUnsettledDates(&f.dialog));
    f.type("2026/2/31");
    f.ok->setFocus();  // a click on OK takes the focus first
    QApplication::processEvents();
    EXPECT_TRUE(kva::refuseUnsettledDates(&f.dialog));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("2026/2/31") && said[0].contains("2026/03/15")) << said[0].toStdString();
    // Told once: the date shown is the one a second press acts on.
    EXPECT_FALSE(kva::refuseUnsettledDates(&f.dialog));
    // A refused entry stays open for correction.
    Form g;
    g.type("2026/2/31");
    QTest::keyClick(g.box, Qt::Key_Backspace);
    QTest::keyClick(g.box, Qt::Key_Backspace);
    QTest::keyClicks(g.box, "28");
    QTest::keyClick(g.box, Qt::Key_Return);
    EXPECT_EQ(g.box->date(), QDate(2026, 2, 28));
    EXPECT_TRUE(g.box->refusedText().isEmpty());
    kva::setMsgBoxHandler({});
}

TEST(DateEdit, TheCalendarOrTheProgramSettingADateClearsTheMark) {
    Form f;
    f.type("2026/13/1");
    ASSERT_FALSE(f.box->refusedText().isEmpty());
    f.other->setFocus();
    f.box->setDate(QDate(2026, 4, 1));
    EXPECT_TRUE(f.box->refusedText().isEmpty());
    EXPECT_TRUE(f.box->toolTip().isEmpty());
}

} // namespace
