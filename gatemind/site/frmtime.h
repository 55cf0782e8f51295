#pragma once
// frmTime: the clock dialog. The operator chooses the time the clock command
// sets (the computer's clock at each controller's moment of sending, or a
// date and time of the operator's own, the same for every controller of the
// job) and whether the clock frames carry seconds. OK leaves the time for
// the command window (ViewJobs::setTimeToSet) and stores the seconds choice
// (CheckTime) through the settings owner; then "Time" goes to the command
// window for the selected controller and any other word to the controller
// picker. Cancel changes nothing.
#include "common/ui/dateedit.h"
#include "gatemind/site/sitecontext.h"

#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;
class QTimer;

namespace gm::site {

class frmTime : public QDialog {
    Q_OBJECT
public:
    frmTime(const SiteContext& ctx, QWidget* parent = nullptr);

    // Opens the dialog for a word ("Time" with the selected door, "TimeAll")
    // and, after OK, hands the word on; returns when every window it opened
    // has closed.
    static void showModal(const SiteContext& ctx, const QString& word, const QString& doorNo, QWidget* parent);

    QString Tag;

    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr;
    QRadioButton *OpComputer = nullptr, *OpCustom = nullptr, *OpWithoutSec = nullptr, *OpWithSec = nullptr;
    kva::DateTimeEdit* DTPicker1 = nullptr;
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;
    QTimer* Timer1 = nullptr;

    void Timer1_Timer();
    void OpComputer_Click();
    void OpCustom_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    void SetCaptions();

    SiteContext ctx_;
};

} // namespace gm::site
