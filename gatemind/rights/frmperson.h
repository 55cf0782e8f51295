#pragma once
// frmPerson: personal door modes (table Person): a card's open-door mode at
// one controller, from the list cmbMode (0 "19", 1 "39", 2 "59", 3 "79").
// Add sets the mode of the chosen card at the chosen controller (one entry
// per card and controller); Delete removes the entries chosen in the list.
// OK stores the list in one transaction.
#include "gatemind/rights/rightsrules.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace gm::rights {

class frmPerson : public QDialog {
    Q_OBJECT
public:
    explicit frmPerson(QWidget* parent = nullptr);
    static void showModal(QWidget* parent);

    QLabel *lblEmployee = nullptr, *lblDoor = nullptr, *lblMode = nullptr;
    QComboBox* cboEmployee = nullptr;  // item data: the card
    QComboBox* cboDoor = nullptr;      // item data: the door number
    QComboBox* cmbMode = nullptr;
    QTreeWidget* lsvPerson = nullptr;  // one row per entry
    QPushButton *cmdAdd = nullptr, *cmdDelete = nullptr, *cmdOK = nullptr, *cmdCancel = nullptr;

    const QList<PersonMode>& modes() const { return modes_; }
    // False (and a message) when a card or controller is missing.
    bool cmdAdd_Click();
    void cmdDelete_Click();
    bool cmdOK_Click();

private:
    void fillChoices();
    void fillList();
    void rowChosen();
    QString chosenCard() const;

    QList<PersonMode> modes_;
    QHash<QString, QString> names_;  // card -> name
    QHash<QString, QString> doors_;  // door number -> description
};

} // namespace gm::rights
