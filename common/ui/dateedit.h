#pragma once
// Date and time boxes that take a typed entry as well as their arrows and
// calendar popup.
//
// However the box was reached — Tab or Shift+Tab (Qt selects a section), a
// click anywhere in its text, focus set by the program, the whole text
// selected — the first character typed starts a new entry in place of the
// text. Backspace at the end of the text starts one from the text less its
// last character; any other Backspace or Delete starts an empty one. Text
// that comes any other way is an entry too, read by the same rules: a paste
// (Ctrl+V, the context menu's Paste or a middle click, which add the
// clipboard's text as typed keys do), an input method's composition (it
// starts an entry as a key does, and what it shows belongs to the entry
// until it commits), a cut, an undo or text the program writes into the
// box's line (the text these leave in the line is the entry). The spin
// box's own validator never corrects or drops such text; the box takes no
// drop.
//
// The entry is read as a whole when Enter is pressed or the box is left
// (the box's own menu or another window taking the focus for a while does
// not leave it): the box's own form ("2026/11/02", "07:00"), its digits
// alone ("20261102", "0700"), or its parts with other separators and
// without leading zeros ("2026-1-2", "2026.1.2", "7:5"), with any blanks
// around it; digits of other scripts (full-width, Arabic-Indic) count as
// the digits they are. Anything else — a day the month does not have, a
// month 13, a missing or extra part, an entry longer than any of these
// could be — is not taken: a box that quietly took its nearest guess let a
// typo delete another range, and one that read only the start of a long
// entry stored a leave under another day. Enter then leaves the text as
// typed, marks the box (colour and tooltip) and goes no further (the
// dialog's default button is not pressed); leaving the box brings the
// previous value back, still marked until the next entry. Only the arrows,
// Page Up/Down, the wheel, the context menu's steps and the calendar change
// the value a section at a time; each first ends an entry under way.
//
// A form reads a box through value(), never through Qt's date(), time() or
// dateTime(), which these boxes do not offer: while the box holds a refused
// entry value() is empty, after the box has said so, so a command that
// reads it cannot act on a date its user did not mean. Forms hold the boxes
// by these types (scripts/check-date-boxes.py).
#include <QClipboard>
#include <QDateEdit>
#include <QDateTime>
#include <QInputMethodEvent>
#include <QTimeEdit>
#include <QValidator>

#include <functional>
#include <optional>
#include <type_traits>

class QLineEdit;
class QMenu;

namespace kva {

// What the three boxes share: the entry under way and its refusal.
class TypedEntry {
public:
    virtual ~TypedEntry();
    // The text of an entry that was not taken, while the box is marked for
    // it; empty when the box holds what its user meant.
    QString refusedText() const { return refused_; }
    // Takes the mark away: the box stands for the value it shows.
    void clearRefusal() { mark(QString()); }
    // For a command about to act on the box: ends an entry under way (read
    // as on leaving the box) and returns true when the box holds what its
    // user meant. While it holds a refused entry, says so in a box naming
    // the entry (the focus goes to the date box), clears the mark — told
    // once, the box then stands for the value it shows — and returns false:
    // the command does nothing.
    bool settled();

protected:
    explicit TypedEntry(QDateTimeEdit* box);
    // While a whole entry is under way its text is ours: the spin box's
    // validator would otherwise correct it behind the user's back
    // ("2026/2/31" shown as 2026/02/28).
    bool entryUnderWay() const { return whole_; }
    using BaseKey = std::function<void(QKeyEvent*)>;
    // Handles a key; `base` is the box's own handling, called from here for
    // what is not an entry's.
    void keyPress(QKeyEvent* e, const BaseKey& base);
    using BaseInputMethod = std::function<void(QInputMethodEvent*)>;
    // Handles an input method's event; `base` shows a composition in the line.
    void inputMethod(QInputMethodEvent* e, const BaseInputMethod& base);
    void leave();  // a click on the box's buttons, the wheel, a step: an entry ends
    using BaseFocusOut = std::function<void(QFocusEvent*)>;
    void focusOut(QFocusEvent* e, const BaseFocusOut& base);

private:
    bool settleEntry(bool restore);
    void setEntry(const QString& text);  // the entry under way is now `text`
    void type(const QString& text);      // `text` is added to the entry, as typed
    void paste(QClipboard::Mode from = QClipboard::Clipboard);
    void takeComposition();
    void takeOverPaste(QMenu* menu);
    void cancelEntry();  // the box shows its value again, unmarked
    void showEntry();
    void write(const QString& text);
    void mark(const QString& refused, bool tooLong = false);
    QString shown() const;
    QLineEdit* line() const;

    QDateTimeEdit* box_;
    bool whole_ = false;  // a whole entry is under way, in entry_
    QString entry_;
    // The entry is longer than any date or time is written: it stays
    // refused, entry_ holds its start, and it takes nothing more.
    bool overlong_ = false;
    QString composing_;  // what an input method shows, not yet committed
    bool writing_ = false;  // the line's text is being written from here
    QString refused_;
    QObject* hook_ = nullptr;  // the box's events and signals this entry answers, while it lives
};

// What value() gives for each kind of box.
template <class Base>
struct BoxValue {
    using type = QDateTime;
};
template <>
struct BoxValue<QDateEdit> {
    using type = QDate;
};
template <>
struct BoxValue<QTimeEdit> {
    using type = QTime;
};

// A spin box of dates or times (Base) that takes typed entries.
template <class Base>
class TypedBox : public Base, public TypedEntry {
public:
    using Value = typename BoxValue<Base>::type;
    explicit TypedBox(QWidget* parent) : Base(parent), TypedEntry(this) {}
    TypedBox(const QDate& date, QWidget* parent) : Base(date, parent), TypedEntry(this) {}

    // The value a command acts on: empty while the box holds a refused
    // entry, after saying so (see settled()). A caller that gets nothing
    // does nothing.
    std::optional<Value> value() {
        if (!settled()) return std::nullopt;
        if constexpr (std::is_same_v<Value, QDate>) return Base::date();
        else if constexpr (std::is_same_v<Value, QTime>) return Base::time();
        else return Base::dateTime();
    }
    // An arrow, Page Up/Down, the wheel or the context menu's step: an
    // entry under way is read first, and the step starts from what it gave.
    void stepBy(int steps) override {
        leave();
        Base::stepBy(steps);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        keyPress(e, [this](QKeyEvent* k) { Base::keyPressEvent(k); });
    }
    bool event(QEvent* e) override {
        // The spin box hands an input method's text to its line edit here.
        if (e->type() != QEvent::InputMethod) return Base::event(e);
        inputMethod(static_cast<QInputMethodEvent*>(e), [this](QInputMethodEvent* im) { Base::event(im); });
        return true;
    }
    void focusOutEvent(QFocusEvent* e) override {
        focusOut(e, [this](QFocusEvent* f) { Base::focusOutEvent(f); });
    }
    void mousePressEvent(QMouseEvent* e) override {
        leave();
        Base::mousePressEvent(e);
    }
#if QT_CONFIG(wheelevent)
    void wheelEvent(QWheelEvent* e) override {
        leave();
        Base::wheelEvent(e);
    }
#endif
    QValidator::State validate(QString& text, int& pos) const override {
        // The spin box judges only the text it writes for a value. Anything
        // else in the line is an entry, read whole when it ends: the spin
        // box would correct it ("2026/2/31" to 2026/02/28) or drop it.
        if (entryUnderWay()) return QValidator::Intermediate;
        QString judged = text;
        int at = pos;
        const QValidator::State state = Base::validate(judged, at);
        return state == QValidator::Acceptable && judged == text ? state : QValidator::Intermediate;
    }
    void fixup(QString&) const override {}
    QDateTime dateTimeFromText(const QString& text) const override {
        // Whatever the spin box does with the line's text (it reads it on
        // losing the focus), an entry reaches the value only whole.
        return entryUnderWay() ? Base::dateTime() : Base::dateTimeFromText(text);
    }

private:
    // What the box shows is not always what its user meant: read value().
    using Base::date;
    using Base::dateTime;
    using Base::time;
};

class DateEdit : public TypedBox<QDateEdit> {
    Q_OBJECT
public:
    // Shown "yyyy/MM/dd", with the popup.
    explicit DateEdit(const QDate& date, QWidget* parent = nullptr);
    explicit DateEdit(QWidget* parent = nullptr) : DateEdit(QDate::currentDate(), parent) {}
};

class TimeEdit : public TypedBox<QTimeEdit> {
    Q_OBJECT
public:
    explicit TimeEdit(QWidget* parent = nullptr) : TypedBox(parent) {}
};

class DateTimeEdit : public TypedBox<QDateTimeEdit> {
    Q_OBJECT
public:
    explicit DateTimeEdit(QWidget* parent = nullptr) : TypedBox(parent) {}
};

// The value written in `text` for a box shown in `format` (letters y, M, d,
// H, m, s): one whole valid date and time in one of the forms above, within
// [min, max]; parts the format lacks come from `base`, and the value is in
// `base`'s time spec (the box's own: UTC for a date or a time box, local
// time for a box of both), its fields as written. Invalid when not.
QDateTime parseTypedEntry(const QString& text, const QString& format, const QDateTime& base,
                          const QDateTime& min, const QDateTime& max);
// The same for a date box ("yyyy/MM/dd").
QDate parseTypedDate(const QString& text, const QDate& min = QDate(1752, 9, 14),
                     const QDate& max = QDate(9999, 12, 31));

// For a form's command that checks all its date and time boxes before it
// asks or acts: settled() on each box under `form` in turn; true at the
// first that holds a refused entry (it has said so; the command then does
// nothing), false when every box holds what its user meant.
bool refuseUnsettledDates(QWidget* form);

// A date box named `name` (its control name) on `date`.
DateEdit* dateBox(QWidget* parent, const char* name, const QDate& date);

} // namespace kva
