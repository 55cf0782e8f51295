#pragma once
// frmSaveAs and frmSaveTA: where the record writer appends every stored
// swipe, and whether it also keeps per-day files and writes the custom
// line. frmSaveAs edits the access-record file ("save") or, in its other
// mode ("picture"), the main window's background picture; frmSaveTA the
// attendance-record file. OK stores through the settings owner, so the
// writer follows from the next record on; Cancel stores nothing.
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace gm {
class ConsoleSettings;
}

namespace gm::reports {

class frmSaveAs : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Save, Picture, SaveTA };
    // tag: "save" edits the access-record file, anything else the picture.
    frmSaveAs(ConsoleSettings& settings, const QString& tag, QWidget* parent = nullptr);

    QLabel* lblway = nullptr;
    QLabel* lblFileName = nullptr;
    QPushButton* cmdBrower = nullptr;
    QCheckBox* ChkUseFormat = nullptr;
    QCheckBox* chkDateFile = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The file dialog (title, filter): the chosen path, "" when cancelled.
    std::function<QString(const QString& title, const QString& filter)> chooseFile;
    // Shows a stored background picture in the main window.
    std::function<void(const QString& path)> showPicture;

    Mode mode() const { return mode_; }
    void cmdBrower_Click();
    void cmdOK_Click();

protected:
    frmSaveAs(ConsoleSettings& settings, Mode mode, QWidget* parent);

private:
    void build();
    ConsoleSettings& settings_;
    Mode mode_;
};

class frmSaveTA : public frmSaveAs {
    Q_OBJECT
public:
    explicit frmSaveTA(ConsoleSettings& settings, QWidget* parent = nullptr);
};

// Whether a record file can be made or appended to at path: its folder
// exists and takes a new file. "" when it can, else the folder at fault.
QString recordFolderFault(const QString& path);

} // namespace gm::reports
