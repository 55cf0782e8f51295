#include "common/ui/dateedit.h"

#include "common/clocktext.h"
#include "common/wordtable.h"
#include "platform/msgbox.h"
#include "platform/walltime.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QToolTip>

namespace kva {

namespace {

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(':') ||
           c == QLatin1Char(' ');
}

// Typed keys that go into an entry: printable text, without Ctrl, Alt or
// Meta (those are commands: select all, copy, ...).
bool printable(const QKeyEvent* e) {
    const QString t = e->text();
    if (t.isEmpty() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
    for (const QChar c : t)
        if (!c.isPrint()) return false;
    return true;
}

// The longest entry read. No box's form comes near it, blanks around a
// date and time included; a longer entry is refused whole, never read in
// part, and only its start is kept (a pasted page takes no more memory).
constexpr int kLongestEntry = 256;
// How much of an entry too long to read the box shows and names.
constexpr int kShownOfLongEntry = 32;

// "“%1” is not taken" in the user's language; the box keeps `kept`.
QString refusalText(const QString& typed, const QString& kept, bool tooLong) {
    switch (currentLanguage()) {
    case Language::Traditional:
        return tooLong ? QString::fromUtf8("「%1」太長，不是日期或時間，仍為 %2。").arg(typed, kept)
                       : QString::fromUtf8("「%1」不是有效的日期或時間，仍為 %2。").arg(typed, kept);
    case Language::Simplified:
        return tooLong ? QString::fromUtf8("“%1”太长，不是日期或时间，仍为 %2。").arg(typed, kept)
                       : QString::fromUtf8("“%1”不是有效的日期或时间，仍为 %2。").arg(typed, kept);
    case Language::English:
        break;
    }
    return tooLong ? QStringLiteral("\"%1\" is too long for a date or time; it stays %2.").arg(typed, kept)
                   : QStringLiteral("\"%1\" is not a valid date or time; it stays %2.").arg(typed, kept);
}

// Watches the events of another object (the box's line) for the box.
class EventHook : public QObject {
public:
    using Hook = std::function<bool(QObject*, QEvent*)>;
    EventHook(QObject* owner, Hook hook) : QObject(owner), hook_(std::move(hook)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override { return hook_(watched, e); }

private:
    Hook hook_;
};

struct Section {
    QChar letter;
    int width;
};

// The format's sections and the separators between them.
void split(const QString& format, QList<Section>* sections, QString* separators) {
    for (int i = 0; i < format.size();) {
        const QChar c = format[i];
        int j = i;
        while (j < format.size() && format[j] == c) ++j;
        if (QStringLiteral("yMdHms").contains(c)) sections->append({c, j - i});
        else if (!sections->isEmpty()) separators->append(c);
        i = j;
    }
}

} // namespace

QDateTime parseTypedEntry(const QString& text, const QString& format, const QDateTime& base,
                          const QDateTime& min, const QDateTime& max) {
    QList<Section> sections;
    QString formatSeparators;
    split(format, &sections, &formatSeparators);
    if (sections.isEmpty()) return {};
    QString t = text.trimmed();
    for (QChar& c : t) c = narrowForm(c);
    // Digits of any script count as the digits they are (digitValue()).
    QStringList parts;
    QString separators;
    bool digitsOnly = !t.isEmpty();
    for (const QChar c : t) {
        if (!c.isDigit() && !(c.unicode() < 128 && isSeparator(c))) return {};
        if (!c.isDigit()) digitsOnly = false;
    }
    if (digitsOnly) {
        int at = 0;
        for (const Section& s : sections) {
            parts.append(t.mid(at, s.width));
            at += s.width;
        }
        if (at != t.size()) return {};
    } else {
        QString part;
        for (const QChar c : t) {
            if (c.isDigit()) {
                part += c;
                continue;
            }
            separators += c;
            parts.append(part);
            part.clear();
        }
        parts.append(part);
        if (parts.size() != sections.size()) return {};
    }
    int y = base.date().year(), mo = base.date().month(), d = base.date().day();
    int h = 0, mi = 0, sec = 0;
    QChar dateSeparator;
    for (int i = 0; i < sections.size(); ++i) {
        const QString& p = parts[i];
        const Section& s = sections[i];
        // A year of fewer digits would be a guess at its century.
        if (p.isEmpty() || p.size() > s.width || (s.letter == QLatin1Char('y') && p.size() != s.width)) return {};
        if (i > 0 && !digitsOnly) {
            // The parts of a date are kept apart by one kind of separator.
            const QChar sep = separators[i - 1];
            const bool inDate = QStringLiteral("yMd").contains(sections[i - 1].letter) &&
                                QStringLiteral("yMd").contains(s.letter);
            if (inDate) {
                if (!dateSeparator.isNull() && sep != dateSeparator) return {};
                dateSeparator = sep;
            }
        }
        int v = 0;
        for (const QChar c : p) v = v * 10 + c.digitValue();
        switch (s.letter.unicode()) {
        case 'y': y = v; break;
        case 'M': mo = v; break;
        case 'd': d = v; break;
        case 'H': h = v; break;
        case 'm': mi = v; break;
        case 's': sec = v; break;
        }
    }
    // QDate and QTime refuse a day the month lacks, a month 0 or 13, an hour 24.
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec);
    if (!date.isValid() || !time.isValid()) return {};
    // Bounds are compared as the wall shows them: a day whose midnight the
    // local zone skips (or a clock time in a skipped hour) is no valid local
    // time, but a date box still takes its day.
    const QDateTime wall = wallTime(date, time);
    if (wall < wallOf(min) || wall > wallOf(max)) return {};
    // The value keeps the box's own reckoning: Qt's date and time boxes
    // hold UTC (a date or a time of day, with no clock changes), a box of
    // dates and times local time. A local value handed to a box of UTC
    // would be moved by the zone's offset (a day typed in Taipei stored as
    // the day before).
    QDateTime value = base;
    value.setDate(date);
    value.setTime(time);
    if (value.isValid()) return value;
    // A box of local times cannot hold a clock time the zone skips; a date
    // box takes its day at the day's first minute that is.
    for (const Section& sec : sections)
        if (QStringLiteral("Hms").contains(sec.letter)) return {};
    return date.startOfDay();
}

QDate parseTypedDate(const QString& text, const QDate& min, const QDate& max) {
    return parseTypedEntry(text, QStringLiteral("yyyy/MM/dd"), QDateTime(min, QTime(0, 0)),
                           QDateTime(min, QTime(0, 0)), QDateTime(max, QTime(23, 59, 59)))
        .date();
}

TypedEntry::TypedEntry(QDateTimeEdit* box) : box_(box) {
    hook_ = new EventHook(box, [this](QObject*, QEvent* e) {
        // The context menu's Paste adds the clipboard's text as Ctrl+V does.
        // The spin box builds that menu on the line each time it opens.
        if (e->type() == QEvent::ChildPolished)
            if (auto* menu = qobject_cast<QMenu*>(static_cast<QChildEvent*>(e)->child())) takeOverPaste(menu);
        // So does a middle click with the text selected elsewhere, where
        // the window system keeps a selection.
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::MiddleButton &&
            QGuiApplication::clipboard()->supportsSelection() && !box_->isReadOnly()) {
            paste(QClipboard::Selection);
            return true;
        }
        return false;
    });
    line()->installEventFilter(hook_);
    // A value picked or set is what the user meant: the mark goes.
    QObject::connect(box, &QDateTimeEdit::dateTimeChanged, hook_, [this] {
        if (!whole_) mark(QString());
    });
    // Typed text reaches the value only through a whole entry, never a
    // section at a time as it is typed.
    box->setKeyboardTracking(false);
    // Text that reached the line past the keys (a cut or an undo from the
    // menu or the keyboard, the program writing into the line) is an entry
    // as the line now shows it, read whole like a typed one. The spin box
    // writes its values with the line's signals blocked.
    QObject::connect(line(), &QLineEdit::textChanged, hook_, [this](const QString& text) {
        if (!writing_) setEntry(text);
    });
}

// The box's Qt part outlives this one: nothing of it calls here any more.
TypedEntry::~TypedEntry() { delete hook_; }

QLineEdit* TypedEntry::line() const { return box_->findChild<QLineEdit*>(); }

QString TypedEntry::shown() const {
    // A box whose lowest value stands for "none" shows its special text there.
    if (!box_->specialValueText().isEmpty() && box_->dateTime() == box_->minimumDateTime())
        return box_->specialValueText();
    return box_->dateTime().toString(box_->displayFormat());
}

void TypedEntry::mark(const QString& refused, bool tooLong) {
    refused_ = refused;
    if (refused.isEmpty()) {
        line()->setStyleSheet(QString());
        box_->setToolTip(QString());
        return;
    }
    line()->setStyleSheet(QStringLiteral("QLineEdit { color: #b00000; background: #ffe4e4; }"));
    box_->setToolTip(refusalText(refused, shown(), tooLong));
}

void TypedEntry::write(const QString& text) {
    QLineEdit* l = line();
    if (l->text() == text) return;
    // Written past the spin box: its own text handling would read each step
    // of an entry as a value and correct it. Replacing the text, where
    // setText() would reset it, leaves an input method's composition alone.
    const QSignalBlocker quiet(l);
    l->selectAll();
    l->insert(text);
}

void TypedEntry::showEntry() {
    write(entry_);
    line()->setCursorPosition(int(entry_.size()));
}

void TypedEntry::setEntry(const QString& text) {
    whole_ = true;
    overlong_ = text.size() > kLongestEntry;
    if (!overlong_) {
        entry_ = text;
        mark(QString());
    } else {
        // Refused as it comes, whatever follows; the box shows its start.
        entry_ = text.simplified().left(kShownOfLongEntry) + QChar(0x2026);
        mark(entry_, true);
    }
    showEntry();
}

void TypedEntry::type(const QString& text) {
    if (!whole_) {
        setEntry(text);
        return;
    }
    if (overlong_) return;  // refused already: nothing added can mend it
    setEntry(entry_ + text);
}

void TypedEntry::paste(QClipboard::Mode from) { type(QGuiApplication::clipboard()->text(from).simplified()); }

void TypedEntry::takeOverPaste(QMenu* menu) {
    // The menu's Paste is the line's own (Qt's words, in the language Qt
    // shows them). If it is not found, a paste from the menu still comes to
    // the line's text and is read whole from there.
    const QString words = QLineEdit::tr("&Paste");
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) != words) continue;
        QObject::disconnect(action, &QAction::triggered, line(), nullptr);
        QObject::connect(action, &QAction::triggered, hook_, [this] { paste(); });
    }
}

void TypedEntry::inputMethod(QInputMethodEvent* e, const BaseInputMethod& base) {
    const QString committed = e->commitString();
    const QString composing = e->preeditString();
    e->accept();
    if (committed.isEmpty() && composing.isEmpty() && composing_.isEmpty()) {
        base(e);  // nothing for the entry
        return;
    }
    // A composition starts a whole entry as a key does: what it makes
    // never goes into the text the box showed (a section selected by Tab
    // or by the focus would be cut away by it).
    if (!whole_ && !(committed.isEmpty() && composing.isEmpty())) setEntry(QString());
    // The composition shown so far goes; what it made is typed.
    if (!composing_.isEmpty()) {
        composing_.clear();
        QInputMethodEvent none;
        base(&none);
    }
    if (!committed.isEmpty()) type(committed);
    if (!composing.isEmpty()) {
        QInputMethodEvent shownPart(composing, e->attributes());
        base(&shownPart);
        composing_ = composing;
    }
}

void TypedEntry::takeComposition() {
    if (composing_.isEmpty()) return;
    // What the input method shows is part of the entry: it hands it over
    // as committed text, or, when it does not, it is taken as shown.
    if (box_->hasFocus()) QGuiApplication::inputMethod()->commit();
    if (composing_.isEmpty()) return;
    QInputMethodEvent commit;
    commit.setCommitString(composing_);
    QCoreApplication::sendEvent(box_, &commit);
    if (box_->hasFocus()) QGuiApplication::inputMethod()->reset();
}

bool TypedEntry::settleEntry(bool restore) {
    takeComposition();
    const QString typed = entry_;
    const bool tooLong = overlong_;
    whole_ = overlong_ = false;
    entry_.clear();
    // The line shows the value again, or keeps the entry.
    const QScopedValueRollback<bool> writing(writing_, true);
    if (!tooLong && typed.trimmed().isEmpty()) {
        // Nothing typed: the box keeps its value, or, when it has one for
        // "none" (its special text), takes that.
        mark(QString());
        if (!box_->specialValueText().isEmpty()) box_->setDateTime(box_->minimumDateTime());
        line()->setText(shown());
        return true;
    }
    const QDateTime value =
        tooLong ? QDateTime()
                : parseTypedEntry(typed, box_->displayFormat(), box_->dateTime(), box_->minimumDateTime(),
                                  box_->maximumDateTime());
    if (value.isValid()) {
        mark(QString());
        box_->setDateTime(value);
        line()->setText(shown());  // also when the value was the same
        return true;
    }
    if (restore) {
        line()->setText(shown());
    } else {
        // The text stays as typed, open for correction.
        whole_ = true;
        overlong_ = tooLong;
        entry_ = typed;
    }
    mark(typed, tooLong);
    return false;
}

bool TypedEntry::settled() {
    if (whole_) settleEntry(true);
    if (refused_.isEmpty()) return true;
    const QString text = box_->toolTip();
    box_->setFocus();
    MsgBox(text, vbExclamation, QString(), box_->window());
    // Told once: the box now stands for the value it shows.
    clearRefusal();
    return false;
}

void TypedEntry::cancelEntry() {
    if (!composing_.isEmpty()) {
        // The composition goes with the entry.
        QInputMethodEvent none;
        QCoreApplication::sendEvent(box_, &none);
        if (box_->hasFocus()) QGuiApplication::inputMethod()->reset();
    }
    entry_.clear();
    whole_ = false;
    overlong_ = false;
    mark(QString());
    const QScopedValueRollback<bool> writing(writing_, true);
    line()->setText(shown());
}

void TypedEntry::focusOut(QFocusEvent* e, const BaseFocusOut& base) {
    // The box's own menu, or another window for a while, takes the focus
    // without the box being left: an entry under way stays.
    const bool stays = e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason;
    if (!stays) leave();
    base(e);
    if (stays && whole_) showEntry();  // the spin box wrote its value into the line
}

void TypedEntry::leave() {
    if (whole_) settleEntry(true);
}

void TypedEntry::keyPress(QKeyEvent* e, const BaseKey& base) {
    if (e->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (printable(e)) {
        type(e->text());
        return;
    }
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (whole_) {
        switch (e->key()) {
        case Qt::Key_Backspace: {
            // An entry too long to read starts again.
            QString rest = overlong_ ? QString() : entry_;
            rest.chop(1);
            setEntry(rest);
            return;
        }
        case Qt::Key_Delete:  // the cursor is at the entry's end
            return;
        case Qt::Key_Escape:
            cancelEntry();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            takeComposition();
            if (entry_.trimmed().isEmpty() && box_->specialValueText().isEmpty()) {
                // An emptied box names no value: it shows its own again, and
                // the dialog's default button waits for a second Enter.
                cancelEntry();
                e->accept();
                return;
            }
            if (!settleEntry(false)) {
                // Said at the box; the dialog's default button is not pressed.
                QToolTip::showText(box_->mapToGlobal(box_->rect().bottomLeft()), box_->toolTip(), box_);
                e->accept();
                return;
            }
            base(e);
            return;
        default:
            settleEntry(true);
            break;
        }
    } else if (plain && (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)) {
        // The text becomes an entry: less its last character for a
        // Backspace at its end, else empty (the box edits no section in place).
        const QLineEdit* l = line();
        const bool atEnd = !l->hasSelectedText() && l->cursorPosition() >= l->text().size();
        if (atEnd && e->key() == Qt::Key_Delete) return;
        setEntry(atEnd ? l->text().chopped(qMin(1, int(l->text().size()))) : QString());
        return;
    }
    base(e);
}

bool refuseUnsettledDates(QWidget* form) {
    if (!form) return false;
    for (QDateTimeEdit* box : form->findChildren<QDateTimeEdit*>()) {
        auto* entry = dynamic_cast<TypedEntry*>(box);
        if (entry && !entry->settled()) return true;
    }
    return false;
}

DateEdit::DateEdit(const QDate& date, QWidget* parent) : TypedBox(date, parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
}

DateEdit* dateBox(QWidget* parent, const char* name, const QDate& date) {
    auto* d = new DateEdit(date, parent);
    d->setObjectName(QLatin1String(name));
    return d;
}

} // namespace kva
