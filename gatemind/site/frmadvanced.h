#pragma once
// frmAdvanced: the advanced options of one controller (its Ruzividu text),
// opened by the property sheet's Advanced button. LoadValue shows a text (or,
// when the sheet has none, the stored one); OK composes the text anew into
// AdvancedText, Cancel leaves it as the sheet gave it. What the options mean
// and the rules between them live in ruzividu.h; the form shows the state
// and hands each change to those rules.
#include "gatemind/site/ruzividu.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace gm::site {

class frmAdvanced : public QDialog {
    Q_OBJECT
public:
    explicit frmAdvanced(QWidget* parent = nullptr);

    // doorNo: the controller; text: the sheet's advanced text ("" when it
    // has none: the stored one is read); fromCtr: kept for the callers;
    // model: the sheet's model.
    void LoadValue(const QString& doorNo, const QString& text, bool fromCtr, int model);
    // Called when the operator confirms the time announcement: the sheet
    // switches off its door monitoring and automatic open-door mode.
    void setOnAnnounce(std::function<void()> f) { onAnnounce_ = std::move(f); }

    // The composed text after OK; the text LoadValue was given otherwise.
    QString AdvancedText;
    const AdvancedState& state() const { return state_; }

    void cmdOK_Click();
    void cmdCancel_Click();

    QGroupBox *Frame1 = nullptr, *Frame2 = nullptr, *Frame4 = nullptr, *Frame5 = nullptr, *Frame6 = nullptr,
              *Frame7 = nullptr;
    QRadioButton *opOriginalMSG = nullptr, *opCustomMsg = nullptr, *opLockOn = nullptr, *opLockOff = nullptr,
                 *opNotClear = nullptr, *opSettingClear = nullptr;
    QRadioButton* opFloor[4] = {};
    QComboBox *Combo1 = nullptr, *Combo2 = nullptr, *CmbCardFormat = nullptr;
    QCheckBox *chkValityDate = nullptr, *chkShowEmpID = nullptr, *chkauto = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QPushButton *cmdOK = nullptr, *cmdCancel = nullptr;

private:
    void SetCaptions();
    // Puts the state into the controls (no handler runs).
    void showState();
    bool ask(int word);

    AdvancedState state_;
    int model_ = 0;
    QList<QButtonGroup*> groups_;
    std::function<void()> onAnnounce_;
};

} // namespace gm::site
