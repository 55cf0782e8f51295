#pragma once
// frmReader: one reader of a multi-reader controller ("Reader Setting"): its
// door position, name, release, monitoring and alarm times, trial count,
// safety-zone and monitoring switches, free access and its time zone. It
// writes the Reader row itself and sends nothing. The tree's reader
// commands (add, properties, delete) are here as well.
#include "gatemind/site/sitecontext.h"

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace gm {
class UpDown;
}

namespace gm::site {


class frmReader : public QDialog {
    Q_OBJECT
public:
    // tag: the reader number followed by "add" for a new reader of doorNo,
    // or the number of an existing reader (doorNo is then its own door).
    frmReader(const SiteContext& ctx, const QString& tag, const QString& doorNo, QWidget* parent = nullptr);

    // The call in, and "ok" once the row is stored.
    QString Tag;

    QLabel *LabDoor = nullptr, *lblName = nullptr, *lblOpenDoorSec = nullptr, *lblDoorMonitoring = nullptr,
           *lblAlarm = nullptr, *lblTrialErrorTimes = nullptr, *Label8 = nullptr;
    QComboBox *CmbDoor = nullptr, *cmbTrialErrorTimes = nullptr, *cmbTZ4 = nullptr;
    QLineEdit *txtName = nullptr, *txtSec = nullptr, *txtDoorMoritoring = nullptr, *txtAlarm = nullptr;
    UpDown *UpDown1 = nullptr, *UpDown2 = nullptr, *UpDown4 = nullptr;
    QCheckBox *chkSafety = nullptr, *chkWatch = nullptr, *chkFreeAccess = nullptr;
    // Stored with the row, not shown.
    QRadioButton *opCardonly = nullptr, *opWithPinCode = nullptr, *opRealTime = nullptr, *opBatchMode = nullptr;
    QPushButton *CmdView4 = nullptr, *cmdOK = nullptr, *cmdCancel = nullptr;

    bool isNew() const { return isNew_; }
    QString readerNo() const { return rdsNo_; }

    void SetCaptions();
    void FillTimeZones();
    // Stores the row; false (the dialog stays, with a message) when the door
    // position is missing or taken, or the statement failed.
    bool cmdOK_Click();
    void CmdView4_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void fillFields();

    SiteContext ctx_;
    QString rdsNo_, doorNo_;
    bool isNew_ = false;
};

// The tree's reader commands. Add: a new reader of the selected controller
// (at most four; a fifth closes the tree with "The Readers are full!").
// Properties: the reader clicked last. Delete: the reader clicked last,
// after a question. Each rebuilds the tree when something was stored.
struct ReaderTree {
    QDialog* window = nullptr;      // the tree: parent of the dialogs, closed when the readers are full
    QString selectedDoor;           // the controller selected in it
    std::function<void()> refill;   // the tree read afresh
};
void addReaderCommand(const ReaderTree& tree, const SiteContext& ctx);
void readerPropertiesCommand(const ReaderTree& tree, const SiteContext& ctx);
void deleteReaderCommand(const ReaderTree& tree, const SiteContext& ctx);

} // namespace gm::site
