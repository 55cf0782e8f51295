#pragma once
// frmDoorPin: the eight door PINs of one controller (table DoorKey). Save +
// Upload checks and stores them and has the command window send them to that
// controller; Clear all has it make the controller forget them (the stored
// ones stay). The property sheet opens it for its own controller.
#include "gatemind/site/sitecontext.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace gm::site {

class frmDoorPin : public QDialog {
    Q_OBJECT
public:
    frmDoorPin(const SiteContext& ctx, const QString& doorNo, QWidget* parent = nullptr);

    // The door it works on.
    QString Tag;

    QLabel* lblpin[8] = {};
    QLineEdit* txtKey[8] = {};
    QPushButton *cmdClear = nullptr, *cmdPinUpload = nullptr, *cmdCancel = nullptr;

    // Fills the eight boxes from the door's row (nothing when Tag is empty).
    void LoadValue(const QString& doorNo);
    void SetCaptions();
    // False with a message and the focus on the first bad box.
    bool CheckPins();
    void cmdPinUpload_Click();
    void cmdClear_Click();

private:
    // Hides the dialog, runs the word in the command window for the door,
    // and closes the dialog once the command window has closed.
    void handOver(const QString& word);

    SiteContext ctx_;
};

} // namespace gm::site
