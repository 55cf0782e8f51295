#pragma once
// The accounts dialog: add, edit and delete the operators' accounts and tick
// the 27 menu rights of each. The toolbar picks the mode; OK carries it out.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QTreeWidget;

namespace gm {

class frmUser : public QDialog {
    Q_OBJECT
public:
    // mainWindow: the window whose menu captions name the 27 rights.
    explicit frmUser(QWidget* mainWindow, QWidget* parent = nullptr);

    QToolBar* Toolbar1 = nullptr;  // actions named "add", "edit", "del"
    QLabel* lblname = nullptr;
    QComboBox* Combo1 = nullptr;   // login name
    QLabel* lblpass = nullptr;
    QLineEdit* txtpws = nullptr;
    QLabel* lbllimit = nullptr;
    QComboBox* Combo2 = nullptr;   // level: Administrator, General user
    QTreeWidget* lsvItem = nullptr;
    QPushButton* CmdSelectAll = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The mode: "add", "edit", "del" or "" before a toolbar button.
    QString mode() const { return mode_; }
    // The ticks of the 27 rows.
    QList<bool> ticks() const;
    void setTicks(const QList<bool>& ticks);

public Q_SLOTS:
    void Toolbar1_ButtonClick(const QString& key);
    void Combo1_Click();
    void CmdSelectAll_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    void SetCaptions();
    void EnableFields(bool nameOn, bool detailOn);
    void clearNames();
    QWidget* mainWindow_;
    QString mode_;
};

} // namespace gm
