#pragma once
// frmCtrProperty: the property sheet of one controller (its Door row), opened
// by the controller tree to add a controller ("add," + the new number) or to
// edit one ("pro," + its number, then LoadValue). Three tabs: general,
// parameters, time zones. Which controls a model offers comes from
// sheetLayout (siterules.h); what the sheet loads and stores from loadRow
// and composeRow (doorrecord.h): the form only moves values in and out.
#include "gatemind/link/doorlines.h"
#include "gatemind/site/doorrecord.h"
#include "gatemind/site/sitecontext.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace gm::site {

class frmCtrProperty : public QDialog {
    Q_OBJECT
public:
    frmCtrProperty(const SiteContext& ctx, const QString& tag, QWidget* parent = nullptr);

    // Fills the sheet from the door's row and applies its model's layout.
    void LoadValue(const QString& doorNo);
    // The model layout (also run by the model list's click).
    void ChangeReaderType(int model);
    // Refills the four time-zone lists; the typed texts stay.
    void LoadTz();
    // The edition switch (CpuType): -1 enables the monitoring time, the
    // personal and the automatic mode and disables the time announcement;
    // any other value the reverse. The main window applies it on activation
    // to a sheet that is open.
    void applyEdition(int cpuType);
    static void applyEditionToOpenSheets(int cpuType);

    // What the controls hold now, and putting values into them.
    SheetValues values() const;
    void setValues(const SheetValues& v);

    bool adding() const { return action_ == QLatin1String("add"); }
    QString doorNo() const { return doorNo_; }

    // --- handlers ---
    // Stores the row; false when it stopped or failed (OK is usable again).
    bool cmdOK_Click();
    void cmdCancel_Click();
    void cboReaderType_Click();
    void CmdVersion_Click();
    // The advanced options: their dialog on this controller's text.
    void cmdAdvanced_Click();
    // Opens the door PINs of this sheet's controller (a stored one only).
    void cmdSettingDoorPin_Click();
    // The time-zone view buttons: 0 access (cmdView), 1 card mode (CmdView2),
    // 2 free access (CmdView4); the alarm button (CmdView3).
    void viewTimeZone(int mode);
    void CmdView3_Click();
    void CmbIPPhone_Click();
    // What lblSharedAddress says for the values the sheet holds now, against
    // the other controllers in `site`; "" when none shares the address.
    QString sharedAddressText(const QList<LineDoor>& site) const;
    // Refreshes lblSharedAddress (the address, channel, IP and hub boxes
    // call it as they change).
    void ShowSharedAddress();

    QTabWidget* SSTab1 = nullptr;
    // tab 0
    QGroupBox *Frame8 = nullptr, *Frame1 = nullptr, *Frame5 = nullptr;
    QCheckBox* chkReceiver = nullptr;
    QComboBox *cboReaderID = nullptr, *cboReaderType = nullptr, *Combo1 = nullptr, *Combo2 = nullptr,
              *CmbIPPhone = nullptr;
    QLabel *Label5 = nullptr, *Label6 = nullptr, *lblChannel = nullptr, *lblAddress = nullptr, *lblDesc = nullptr,
           *lblTimeOut = nullptr, *lblTimeoutRev = nullptr, *lbltimeoutsec0 = nullptr, *lbltimeoutsec1 = nullptr,
           *lblipphone = nullptr, *lblarea = nullptr;
    // Where the address field would be while it is not offered: how to get it.
    QLabel* lblAddressHint = nullptr;
    // Under the address: the other controllers on this one's line that have
    // its address too (shown only then).
    QLabel* lblSharedAddress = nullptr;
    QPushButton* CmdVersion = nullptr;
    QLineEdit *txtDsc = nullptr, *txtTimeOut = nullptr, *txtRevTimeOut = nullptr;
    QRadioButton *opTimeAtt = nullptr, *opAccess = nullptr, *opElevator = nullptr;
    QCheckBox* chkRS422 = nullptr;
    // tab 1
    QGroupBox *Frame2 = nullptr, *Frame6 = nullptr, *Frame4 = nullptr;
    QRadioButton *opoffline = nullptr, *opOnLine = nullptr;
    QRadioButton* OpCard[3] = {};
    QComboBox *Combo3 = nullptr, *chkrepeat = nullptr;
    QPushButton *cmdSettingDoorPin = nullptr, *cmdAdvanced = nullptr;
    QCheckBox *chkWatch = nullptr, *chkID = nullptr, *chkTG = nullptr, *chkantipass = nullptr, *chkperson = nullptr,
              *chkShowName = nullptr, *chkErrCode = nullptr, *chkSavePushButton = nullptr, *chkSafety = nullptr,
              *chkautomode = nullptr, *chkautoanstime = nullptr, *chk8700 = nullptr;
    QLabel *Label3 = nullptr, *Label2 = nullptr, *lblSec = nullptr, *lblTrialError = nullptr;
    QLineEdit *txtwatchsec = nullptr, *txtSec = nullptr, *txtTrialError = nullptr;
    // tab 2
    QGroupBox *Frame3 = nullptr, *Frame7 = nullptr, *Frame9 = nullptr, *Frame10 = nullptr;
    QComboBox *CmbTZ = nullptr, *cmbTZ2 = nullptr, *cmbTZ3 = nullptr, *cmbTZ4 = nullptr;
    QLabel *Label1 = nullptr, *Label4 = nullptr, *Label7 = nullptr, *Label8 = nullptr;
    QPushButton *cmdView = nullptr, *CmdView2 = nullptr, *CmdView3 = nullptr, *CmdView4 = nullptr;

    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildTab0(QWidget* tab);
    void buildTab1(QWidget* tab);
    void buildTab2(QWidget* tab);
    void SetCaptions();
    void FillIPPhoneList();
    void Form_Load();
    void Form_Activate();
    void placeChannel(bool shown);
    // After a dialog opened from the sheet has closed.
    void reactivate();

    SiteContext ctx_;
    QString action_;
    QString doorNo_;
    QVariant ruzividu_;  // the advanced-options text of this controller
    QList<LineDoor> lineDoors_;  // the site's controllers, read when the sheet opens
    bool activated_ = false;
};

} // namespace gm::site
