// The date and time boxes: a typed entry is taken only when it is one whole
// valid value, however the user reached the box; anything else leaves the
// value alone, marks the box, keeps the dialog's default button from acting,
// and a command that reads the box gets nothing.
#include "common/ui/dateedit.h"
#include "platform/msgbox.h"
#include "tests/support/localzone.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

enum class Kind { Date, Time, DateTime };

// What each kind of box holds before the entry, as it shows it.
QString held(Kind kind) {
    switch (kind) {
    case Kind::Date: return "2026/03/15";
    case Kind::Time: return "10:30";
    case Kind::DateTime: break;
    }
    return "2026/03/15 10:30:00";
}

// The ways a user reaches a box before typing.
enum class Way { AllSelected, Tab, ShiftTab, ClickAtEnd, ClickInside, ProgramFocus };
const char* name(Way w) {
    switch (w) {
    case Way::AllSelected: return "all selected";
    case Way::Tab: return "Tab";
    case Way::ShiftTab: return "Shift+Tab";
    case Way::ClickAtEnd: return "a click at the end";
    case Way::ClickInside: return "a click inside";
    case Way::ProgramFocus: break;
    }
    return "focus set by the program";
}

// A dialog with a box between two other fields and a default button.
struct Form {
    QDialog dialog;
    QLineEdit* before = new QLineEdit(&dialog);
    QDateTimeEdit* box = nullptr;  // read as Qt shows it
    kva::TypedEntry* entry = nullptr;
    QLineEdit* after = new QLineEdit(&dialog);
    QPushButton* ok = new QPushButton("OK", &dialog);
    int accepted = 0;

    explicit Form(Kind kind = Kind::Date) {
        switch (kind) {
        case Kind::Date: setBox(kva::dateBox(&dialog, "DTStart", QDate(2026, 3, 15))); break;
        case Kind::Time: setBox(new kva::TimeEdit(&dialog)); break;
        case Kind::DateTime: setBox(new kva::DateTimeEdit(&dialog)); break;
        }
        if (kind == Kind::Time) box->setDisplayFormat("HH:mm");
        if (kind == Kind::DateTime) box->setDisplayFormat("yyyy/MM/dd HH:mm:ss");
        // As the program sets them: a date, a time, or a date and a time.
        switch (kind) {
        case Kind::Date: box->setDate(QDate(2026, 3, 15)); break;
        case Kind::Time: box->setTime(QTime(10, 30)); break;
        case Kind::DateTime: box->setDateTime(QDateTime(QDate(2026, 3, 15), QTime(10, 30))); break;
        }
        auto* l = new QVBoxLayout(&dialog);
        for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(box), static_cast<QWidget*>(after),
                           static_cast<QWidget*>(ok)})
            l->addWidget(w);
        QWidget::setTabOrder(before, box);
        QWidget::setTabOrder(box, after);
        QWidget::setTabOrder(after, ok);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++accepted; });
        dialog.show();
        QApplication::setActiveWindow(&dialog);
    }
    template <class Box>
    void setBox(Box* b) {
        box = b;
        entry = b;
    }
    QLineEdit* line() const { return box->findChild<QLineEdit*>(); }
    QString shown() const { return box->dateTime().toString(box->displayFormat()); }
    // What a command reading the box gets, in the box's form ("" for nothing).
    QString read(Kind kind) {
        switch (kind) {
        case Kind::Date: {
            const auto v = static_cast<kva::DateEdit*>(entry)->value();
            return v ? v->toString("yyyy/MM/dd") : QString();
        }
        case Kind::Time: {
            const auto v = static_cast<kva::TimeEdit*>(entry)->value();
            return v ? v->toString("HH:mm") : QString();
        }
        case Kind::DateTime: break;
        }
        const auto v = static_cast<kva::DateTimeEdit*>(entry)->value();
        return v ? v->toString("yyyy/MM/dd HH:mm:ss") : QString();
    }

    // Reaches the box the way `way` says; false when the way was not what
    // it claims (the test would not test it).
    bool reach(Way way) {
        QLineEdit* l = line();
        switch (way) {
        case Way::AllSelected:
            box->setFocus();
            l->selectAll();
            return l->selectedText() == l->text();
        case Way::Tab:
        case Way::ShiftTab: {
            QLineEdit* from = way == Way::Tab ? before : after;
            from->setFocus();
            QTest::keyClick(from, way == Way::Tab ? Qt::Key_Tab : Qt::Key_Backtab,
                            way == Way::Tab ? Qt::NoModifier : Qt::ShiftModifier);
            // Qt selects one section, not the whole text.
            return box->hasFocus() && l->hasSelectedText() && l->selectedText() != l->text();
        }
        case Way::ClickAtEnd:
            QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(l->width() - 3, l->height() / 2));
            return box->hasFocus() && !l->hasSelectedText() && l->cursorPosition() == l->text().size();
        case Way::ClickInside: {
            // Inside the second section.
            const int x = l->fontMetrics().horizontalAdvance(l->text().left(4)) + 3;
            QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(x + l->textMargins().left(), l->height() / 2));
            const int at = l->cursorPosition();
            return box->hasFocus() && !l->hasSelectedText() && at > 0 && at < l->text().size();
        }
        case Way::ProgramFocus:
            box->setFocus();
            return box->hasFocus();
        }
        return false;
    }
    // Key by key, as a keyboard or an input method in its full-width mode
    // types them.
    void typeKeys(const QString& text) {
        for (const QChar c : text) {
            const int key = c.unicode() < 128 ? QChar(c).toUpper().unicode() : int(Qt::Key_unknown);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &release);
        }
    }
    void type(const QString& text) {
        typeKeys(text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    void leave() {
        after->setFocus();
        QApplication::processEvents();
    }
    // Picks `which` (Qt's words for it) from the box's own context menu,
    // opened by a right click on its text; false when the menu had no such
    // item.
    bool fromMenu(const QString& which) {
        bool picked = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (a->text().section('\t', 0, 0) == which && a->isEnabled()) {
                    menu->setActiveAction(a);
                    picked = true;
                }
            if (picked) QTest::keyClick(menu, Qt::Key_Return);
            else menu->close();
        });
        // The window system follows a right press with the menu's event.
        const QPoint at(3, line()->height() / 2);
        QTest::mousePress(line(), Qt::RightButton, {}, at);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, line()->mapToGlobal(at));
        QApplication::sendEvent(line(), &menuEvent);
        QTest::mouseRelease(line(), Qt::RightButton, {}, at);
        // The offscreen platform leaves no window active after a popup; a
        // desktop gives the dialog its activation back.
        QApplication::setActiveWindow(&dialog);
        return picked;
    }
    // As an input method that shows its composition before committing:
    // the first characters composed one by one, then the whole text.
    void compose(const QString& text) {
        for (int n = 1; n <= qMin(3, int(text.size())); ++n) {
            QInputMethodEvent composing(text.left(n), {});
            QApplication::sendEvent(box, &composing);
        }
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(box, &commit);
    }
};

TEST(DateEdit, TypedTextIsTakenOnlyAsAWholeValidValueHoweverTheBoxWasReached) {
    const struct {
        Kind kind;
        const char* typed;
        const char* taken;  // as the box shows it; nullptr: refused, the box keeps held(kind)
    } cases[] = {
        {Kind::Date, "20261102", "2026/11/02"},
        {Kind::Date, "2026/11/02", "2026/11/02"},
        {Kind::Date, "2026/1/2", "2026/01/02"},
        {Kind::Date, "2026-1-2", "2026/01/02"},
        {Kind::Date, "2026.1.2", "2026/01/02"},
        {Kind::Date, "2026/2/28", "2026/02/28"},
        {Kind::Date, "2024/2/29", "2024/02/29"},
        {Kind::Date, "２０２６／１／２", "2026/01/02"},  // full-width
        {Kind::Date, "٢٠٢٦/١/٢", "2026/01/02"},        // Arabic-Indic
        {Kind::Date, "2026/2/31", nullptr},
        {Kind::Date, "2026/13/1", nullptr},
        {Kind::Date, "2026/0/5", nullptr},
        {Kind::Date, "2026//1/2", nullptr},
        {Kind::Date, "/2026/1/2", nullptr},
        {Kind::Date, "2026/1/2/3", nullptr},
        {Kind::Date, "99/1/1", nullptr},
        {Kind::Date, "0000/1/1", nullptr},
        {Kind::Date, "1752/9/10", nullptr},
        {Kind::Date, "2026/1", nullptr},
        {Kind::Date, "20261", nullptr},
        {Kind::Date, "2026/1-2", nullptr},
        {Kind::Date, "2025/2/29", nullptr},
        {Kind::Date, "202611021", nullptr},
        {Kind::Date, "2026/1/2a", nullptr},
        {Kind::Date, "2", nullptr},
        {Kind::Time, "0700", "07:00"},
        {Kind::Time, "7:5", "07:05"},
        {Kind::Time, "23:59", "23:59"},
        {Kind::Time, "０７:００", "07:00"},
        {Kind::Time, "０７：００", "07:00"},
        {Kind::Time, "٠٧:٠٠", "07:00"},
        {Kind::Time, "24:00", nullptr},
        {Kind::Time, "23:60", nullptr},
        {Kind::Time, "7", nullptr},
        {Kind::Time, "07:00:00", nullptr},
        {Kind::DateTime, "2026/2/28 12:00:00", "2026/02/28 12:00:00"},
        {Kind::DateTime, "20260228120000", "2026/02/28 12:00:00"},
        {Kind::DateTime, "2026/02/31 12:00:00", nullptr},
        {Kind::DateTime, "2026/2/28 24:00:00", nullptr},
        {Kind::DateTime, "2026/2/28", nullptr},
    };
    // What is typed is what is kept, east and west of UTC as in it: a box
    // must not move the fields by the zone's offset.
    for (const char* zone : {"UTC", "Asia/Taipei", "America/New_York"}) {
    const LocalZone inZone(zone);
    for (const Way way : {Way::AllSelected, Way::Tab, Way::ShiftTab, Way::ClickAtEnd, Way::ClickInside,
                          Way::ProgramFocus}) {
        for (const auto& c : cases) {
            const QString typed = QString::fromUtf8(c.typed);
            SCOPED_TRACE(std::string(zone) + ", " + name(way) + ": " + c.typed);
            Form f(c.kind);
            ASSERT_EQ(f.read(c.kind), held(c.kind));
            ASSERT_TRUE(f.reach(way));
            QSignalSpy changed(f.box, &QDateTimeEdit::dateTimeChanged);
            f.type(typed);
            if (c.taken) {
                EXPECT_EQ(f.shown(), c.taken);
                EXPECT_EQ(f.read(c.kind), c.taken);
                EXPECT_TRUE(f.entry->refusedText().isEmpty());
                EXPECT_EQ(f.accepted, 1);  // Enter went on to the default button
                continue;
            }
            EXPECT_EQ(f.shown(), held(c.kind));
            EXPECT_EQ(changed.count(), 0);
            EXPECT_EQ(f.accepted, 0) << "Enter pressed the default button";
            EXPECT_EQ(f.entry->refusedText(), typed);
            EXPECT_EQ(f.line()->text(), typed);
            EXPECT_TRUE(f.box->toolTip().contains(typed)) << f.box->toolTip().toStdString();
            // Leaving brings the previous value back, still marked.
            f.leave();
            EXPECT_EQ(f.line()->text(), held(c.kind));
            EXPECT_EQ(f.shown(), held(c.kind));
            EXPECT_FALSE(f.entry->refusedText().isEmpty());
        }
    }
    }
}

// Every way text enters a box, after every way of reaching it: the text is
// read whole, however long, and taken only as the one value it means.
TEST(DateEdit, TextIsReadWholeWhicheverWayItEntersAndHoweverLong) {
    enum class Entry { Keys, CtrlV, MenuPaste, Composition, ProgramText };
    const auto entryName = [](Entry e) {
        switch (e) {
        case Entry::Keys: return "keys";
        case Entry::CtrlV: return "Ctrl+V";
        case Entry::MenuPaste: return "the context menu's Paste";
        case Entry::Composition: return "an input method's composition";
        case Entry::ProgramText: break;
        }
        return "the program writing the line";
    };
    const QString blanks(16, ' ');
    const struct {
        Kind kind;
        QString text;
        const char* taken;  // nullptr: refused
    } cases[] = {
        {Kind::Date, "20261102", "2026/11/02"},
        {Kind::Date, "2026/2/31", nullptr},
        {Kind::Time, "0700", "07:00"},
        {Kind::Time, "24:00", nullptr},
        {Kind::DateTime, "2026/2/28 12:00:00", "2026/02/28 12:00:00"},
        // Blanks around an entry, past its first 24 characters.
        {Kind::Date, blanks + "2026/1/22", "2026/01/22"},
        {Kind::Date, blanks + "2026/6/12", "2026/06/12"},
        {Kind::Date, "2026/6/12" + blanks + blanks, "2026/06/12"},
        {Kind::Date, QString(200, ' ') + "2026/6/12", "2026/06/12"},
        // Its first 24 characters are a date; the whole is not.
        {Kind::Date, "2026/06/01" + QString(14, ' ') + "2026/6/12", nullptr},
        {Kind::Time, "07:00" + blanks + "x", nullptr},
        // Longer than any date is written.
        {Kind::Date, "2026/06/01" + QString(300, '0'), nullptr},
    };
    QStringList said;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        said << c.prompt;
        return kva::vbOK;
    });
    for (const Entry entry : {Entry::Keys, Entry::CtrlV, Entry::MenuPaste, Entry::Composition, Entry::ProgramText}) {
        for (const Way way : {Way::Tab, Way::ProgramFocus, Way::AllSelected, Way::ClickInside}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(entryName(entry)) + ", " + name(way) + ": \"" + c.text.toStdString() + "\"");
                Form f(c.kind);
                ASSERT_TRUE(f.reach(way));
                QSignalSpy changed(f.box, &QDateTimeEdit::dateTimeChanged);
                QGuiApplication::clipboard()->setText(c.text);
                switch (entry) {
                case Entry::Keys: f.typeKeys(c.text); break;
                case Entry::CtrlV: QTest::keyClick(f.box, Qt::Key_V, Qt::ControlModifier); break;
                case Entry::MenuPaste: ASSERT_TRUE(f.fromMenu(QLineEdit::tr("&Paste"))); break;
                case Entry::Composition: f.compose(c.text); break;
                case Entry::ProgramText: f.line()->setText(c.text); break;
                }
                QTest::keyClick(f.box, Qt::Key_Return);
                said.clear();
                if (c.taken) {
                    EXPECT_EQ(f.shown(), c.taken);
                    EXPECT_EQ(f.line()->text(), c.taken);
                    EXPECT_EQ(f.accepted, 1);
                    EXPECT_TRUE(f.entry->settled());
                    EXPECT_TRUE(said.isEmpty());
                    continue;
                }
                EXPECT_EQ(f.shown(), held(c.kind));
                EXPECT_EQ(changed.count(), 0);
                EXPECT_EQ(f.accepted, 0) << "Enter pressed the default button";
                EXPECT_FALSE(f.entry->refusedText().isEmpty());
                EXPECT_FALSE(f.box->toolTip().isEmpty());
                // A command reading the box gets nothing, and is told.
                EXPECT_FALSE(f.entry->settled());
                EXPECT_EQ(said.size(), 1);
                EXPECT_EQ(f.line()->text(), held(c.kind));
            }
        }
    }
    kva::setMsgBoxHandler({});
}

TEST(DateEdit, TheEntryIsEditedAtItsEndAndWhatComesPastTheKeysIsAnEntryToo) {
    // Backspace at the end of the text: the text less its last character.
    Form f;
    ASSERT_TRUE(f.reach(Way::ClickAtEnd));
    QTest::keyClick(f.box, Qt::Key_Backspace);
    EXPECT_EQ(f.line()->text(), "2026/03/1");
    f.type("6");
    EXPECT_EQ(f.shown(), "2026/03/16");
    // Backspace with a section selected empties the box; left empty, Enter
    // brings the value back and goes no further.
    Form g;
    ASSERT_TRUE(g.reach(Way::Tab));
    QTest::keyClick(g.box, Qt::Key_Backspace);
    EXPECT_EQ(g.line()->text(), "");
    QTest::keyClick(g.box, Qt::Key_Return);
    EXPECT_EQ(g.line()->text(), "2026/03/15");
    EXPECT_EQ(g.accepted, 0);
    // A box whose lowest date stands for "none" takes that for an empty entry.
    Form n;
    n.box->setMinimumDate(QDate(1900, 1, 1));
    n.box->setSpecialValueText(" ");
    ASSERT_TRUE(n.reach(Way::AllSelected));
    QTest::keyClick(n.box, Qt::Key_Delete);
    n.leave();
    EXPECT_EQ(n.box->date(), QDate(1900, 1, 1));
    EXPECT_TRUE(n.entry->refusedText().isEmpty());
    // A paste is read whole, not corrected to the month's last day.
    Form p;
    ASSERT_TRUE(p.reach(Way::ClickInside));
    QGuiApplication::clipboard()->setText("2026/2/31");
    QTest::keyClick(p.box, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(p.box, Qt::Key_Return);
    EXPECT_EQ(p.shown(), "2026/03/15");
    EXPECT_EQ(p.entry->refusedText(), "2026/2/31");
    // What an input method commits is typed as keys are.
    Form t(Kind::Time);
    ASSERT_TRUE(t.reach(Way::Tab));
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("０８：１５"));
    QApplication::sendEvent(t.box, &commit);
    QTest::keyClick(t.box, Qt::Key_Return);
    EXPECT_EQ(t.shown(), "08:15");
    // The arrows still step the section under the cursor.
    Form a;
    ASSERT_TRUE(a.reach(Way::Tab));
    QTest::keyClick(a.box, Qt::Key_Up);
    EXPECT_EQ(a.shown(), "2027/03/15");
}

// What comes beside the keys joins the entry under way or makes one; a step
// ends it first; nothing reads an entry in part.
TEST(DateEdit, PastesCompositionsAndEditsJoinTheEntryAndAStepEndsItFirst) {
    // The context menu's Paste adds to an entry under way, as Ctrl+V does.
    Form p;
    ASSERT_TRUE(p.reach(Way::Tab));
    p.typeKeys("2026/");
    QGuiApplication::clipboard()->setText("11/02");
    ASSERT_TRUE(p.fromMenu(QLineEdit::tr("&Paste")));
    EXPECT_EQ(p.line()->text(), "2026/11/02");
    QTest::keyClick(p.box, Qt::Key_Return);
    EXPECT_EQ(p.shown(), "2026/11/02");

    // An input method commits part of its composition and goes on composing.
    Form c;
    ASSERT_TRUE(c.reach(Way::Tab));
    QInputMethodEvent first(QString::fromUtf8("２"), {});
    QApplication::sendEvent(c.box, &first);
    QInputMethodEvent part(QString::fromUtf8("１"), {});
    part.setCommitString(QString::fromUtf8("２０２６／"));
    QApplication::sendEvent(c.box, &part);
    QInputMethodEvent rest;
    rest.setCommitString(QString::fromUtf8("１１／０２"));
    QApplication::sendEvent(c.box, &rest);
    QTest::keyClick(c.box, Qt::Key_Return);
    EXPECT_EQ(c.shown(), "2026/11/02");
    EXPECT_EQ(c.accepted, 1);

    // A command reads a composition not yet committed as part of the entry.
    Form u;
    ASSERT_TRUE(u.reach(Way::ProgramFocus));
    u.typeKeys("2026/11/0");
    QInputMethodEvent composing("2", {});
    QApplication::sendEvent(u.box, &composing);
    EXPECT_TRUE(u.entry->settled());
    EXPECT_EQ(u.shown(), "2026/11/02");

    // A cut from the menu leaves an entry as the line shows it, read whole:
    // here no date.
    Form x;
    ASSERT_TRUE(x.reach(Way::Tab));
    ASSERT_TRUE(x.fromMenu(QLineEdit::tr("Cu&t")));
    QTest::keyClick(x.box, Qt::Key_Return);
    EXPECT_EQ(x.shown(), "2026/03/15");
    EXPECT_EQ(x.entry->refusedText(), "/03/15");
    EXPECT_EQ(x.accepted, 0);
    // The box takes no drop: a dropped text changes nothing.
    Form d;
    ASSERT_TRUE(d.reach(Way::AllSelected));
    QMimeData dropped;
    dropped.setText("2026/4/1");
    QDropEvent drop(QPointF(3, d.line()->height() / 2), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d.line(), &drop);
    EXPECT_EQ(d.line()->text(), "2026/03/15");
    EXPECT_TRUE(d.entry->refusedText().isEmpty());

    // A step from the menu takes the entry first: what it shows is what
    // Enter keeps.
    Form s;
    ASSERT_TRUE(s.reach(Way::Tab));
    s.typeKeys("2026/4/1");
    ASSERT_TRUE(s.fromMenu(QAbstractSpinBox::tr("&Step up")));
    const QString stepped = s.line()->text();
    EXPECT_TRUE(stepped == "2027/04/01" || stepped == "2026/05/01" || stepped == "2026/04/02") << stepped.toStdString();
    QTest::keyClick(s.box, Qt::Key_Return);
    EXPECT_EQ(s.shown(), stepped);
}

TEST(DateEdit, ACommandReadingABoxGetsNothingWhileItHoldsARefusedEntryAndIsToldWhy) {
    QStringList said;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        said << c.prompt;
        return kva::vbOK;
    });
    // An entry refused on Enter, then the focus taken by a button.
    Form f;
    auto* box = static_cast<kva::DateEdit*>(f.entry);
    EXPECT_EQ(box->value(), QDate(2026, 3, 15));
    ASSERT_TRUE(f.reach(Way::Tab));
    f.type("2026/2/31");
    f.ok->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(box->value(), std::nullopt);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains("2026/2/31") && said[0].contains("2026/03/15")) << said[0].toStdString();
    EXPECT_TRUE(box->hasFocus());
    // Told once: the date shown is the one a second command acts on.
    EXPECT_EQ(box->value(), QDate(2026, 3, 15));
    EXPECT_EQ(said.size(), 1);

    // A toolbar button takes no focus: an entry still under way is read as
    // on leaving the box, taken when whole and valid, else refused.
    const struct {
        const char* typed;
        std::optional<QDate> read;
    } underWay[] = {{"2026/4/1", QDate(2026, 4, 1)}, {"2026/4/31", std::nullopt}};
    for (const auto& c : underWay) {
        said.clear();
        Form g;
        ASSERT_TRUE(g.reach(Way::ClickInside));
        g.typeKeys(c.typed);
        EXPECT_EQ(static_cast<kva::DateEdit*>(g.entry)->value(), c.read) << c.typed;
        EXPECT_EQ(said.size(), c.read ? 0 : 1) << c.typed;
        EXPECT_EQ(g.line()->text(), c.read ? "2026/04/01" : "2026/03/15") << c.typed;
    }

    // A form's check of all its boxes says the same, once.
    said.clear();
    Form h;
    EXPECT_FALSE(kva::refuseUnsettledDates(&h.dialog));
    ASSERT_TRUE(h.reach(Way::ClickAtEnd));
    h.type("2026/13/1");
    EXPECT_TRUE(kva::refuseUnsettledDates(&h.dialog));
    EXPECT_EQ(said.size(), 1);
    EXPECT_FALSE(kva::refuseUnsettledDates(&h.dialog));

    // A refused entry stays open for correction.
    Form k;
    ASSERT_TRUE(k.reach(Way::AllSelected));
    k.type("2026/2/31");
    QTest::keyClick(k.box, Qt::Key_Backspace);
    QTest::keyClick(k.box, Qt::Key_Backspace);
    k.type("28");
    EXPECT_EQ(k.shown(), "2026/02/28");
    EXPECT_TRUE(k.entry->refusedText().isEmpty());
    kva::setMsgBoxHandler({});
}

TEST(DateEdit, TheCalendarOrTheProgramSettingADateClearsTheMark) {
    Form f;
    ASSERT_TRUE(f.reach(Way::AllSelected));
    f.type("2026/13/1");
    ASSERT_FALSE(f.entry->refusedText().isEmpty());
    f.leave();
    f.box->setDate(QDate(2026, 4, 1));
    EXPECT_TRUE(f.entry->refusedText().isEmpty());
    EXPECT_TRUE(f.box->toolTip().isEmpty());
}

} // namespace

// A day whose midnight the local zone skips (Santiago moved its clocks at
// 00:00 on 2025-09-07) is a day like any other in a date box, typed or read,
// however the box was reached; a clock time the zone skips is refused by a
// box of local times rather than moved.
TEST(DateEdit, ADayWhoseMidnightTheZoneSkipsIsTaken) {
    const LocalZone zone("America/Santiago");
    QStringList said;
    kva::setMsgBoxHandler([&](const kva::MsgBoxCall& c) {
        said << c.prompt;
        return kva::vbOK;
    });
    for (const Way way : {Way::Tab, Way::ClickInside, Way::AllSelected}) {
        Form f;
        ASSERT_TRUE(f.reach(way));
        f.type("2025/09/07");
        f.ok->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(static_cast<kva::DateEdit*>(f.entry)->value(), QDate(2025, 9, 7));
        EXPECT_EQ(f.shown(), "2025/09/07");
    }
    EXPECT_TRUE(said.isEmpty()) << said.join(" | ").toStdString();
    EXPECT_EQ(kva::parseTypedEntry("2025/09/07 00:30:00", "yyyy/MM/dd HH:mm:ss", QDateTime(QDate(2026, 1, 1), QTime()),
                                   QDateTime(QDate(2000, 1, 1), QTime()), QDateTime(QDate(2030, 1, 1), QTime())),
              QDateTime());
    kva::setMsgBoxHandler({});
}
