#pragma once
// The employee finder: a small child window that narrows the employee list
// while the operator types part of a card number, a staff number or a name,
// and puts the picked employee on the leave-entry or the corrected-swipe
// screen, whichever is active at the pick. The keys and the search are
// tc::finderSearchText and tc::finderSearch.
#include "common/recordset.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace tc {

class MDIMain;

class frmFinder : public QWidget {
    Q_OBJECT
public:
    explicit frmFinder(MDIMain& main, QWidget* parent = nullptr);

    // Searches `text` in the column of the option in force.
    void search(const QString& text);
    // Picks row `row` of the list (what a click or a move of the current row does).
    void pick(int row);

    QRadioButton* OptID = nullptr;
    QRadioButton* OptClerkNumber = nullptr;
    QRadioButton* optName = nullptr;
    QLabel* lblNumber = nullptr;
    QLineEdit* txtID = nullptr;
    QTableWidget* DgFinder = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind();
    void optionChosen(int word);

    MDIMain& main_;
    kva::Recordset FinderRs;
    bool binding_ = false;
};

} // namespace tc
