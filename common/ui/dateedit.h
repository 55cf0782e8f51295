#pragma once
// Date and time boxes that take a typed entry as well as their arrows and
// calendar popup.
//
// Typing starts one of two ways. With the whole text selected or the cursor
// at either end, the keys typed make a new entry, read as a whole when Enter
// is pressed or the box is left: the box's own form ("2026/11/02",
// "07:00"), its digits alone ("20261102", "0700"), or its parts with other
// separators and without leading zeros ("2026-1-2", "2026.1.2", "7:5").
// Anything else — a day the month does not have, a month 13, a missing or
// extra part — is not taken: a box that quietly took its nearest guess let a
// typo delete another range. Enter then leaves the text as typed, marks the
// box (colour and tooltip) and goes no further (the dialog's default button
// is not pressed); leaving the box brings the previous value back, still
// marked until the next entry, and `refuseUnsettledDates` lets a form's
// command say so instead of acting. With the cursor inside the text, the key
// replaces the section under it and moves on as it fills (the spin box
// underneath would otherwise insert a digit beside a full section, which no
// date or time accepts).
#include <QDateEdit>
#include <QDateTime>
#include <QTimeEdit>

#include <functional>

class QLineEdit;

namespace kva {

// What the three boxes share: the entry under way and its refusal.
class TypedEntry {
public:
    virtual ~TypedEntry() = default;
    // The text of an entry that was not taken, while the box is marked for
    // it; empty when the box holds what its user meant.
    QString refusedText() const { return refused_; }
    // Takes the mark away: the box stands for the value it shows.
    void clearRefusal() { mark(QString()); }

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
    void focusIn();
    void leave();  // focus out or a click: a whole entry ends

private:
    bool settleEntry(bool restore);
    void showEntry();
    void mark(const QString& refused);
    QString shown() const;
    QLineEdit* line() const;

    QDateTimeEdit* box_;
    bool typing_ = false;    // a section entry is under way
    bool advanced_ = false;  // the last digit filled its section
    bool whole_ = false;     // a whole entry is under way, in entry_
    QString entry_;
    QString refused_;
};

// A spin box of dates or times (Base) that takes typed entries.
template <class Base>
class TypedBox : public Base, public TypedEntry {
public:
    explicit TypedBox(QWidget* parent) : Base(parent), TypedEntry(this) {}
    TypedBox(const QDate& date, QWidget* parent) : Base(date, parent), TypedEntry(this) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        keyPress(e, [this](QKeyEvent* k) { Base::keyPressEvent(k); });
    }
    void focusInEvent(QFocusEvent* e) override {
        focusIn();
        Base::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        leave();
        Base::focusOutEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        leave();
        Base::mousePressEvent(e);
    }
    QValidator::State validate(QString& text, int& pos) const override {
        return entryUnderWay() ? QValidator::Intermediate : Base::validate(text, pos);
    }
    void fixup(QString& text) const override {
        if (!entryUnderWay()) Base::fixup(text);
    }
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
// [min, max]; parts the format lacks come from `base`. Invalid when not.
QDateTime parseTypedEntry(const QString& text, const QString& format, const QDateTime& base,
                          const QDateTime& min, const QDateTime& max);
// The same for a date box ("yyyy/MM/dd").
QDate parseTypedDate(const QString& text, const QDate& min = QDate(1752, 9, 14),
                     const QDate& max = QDate(9999, 12, 31));

// For a form's command that acts on its date and time boxes: when one of
// them under `form` holds a refused entry, says so in a box naming it,
// clears the mark (the box shows the value it keeps) and returns true — the
// command then does nothing. False when every box holds what its user meant.
bool refuseUnsettledDates(QWidget* form);

// A date box named `name` (its control name) on `date`.
DateEdit* dateBox(QWidget* parent, const char* name, const QDate& date);

} // namespace kva
