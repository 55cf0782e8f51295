#include "common/ui/dateedit.h"

#include "common/wordtable.h"
#include "platform/msgbox.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolTip>

namespace kva {

namespace {

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(':') ||
           c == QLatin1Char(' ');
}

// A full-width form (what an input method types in its full-width mode)
// as its ASCII form; other characters as they are.
QChar narrow(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0xFF01 && u <= 0xFF5E) return QChar(char16_t(u - 0xFEE0));
    if (u == 0x3000) return QLatin1Char(' ');  // the ideographic space
    return c;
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

constexpr int kLongestEntry = 24;  // long enough to be refused whole

// "“%1” is not taken" in the user's language; the box keeps `kept`.
QString refusalText(const QString& typed, const QString& kept) {
    switch (currentLanguage()) {
    case Language::Traditional:
        return QString::fromUtf8("「%1」不是有效的日期或時間，仍為 %2。").arg(typed, kept);
    case Language::Simplified:
        return QString::fromUtf8("“%1”不是有效的日期或时间，仍为 %2。").arg(typed, kept);
    case Language::English:
        break;
    }
    return QStringLiteral("\"%1\" is not a valid date or time; it stays %2.").arg(typed, kept);
}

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
    for (QChar& c : t) c = narrow(c);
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
    const QDateTime value(date, time);
    if (value < min || value > max) return {};
    return value;
}

QDate parseTypedDate(const QString& text, const QDate& min, const QDate& max) {
    return parseTypedEntry(text, QStringLiteral("yyyy/MM/dd"), QDateTime(min, QTime(0, 0)),
                           QDateTime(min, QTime(0, 0)), QDateTime(max, QTime(23, 59, 59)))
        .date();
}

TypedEntry::TypedEntry(QDateTimeEdit* box) : box_(box) {
    // A value picked or set is what the user meant: the mark goes.
    QObject::connect(box, &QDateTimeEdit::dateTimeChanged, box, [this] {
        if (!whole_) mark(QString());
    });
    // Typed text reaches the value only through a whole entry, never a
    // section at a time as it is typed.
    box->setKeyboardTracking(false);
    // An edit that came past the keys (a paste or cut from the menu, an
    // undo) makes the text an entry, read whole like a typed one.
    QObject::connect(line(), &QLineEdit::textEdited, box, [this](const QString& text) {
        if (whole_) return;
        mark(QString());
        whole_ = true;
        entry_ = text.left(kLongestEntry);
    });
}

QLineEdit* TypedEntry::line() const { return box_->findChild<QLineEdit*>(); }

QString TypedEntry::shown() const {
    // A box whose lowest value stands for "none" shows its special text there.
    if (!box_->specialValueText().isEmpty() && box_->dateTime() == box_->minimumDateTime())
        return box_->specialValueText();
    return box_->dateTime().toString(box_->displayFormat());
}

void TypedEntry::mark(const QString& refused) {
    refused_ = refused;
    if (refused.isEmpty()) {
        line()->setStyleSheet(QString());
        box_->setToolTip(QString());
        return;
    }
    line()->setStyleSheet(QStringLiteral("QLineEdit { color: #b00000; background: #ffe4e4; }"));
    box_->setToolTip(refusalText(refused, shown()));
}

void TypedEntry::startEntry(const QString& text) {
    mark(QString());
    whole_ = true;
    entry_ = text;
    showEntry();
}

void TypedEntry::showEntry() {
    // Written past the spin box: its own text handling would read each step
    // of the entry as a value and correct it.
    QLineEdit* l = line();
    const QSignalBlocker quiet(l);
    l->setText(entry_);
    l->setCursorPosition(entry_.size());
}

bool TypedEntry::settleEntry(bool restore) {
    const QString typed = entry_;
    whole_ = false;
    entry_.clear();
    if (typed.trimmed().isEmpty()) {
        // Nothing typed: the box keeps its value, or, when it has one for
        // "none" (its special text), takes that.
        mark(QString());
        if (!box_->specialValueText().isEmpty()) box_->setDateTime(box_->minimumDateTime());
        line()->setText(shown());
        return true;
    }
    const QDateTime value = parseTypedEntry(typed, box_->displayFormat(), box_->dateTime(),
                                            box_->minimumDateTime(), box_->maximumDateTime());
    if (value.isValid()) {
        mark(QString());
        box_->setDateTime(value);
        line()->setText(shown());  // also when the value was the same
        return true;
    }
    if (restore) {
        const QSignalBlocker quiet(line());
        line()->setText(shown());
    } else {
        whole_ = true;  // the text stays as typed, open for correction
        entry_ = typed;
    }
    mark(typed);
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
    entry_.clear();
    whole_ = false;
    mark(QString());
    line()->setText(shown());
}

void TypedEntry::leave() {
    if (whole_) settleEntry(true);
}

void TypedEntry::type(const QString& text) {
    if (!whole_) {
        startEntry(text.left(kLongestEntry));
        return;
    }
    entry_ = (entry_ + text).left(kLongestEntry);
    showEntry();
}

void TypedEntry::keyPress(QKeyEvent* e, const BaseKey& base) {
    if (e->matches(QKeySequence::Paste)) {
        type(QGuiApplication::clipboard()->text().simplified());
        return;
    }
    if (printable(e)) {
        type(e->text());
        return;
    }
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (whole_) {
        switch (e->key()) {
        case Qt::Key_Backspace:
            entry_.chop(1);
            showEntry();
            return;
        case Qt::Key_Delete:  // the cursor is at the entry's end
            return;
        case Qt::Key_Escape:
            cancelEntry();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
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
        startEntry(atEnd ? l->text().chopped(qMin(1, int(l->text().size()))) : QString());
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
