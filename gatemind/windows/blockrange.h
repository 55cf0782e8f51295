#pragma once
// The range of "Add Card No. in block mode" where a window offers the
// command for the picked controllers: the first and the last card number,
// each one a person could be given (cardnumber.h), of as many digits as each
// other, the first not after the last and at most 32000 apart. Whether the
// range suits each controller's card width is checked when the job starts.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace gm {

// Why the range cannot go out, in the operator's words; "" when it can.
QString blockRangeRefusal(const QString& start, const QString& end);

class frmBlockRange : public QDialog {
    Q_OBJECT
public:
    explicit frmBlockRange(QWidget* parent = nullptr);

    QLabel* lblStart = nullptr;
    QLineEdit* txtStart = nullptr;
    QLabel* lblEnd = nullptr;
    QLineEdit* txtEnd = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // A refused range is said and the dialog stays open on the box at
    // fault; an accepted one becomes the range of the blocked-card words.
    bool cmdOK_Click();
};

// Asks for the range, offering the one typed last; true on OK (the range
// is then the one the blocked-card words send).
bool askBlockCardRange(QWidget* parent);

} // namespace gm
