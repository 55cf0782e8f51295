#pragma once
// The rest-day dialog: asks before a fill and runs it on the calendar it is
// given. Modes: 1 every Saturday and Sunday, 2 alternate Saturdays (the
// others take the chosen code), 3 the holidays of table Holiday in `year`.
// Yes runs the fill (in one transaction) and closes; a failure shows the
// error box and leaves the dialog open, so Yes may be tried again; No closes
// and writes nothing.
#include "tallyclock/shell/shiftdata.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

namespace tc {

class Dialog : public QDialog {
    Q_OBJECT
public:
    Dialog(int mode, QString calendar, QString code, int year, WordFn word, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QPushButton* cmdYes = nullptr;
    QPushButton* cmdNo = nullptr;

    void cmdYes_Click();
    // What the last Yes did.
    const FillOutcome& outcome() const { return outcome_; }

private:
    int mode_;
    QString calendar_, code_;
    int year_;
    WordFn word_;
    FillOutcome outcome_;
};

// Shows the dialog modally; true when Yes filled the calendar.
bool runRestDayFill(int mode, const QString& calendar, const QString& code, int year, WordFn word, QWidget* parent);
// The same from a form's two rest-day options: when the fill ran, neither
// option stays chosen, so either can be chosen again.
void runRestDayFill(int mode, const QString& calendar, const QString& code, int year, WordFn word, QWidget* parent,
                    QRadioButton* optionA, QRadioButton* optionB);

} // namespace tc
