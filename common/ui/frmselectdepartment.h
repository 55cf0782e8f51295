#pragma once
// frmSelectDepartment: the department check-list of the employee pickers. A
// fixed dialog with the check list lvwDep, "select all" (chkSelectAll), OK and
// Cancel. It answers the picker that opened it (its CmbDep tag) with the
// filter of the ticked departments, or with a cancelled filter; both buttons
// (and Escape or the close button, which cancel) hide it rather than destroy
// it. Each program fills the list itself.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace kva {

class frmTGPropertyBase;

class frmSelectDepartment : public QDialog {
    Q_OBJECT
public:
    explicit frmSelectDepartment(frmTGPropertyBase* picker, QWidget* parent = nullptr);

    // One item per text, in this order, ticked when an item of that text was
    // ticked in the list it replaces. noDepartment: the text of
    // the item that stands for employees without a department (the
    // program's word for it); "" when the list has no such item.
    void setDepartments(const QStringList& items, const QString& noDepartment);
    void setCaptions(const QString& title, const QString& selectAll, const QString& ok, const QString& cancel);

    QListWidget* lvwDep = nullptr;
    QCheckBox* chkSelectAll = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void chkSelectAll_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

public Q_SLOTS:
    void reject() override;

private:
    frmTGPropertyBase* picker_;
    QString noDepartment_;
};

} // namespace kva
