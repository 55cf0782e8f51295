#pragma once
// frmPhone: the address book of one of the link's two lists, the controller
// IP addresses (Tag "IP", table IPAddress) or the modem numbers (Tag
// "Phone", table Phone). The caller sets Tag, the grid's record set and the
// caption, then shows it modally.
#include "common/recordset.h"

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QTableView;
class QToolBar;

namespace gm {

// What the window does, without a screen.
namespace addressbook {

// Plain digits, optionally after one "+".
bool isPhoneNumber(const QString& text);
// The column that holds the address: "PhoneNo" for "Phone", "IPAddress" otherwise.
QString addressColumn(const QString& tag);
// The word that heads the address: 107 for "Phone", 251 for "IP", 0 (keep) otherwise.
int addressHeadingWord(const QString& tag);
// 0 when the trimmed address is acceptable for the list, else the word that
// refuses it (420 phone not numeric, 243 bad IP address).
int refusalWord(const QString& tag, const QString& address);
// OK of the edit panel: writes the trimmed address and description to a new
// row ("add") or, for an edit, to the row `opened` marks (the one Edit
// opened, wherever the list's current row stands now), then reads the list
// again. False with *error when the database refuses or the opened row is no
// longer listed as it was; nothing is written for a Tag other than "IP" or
// "Phone".
bool save(kva::Recordset& rs, const QString& tag, const QString& mode, const kva::Recordset::Mark& opened,
          const QString& address, const QString& description, QString* error = nullptr);
// Deletes row `row` (0-based) of rs at once and reads the list again.
bool remove(kva::Recordset& rs, int row, QString* error = nullptr);

} // namespace addressbook

class frmPhone : public QDialog {
    Q_OBJECT
public:
    explicit frmPhone(QWidget* parent = nullptr);
    ~frmPhone() override;

    // What the caller sets before showing it.
    void setTag(const QString& tag) { tag_ = tag; }
    QString tag() const { return tag_; }
    void setDataSource(kva::Recordset* rs);

    // Controls that behaviour refers to.
    QTableView* DataGrid1 = nullptr;
    QMenu* mnuD = nullptr;
    QAction* mnuAddNew = nullptr;
    QAction* mnuEdit = nullptr;
    QAction* mnuDelete = nullptr;
    QFrame* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtip = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtPlace = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QToolBar* Toolbar1 = nullptr;

    void SetCaptions();
    void ShowEditPanel(bool show);
    // The grid's current row (0-based), -1 without one.
    int currentRow() const;
    void setCurrentRow(int row);

public Q_SLOTS:
    void mnuAddNew_Click();
    void mnuEdit_Click();
    void mnuDelete_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refreshGrid();
    QString tag_;
    kva::Recordset* rs_ = nullptr;
    kva::Recordset::Mark opened_;  // the row Edit opened
    class Model;
    Model* model_ = nullptr;
};

} // namespace gm
