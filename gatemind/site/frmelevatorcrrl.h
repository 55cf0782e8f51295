#pragma once
// frmElevatorCrrl: the floor release panel. The operator chooses an
// elevator controller and presses a floor; the panel sends that one floor to
// the chosen controller over its own link and shows the outcome, which is
// also a row of the command window's log. The floor
// buttons stay disabled while no controller is chosen and while a release
// is on its way (the link carries one exchange at a time).
#include <QDialog>
#include <QList>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace gm {
class Link;
class ConsoleSettings;
struct LogRow;
}

namespace gm::site {

class frmElevatorCrrl : public QDialog {
    Q_OBJECT
public:
    frmElevatorCrrl(Link* link, ConsoleSettings* settings, QWidget* parent = nullptr);
    static void showModal(Link* link, ConsoleSettings* settings, QWidget* parent);

    QComboBox* Combo1 = nullptr;  // each item's data: its DoorNo
    QLabel* Label1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QList<QPushButton*> CmdFloor;  // floors 1..96 at 0..95; 65..96 never shown
    QLabel* lblResult = nullptr;   // the outcome of the last release

    void CmdFloor_Click(int floor);
    bool sending() const { return sending_; }

private:
    void applyEnabling();
    void releaseEnded(const QList<LogRow>& rows);

    Link* link_ = nullptr;
    ConsoleSettings* settings_ = nullptr;
    bool sending_ = false;
};

} // namespace gm::site
