/*
 * Lists the floor groups with tick boxes and starts the upload of the ticked ones. The constructor
 * reads the groups once; cmdUpload_Click collects the ticked IDs, leaves them with ViewJobs for
 * the "UploadElevator" job to take, opens the controller picker and withdraws them afterwards.
 */
#include "gatemind/site/frmelevatorupload.h"

#include "gatemind/commands/elevatorupload.h"
#include "gatemind/core/words.h"
#include "gatemind/site/floorgroups.h"
#include "gatemind/windows/controllerpicker.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/errorlog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace gm::site {

using Module1::GetWord;
using kit::named;

frmElevatorUpload::frmElevatorUpload(QWidget* parent) : QDialog(parent) {
    setObjectName("frmElevatorUpload");
    setModal(true);
    lvwGroup = named<QTreeWidget>(this, "lvwGroup");
    lvwGroup->setRootIsDecorated(false);
    lvwGroup->setColumnCount(2);
    chkSelectAll = named<QCheckBox>(this, "chkSelectAll");
    cmdUpload = named<QPushButton>(this, "cmdUpload");
    cmdUpload->setAutoDefault(false);
    connect(chkSelectAll, &QCheckBox::clicked, this, &frmElevatorUpload::chkSelectAll_Click);
    connect(cmdUpload, &QPushButton::clicked, this, &frmElevatorUpload::cmdUpload_Click);
    auto* row = new QHBoxLayout;
    row->addWidget(chkSelectAll);
    row->addStretch(1);
    row->addWidget(cmdUpload);
    auto* top = new QVBoxLayout(this);
    top->addWidget(lvwGroup, 1);
    top->addLayout(row);
    Module1::InitForm(this);

    setWindowTitle(GetWord(1587));
    lvwGroup->setHeaderLabels({GetWord(1588), GetWord(1589)});
    chkSelectAll->setText(GetWord(1231));
    cmdUpload->setText(GetWord(1590));
    QList<FloorGroupRow> rows;
    QString err;
    // A failed read is only logged, and the window opens with the rows it got, perhaps none.
    if (!readFloorGroups(kva::db::connection(), &rows, &err)) kva::logError("frmElevatorUpload.Form_Load", err);
    for (const FloorGroupRow& r : rows) {
        auto* item = new QTreeWidgetItem(lvwGroup, {r.id, r.name});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
}

void frmElevatorUpload::showModal(QWidget* parent) {
    frmElevatorUpload w(parent);
    w.exec();
}

// Column 0 holds the group's ID as text: with groups 1, 2 and 5 listed and 1 and 5 ticked, the
// result is "1", "5".
QStringList frmElevatorUpload::tickedGroups() const {
    QStringList out;
    for (int i = 0; i < lvwGroup->topLevelItemCount(); ++i)
        if (lvwGroup->topLevelItem(i)->checkState(0) == Qt::Checked) out << lvwGroup->topLevelItem(i)->text(0);
    return out;
}

// Connected to clicked, so it runs only when the operator uses the box; ticking or unticking a
// single group leaves this box as it is.
void frmElevatorUpload::chkSelectAll_Click() {
    const Qt::CheckState s = chkSelectAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < lvwGroup->topLevelItemCount(); ++i) lvwGroup->topLevelItem(i)->setCheckState(0, s);
}

void frmElevatorUpload::cmdUpload_Click() {
    // The job takes the ticks when the command window starts it; once the
    // picker is closed no other window's "UploadElevator" may find them.
    ViewJobs::setTickedFloorGroups(tickedGroups());
    openControllerPicker(QStringLiteral("UploadElevator"), this);
    // Only the shared copy is emptied; the ticks in the list remain, so pressing Upload again
    // hands over the same groups.
    ViewJobs::setTickedFloorGroups({});
}

} // namespace gm::site
