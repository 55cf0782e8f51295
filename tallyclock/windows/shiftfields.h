#pragma once
// The shift tab both shift forms show: the fourteen fields of one shift (the
// current row of the shell's ClassDataRs) over the shift list DgCs. Enter in
// an empty field writes its default and moves on; entering a field selects
// its text. While the fields are open the list is locked, so what was typed
// is never dropped by a click on another shift.
#include "tallyclock/shell/shiftdata.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace tc {

struct Shell;

class ShiftFieldsTab : public QWidget {
    Q_OBJECT
public:
    // word: the lookup of the form's texts (GetWord, or builtInWord for the
    // form that reads only the built-in words).
    ShiftFieldsTab(Shell& shell, WordFn word, QWidget* parent = nullptr);

    QComboBox* cboCsNum = nullptr;
    QLineEdit *txtCsName = nullptr, *txtCsTs = nullptr, *txtCsTe = nullptr, *txtCsWh = nullptr, *txtCsLm = nullptr,
              *txtCsEm = nullptr, *txtCsAs = nullptr, *txtCsAe = nullptr, *txtCsBs = nullptr, *txtCsBe = nullptr,
              *txtCsCs = nullptr, *txtCsCe = nullptr;
    QCheckBox* chkCs2d = nullptr;
    QTableWidget* DgCs = nullptr;
    // The twelve text fields in tab order.
    QList<QLineEdit*> textFields() const;

    void LoadData();
    void SetToEnabled();
    void SetToDisabled();
    void SetToEmpty();
    // Checks and writes the fields into the shown shift; false (message
    // shown, fields as typed) when a check or the write failed.
    bool SaveData();
    bool editing() const;
    // Refills the shift list from ClassGridRs.
    void fillList();
    // The codes a calendar day can take: every shift, then the holiday and
    // rest-day words (the holiday first when `holidayFirst`); "A" shown.
    void fillDayCodes(QComboBox* box, bool holidayFirst) const;
    ShiftFields fields() const;

    // Enter in `box`: its default when empty, then the focus moves on.
    void SendTab(QLineEdit* box);

Q_SIGNALS:
    void editingChanged(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void DgCs_Click();
    Shell& shell_;
    WordFn word_;
};

} // namespace tc
