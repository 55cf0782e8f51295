#pragma once
// frmInquireReader: who may pass at a door, from the rights tables — the
// cards of the groups whose right at a (non-elevator) door is set, at any
// time or in one of its eight time zones (first tab); or the doors at which
// one person's card may pass at any time (second tab). The result window
// shows either list; the dialog stays open for a further question.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace gm::reports {

class frmInquireReader : public QDialog {
    Q_OBJECT
public:
    explicit frmInquireReader(QWidget* parent = nullptr);
    static void showModal(QWidget* parent);

    QTabWidget* sstab1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cboReader = nullptr;    // item data: the door number
    QLabel* Label2 = nullptr;
    QComboBox* cboTimeZone = nullptr;  // "", then Time1 .. Time8
    QRadioButton* OP[3] = {};          // name, card number, employee number ("OP0".."OP2")
    QComboBox* cmbperson = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void Loadres();
    // Fills the person list by name (0), card number (1) or employee number
    // (2); the column is kept for the second tab's question.
    void LoadPerson(int index);
    // Asks the question of the tab shown; false when there is no door to ask about.
    bool cmdOK_Click();

private:
    int personColumn_ = 0;
};

} // namespace gm::reports
