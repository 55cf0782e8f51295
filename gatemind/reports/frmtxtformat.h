#pragma once
// frmTxtFormat: the layout of the custom record line. The operator ticks the
// fields, gives each its column, and chooses the separator, the card width
// and the date and time formats; the preview follows every edit. OK checks
// the card width and every ticked column before it stores anything; Cancel
// changes nothing.
#include "gatemind/records/txtlayout.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace gm {
class ConsoleSettings;
}

namespace gm::reports {

class frmTxtFormat : public QDialog {
    Q_OBJECT
public:
    explicit frmTxtFormat(ConsoleSettings& settings, QWidget* parent = nullptr);
    static void showModal(ConsoleSettings& settings, QWidget* parent);

    QGroupBox* Frame1 = nullptr;
    std::array<QCheckBox*, kTxtFieldCount> boxes{};  // chkStart .. ChkDoorName in field order
    QComboBox* Combo1 = nullptr;
    QComboBox* cboSeparate = nullptr;
    QComboBox* CmbDate = nullptr;
    QComboBox* CmbTime = nullptr;
    QLabel* lblDate = nullptr;
    QLabel* lblTime = nullptr;
    QTreeWidget* lsvSerial = nullptr;
    QLineEdit* txtPosition = nullptr;
    QPlainTextEdit* txtShow = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The layout as edited so far.
    const TxtLayoutForm& working() const { return work_; }
    void RebuildFieldList();
    void BuildPreview();
    // Enter in the position box: the remembered row's field takes the column.
    void ApplyPosition();
    void cmdOK_Click();

private:
    void selectRow();
    ConsoleSettings& settings_;
    TxtLayoutForm work_;
    int row_ = -1;  // the field of the row last clicked (-1: none)
};

} // namespace gm::reports
