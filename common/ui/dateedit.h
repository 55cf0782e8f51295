#pragma once
// A date box that takes a typed date as well as its calendar popup. The
// spin box underneath inserts a digit beside the text a section already
// holds, which no date accepts, so typing "seemed to do nothing". Here the
// first key typed replaces a whole section: the first one when the whole
// text is selected or the cursor stands at either end, else the selected
// section or the one under the cursor. Sections move on as they fill, a separator ('/', '-' or '.')
// typed right after a filled section is not a second step, and one typed
// early (2026/1/2) closes the section. Enter or leaving the box takes the date.
#include <QDateEdit>

namespace kva {

class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    // Shown "yyyy/MM/dd", with the popup.
    explicit DateEdit(const QDate& date, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    bool typing_ = false;    // a typed entry is under way
    bool advanced_ = false;  // the last digit filled its section
};

// A date box named `name` (its control name) on `date`.
DateEdit* dateBox(QWidget* parent, const char* name, const QDate& date);

} // namespace kva
