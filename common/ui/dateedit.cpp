#include "common/ui/dateedit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace kva {

DateEdit::DateEdit(const QDate& date, QWidget* parent) : QDateEdit(date, parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
}

DateEdit* dateBox(QWidget* parent, const char* name, const QDate& date) {
    auto* d = new DateEdit(date, parent);
    d->setObjectName(QLatin1String(name));
    return d;
}

void DateEdit::focusInEvent(QFocusEvent* e) {
    typing_ = false;
    advanced_ = false;
    QDateEdit::focusInEvent(e);
}

void DateEdit::mousePressEvent(QMouseEvent* e) {
    typing_ = false;
    advanced_ = false;
    QDateEdit::mousePressEvent(e);
}

void DateEdit::keyPressEvent(QKeyEvent* e) {
    const QString typed = e->text();
    const bool digit = typed.size() == 1 && typed.front().isDigit();
    const bool separator = typed.size() == 1 && QStringLiteral("/-.").contains(typed.front());
    if (!digit && !separator) {
        typing_ = false;
        advanced_ = false;
        QDateEdit::keyPressEvent(e);
        return;
    }
    if (separator && advanced_) {  // the section already moved on
        advanced_ = false;
        return;
    }
    if (!typing_) {
        typing_ = true;
        const QLineEdit* line = lineEdit();
        const int at = line->cursorPosition();
        // A selected section (a double click) is the one meant.
        const bool whole = line->hasSelectedText() ? line->selectedText() == line->text()
                                                   : at == 0 || at >= line->text().size();
        setSelectedSection(whole ? sectionAt(0) : currentSection());
    }
    if (separator) {
        // The format's own separator closes the section, whichever was typed.
        QChar own = QLatin1Char('/');
        for (const QChar c : displayFormat())
            if (!c.isLetter()) {
                own = c;
                break;
            }
        QKeyEvent step(QEvent::KeyPress, 0, e->modifiers(), QString(own));
        QDateEdit::keyPressEvent(&step);
        advanced_ = false;
        return;
    }
    const int before = currentSectionIndex();
    QDateEdit::keyPressEvent(e);
    advanced_ = currentSectionIndex() != before;
}

} // namespace kva
