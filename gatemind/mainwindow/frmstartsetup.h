#pragma once
// "Initial Setting": the console's main operating settings (serial line
// kind, menu edition, where card numbers are compared, the in/out rule,
// continuous polling, the automatic clock adjustment), plus settings carried
// by hidden controls so their values survive an OK.
//
// OK stores a setting only when its control loaded the setting's value as
// it is, or when the operator changed the control: a value the dialog cannot
// show (an unknown line kind, a bad time text) is kept, not replaced by
// whatever the control happens to show. The site's default reader type is
// kept apart from the type of the door a job last worked on (jobs carry that
// one themselves), so OK never stores a door's type as the site's.
#include "common/ui/dateedit.h"

#include <QDialog>
#include <QTime>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace gm {

class ConsoleSettings;

class frmStartSetup : public QDialog {
    Q_OBJECT
public:
    explicit frmStartSetup(QWidget* parent = nullptr, ConsoleSettings* settings = nullptr);

    struct Result {
        bool accepted = false;  // OK stored the settings
        // AutoRev is on after OK: the caller clears StopRev and starts the
        // polling loop at once; otherwise it returns the toolbar to idle.
        bool startPolling = false;
    };
    // The menu command (mnuStartSetup): shows the dialog modally. After an
    // accepted OK the caller passes ComInterface and AutoRev to the link,
    // refreshes the reader-dependent menus and starts polling or idles.
    static Result showModal(QWidget* parent = nullptr, ConsoleSettings* settings = nullptr);

    // Visible settings.
    QGroupBox* Frame4 = nullptr;
    QComboBox* cboComInterface = nullptr;
    QGroupBox* Frame7 = nullptr;
    QComboBox* cboUseType = nullptr;
    QGroupBox* Frame2 = nullptr;
    QComboBox* cboConnectMode = nullptr;
    QGroupBox* Frame9 = nullptr;
    QComboBox* Combo1 = nullptr;
    QCheckBox* chkauto = nullptr;
    QCheckBox* chkAutoAdjustTime = nullptr;
    // Carried settings (never shown).
    QGroupBox* Frame3 = nullptr;
    QComboBox* cboRecType = nullptr;
    QCheckBox* chkRecall = nullptr;
    QCheckBox* chkAutoUpload = nullptr;
    QCheckBox* ChkAutoSwitch = nullptr;
    QLabel* Label1 = nullptr;
    kva::TimeEdit* DTPicker1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cmbR520duty = nullptr;
    // Shown at load, never stored (never shown either).
    QGroupBox* Frame5 = nullptr;
    QComboBox* cboReaderType = nullptr;
    QGroupBox* Frame1 = nullptr;
    QComboBox* cboReaderID = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void LoadCaptions();
    // The reader-type rule (the list is hidden, so only code selects in it).
    void cboReaderType_Click();
    // Sets and stores the settings and closes.
    void cmdOK_Click();
    void cmdCancel_Click();
    const Result& result() const { return result_; }

private:
    // What each control showed after the load, and whether that was the
    // setting's own value.
    struct Loaded {
        int comInterface = -1, useType = -1, connectMode = -1, inout = -1, recType = -1, r520 = -1;
        bool autoRev = false, autoAdjust = false, recall = false, upload = false, autoSwitch = false;
        QTime uploadTime;
        bool comInterfaceOk = false, useTypeOk = false, inoutOk = false, r520Ok = false, autoAdjustOk = false,
             uploadTimeOk = false;
    };
    void Form_Load();
    ConsoleSettings& s_;
    Loaded loaded_;
    Result result_;
};

} // namespace gm
