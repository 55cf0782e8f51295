#pragma once
// The leave form: three tabs the main window's toolbar serves as screens 1
// (a card's leave entries), 2 (the fourteen leave kinds) and 3 (a card's
// corrected swipes). The form lists and shows; the toolbar adds, edits,
// saves and deletes through the controls it hands over (screens.h), and the
// kind rename is tc::renameKind.
#include "tallyclock/windows/screens.h"

#include <QWidget>

class QLabel;
class QTabWidget;
class QTableWidget;

namespace kva {
class Recordset;
}

namespace tc {

class frmVactionType : public QWidget, public Screen {
    Q_OBJECT
public:
    explicit frmVactionType(MDIMain& main, QWidget* parent = nullptr);

    QWidget* widget() override { return this; }
    void selectTab(int code) override;
    void tabChanged() override;
    LeaveControls* leave() override { return &c_; }
    void QryVdata() override;
    void QryPatchSlideData() override;
    void DBPatchSlideData_Click() override;
    void cmdEdit_Click() override;
    void cmdCancel_Click() override;
    bool cmdSave_Click() override;

    // The kind list and the kind combo from table Akind, the first kind shown.
    void QryAkind();
    void DbVaction_Click();
    void DBAkind_Click();

    QTabWidget* SSTVaction = nullptr;
    QTableWidget* DbVaction = nullptr;
    QTableWidget* DBAkind = nullptr;
    QTableWidget* DBPatchSlideData = nullptr;
    QLineEdit* TxtVnum = nullptr;

private:
    void Form_Load();
    // Drops an add or edit in progress on any tab: nothing is written and
    // the stored values show again. True when one was in progress.
    bool dropEdits();
    // Fills `grid` from rs read afresh. The row picked before stays picked
    // and current in rs when its key (column `key`) is still listed; the
    // first row otherwise. Column `kindColumn` holds leave kind names: each
    // shows its label (names.h), so two kinds shown alike are told apart.
    void bindGrid(QTableWidget* grid, kva::Recordset& rs, const QList<int>& captions, const QList<int>& widths,
                  int hidden, int key, int kindColumn = -1);
    void rowChanged(QTableWidget* grid, kva::Recordset& rs, int row);

    MDIMain& main_;
    LeaveControls c_;
    bool loaded_ = false;
    bool binding_ = false;
};

} // namespace tc
