#pragma once
// frmElevatorName: the floor names. The grid lists floors 1..96 with their
// names; choosing a row loads it into the boxes, Edit opens the name, Save
// stores it exactly as typed on the floor loaded last, Cancel keeps the
// stored name. The floor-group editor and the release panel show the names.
#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace gm::site {

class frmElevatorName : public QDialog {
    Q_OBJECT
public:
    explicit frmElevatorName(QWidget* parent = nullptr);
    static void showModal(QWidget* parent);

    QTableWidget* dgEmp = nullptr;
    QLineEdit *txtID = nullptr, *txtName = nullptr;
    QPushButton *cmdE = nullptr, *cmdU = nullptr, *cmdC = nullptr;

    void loadRow(int row);
    void cmdE_Click();
    void cmdU_Click();
    void cmdC_Click();

private:
    void refresh();
    QString relayId_;  // the floor loaded last
};

} // namespace gm::site
