#pragma once
// frmElevatorUpload: the floor-group chooser. It lists every floor group
// with a tick box; Upload hands the ticked ones, in list order, to the
// command window's "UploadElevator" through the controller picker, which
// offers only elevator controllers. The ticks last while the window is open.
#include <QDialog>

class QCheckBox;
class QPushButton;
class QTreeWidget;

namespace gm::site {

class frmElevatorUpload : public QDialog {
    Q_OBJECT
public:
    explicit frmElevatorUpload(QWidget* parent = nullptr);
    static void showModal(QWidget* parent);

    QTreeWidget* lvwGroup = nullptr;
    QCheckBox* chkSelectAll = nullptr;
    QPushButton* cmdUpload = nullptr;

    // The ticked groups' IDs, first to last.
    QStringList tickedGroups() const;
    void chkSelectAll_Click();
    void cmdUpload_Click();
};

} // namespace gm::site
