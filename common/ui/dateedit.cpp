#include "common/ui/dateedit.h"

#include "common/wordtable.h"
#include "platform/msgbox.h"

#include <QFocusEvent>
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
    const QString t = text.trimmed();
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
        const int v = p.toInt();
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
}

QLineEdit* TypedEntry::line() const { return box_->findChild<QLineEdit*>(); }

QString TypedEntry::shown() const { return box_->dateTime().toString(box_->displayFormat()); }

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

void TypedEntry::focusIn() {
    typing_ = false;
    advanced_ = false;
}

void TypedEntry::leave() {
    if (whole_) settleEntry(true);
    typing_ = false;
    advanced_ = false;
}

void TypedEntry::keyPress(QKeyEvent* e, const BaseKey& base) {
    const QString typed = e->text();
    const bool digit = typed.size() == 1 && typed.front().isDigit();
    const bool separator = typed.size() == 1 && isSeparator(typed.front());
    if (whole_) {
        if (digit || separator) {
            if (entry_.size() < 24) entry_ += typed;  // long enough to be refused whole
            showEntry();
            return;
        }
        switch (e->key()) {
        case Qt::Key_Backspace:
            entry_.chop(1);
            showEntry();
            return;
        case Qt::Key_Escape:
            entry_.clear();
            whole_ = false;
            mark(QString());
            line()->setText(shown());
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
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
    }
    if (!digit && !separator) {
        typing_ = false;
        advanced_ = false;
        base(e);
        return;
    }
    if (separator && advanced_) {  // the section already moved on
        advanced_ = false;
        return;
    }
    if (!typing_) {
        const QLineEdit* l = line();
        const int at = l->cursorPosition();
        const bool whole = l->hasSelectedText() ? l->selectedText() == l->text() : at == 0 || at >= l->text().size();
        if (whole) {
            mark(QString());
            whole_ = true;
            entry_ = typed;
            showEntry();
            return;
        }
        typing_ = true;
        box_->setSelectedSection(box_->currentSection());
    }
    if (separator) {
        // The separator after the section in the box's own form closes it,
        // whichever was typed.
        const QString format = box_->displayFormat();
        QChar own = QLatin1Char('/');
        const int index = box_->currentSectionIndex();
        int seen = -1;
        for (int i = 0; i < format.size(); ++i) {
            if (QStringLiteral("yMdHms").contains(format[i])) {
                if (i == 0 || format[i - 1] != format[i]) ++seen;
            } else if (seen == index) {
                own = format[i];
                break;
            }
        }
        QKeyEvent step(QEvent::KeyPress, 0, e->modifiers(), QString(own));
        base(&step);
        advanced_ = false;
        return;
    }
    const int before = box_->currentSectionIndex();
    base(e);
    advanced_ = box_->currentSectionIndex() != before;
}

bool refuseUnsettledDates(QWidget* form) {
    if (!form) return false;
    for (QDateTimeEdit* box : form->findChildren<QDateTimeEdit*>()) {
        auto* entry = dynamic_cast<TypedEntry*>(box);
        if (!entry || entry->refusedText().isEmpty()) continue;
        const QString text = box->toolTip();
        box->setFocus();
        MsgBox(text, vbExclamation, QString(), form);
        // Told once: the box now stands for the value it shows.
        entry->clearRefusal();
        return true;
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
