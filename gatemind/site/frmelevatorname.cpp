/*
 * Lists the elevator floors with their names and lets the operator rename one at a time. refresh
 * fills the table; moving to a row runs loadRow, which puts that floor into the fields and keeps
 * its number in relayId_. cmdE_Click opens an edit, cmdU_Click stores the name under relayId_ and
 * refills the table, and cmdC_Click ends the edit without storing. No flag here marks an edit
 * under way; the enabled state of the three buttons does.
 */
#include "gatemind/site/frmelevatorname.h"

#include "gatemind/core/conversions.h"
#include "gatemind/core/words.h"
#include "gatemind/site/floorgroups.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gm::site {

using Module1::GetWord;
using kit::named;

frmElevatorName::frmElevatorName(QWidget* parent) : QDialog(parent) {
    setObjectName("frmElevatorName");
    setModal(true);
    setWindowTitle(GetWord(1607));
    dgEmp = named<QTableWidget>(this, "dgEmp");
    dgEmp->setColumnCount(2);
    dgEmp->setSelectionBehavior(QAbstractItemView::SelectRows);
    dgEmp->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are not edited in place; a new name goes through txtName and cmdU_Click.
    dgEmp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dgEmp->verticalHeader()->hide();
    txtID = named<QLineEdit>(this, "txtID");
    txtID->setReadOnly(true);
    txtName = named<QLineEdit>(this, "txtName");
    cmdE = named<QPushButton>(this, "cmdE");
    cmdU = named<QPushButton>(this, "cmdU");
    cmdC = named<QPushButton>(this, "cmdC");
    cmdE->setText(GetWord(1579));
    cmdU->setText(GetWord(1581));
    cmdC->setText(GetWord(1582));
    // Keeps Enter in the name field from pressing one of these buttons.
    for (QPushButton* b : {cmdE, cmdU, cmdC}) b->setAutoDefault(false);
    connect(cmdE, &QPushButton::clicked, this, &frmElevatorName::cmdE_Click);
    connect(cmdU, &QPushButton::clicked, this, &frmElevatorName::cmdU_Click);
    connect(cmdC, &QPushButton::clicked, this, &frmElevatorName::cmdC_Click);
    // The row is -1 when the table has no current cell left; loadRow returns early on that.
    connect(dgEmp, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { loadRow(row); });

    auto* fields = new QGridLayout;
    auto* label8 = named<QLabel>(this, "Label8");
    label8->setText(GetWord(1609) + ":");
    auto* label5 = named<QLabel>(this, "Label5");
    label5->setText(GetWord(1610) + ":");
    fields->addWidget(label8, 0, 0);
    fields->addWidget(txtID, 0, 1);
    fields->addWidget(label5, 1, 0);
    fields->addWidget(txtName, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {cmdE, cmdU, cmdC}) buttons->addWidget(b);
    auto* top = new QVBoxLayout(this);
    top->addLayout(fields);
    top->addWidget(dgEmp, 1);
    top->addLayout(buttons);
    Module1::InitForm(this);

    // No edit is open at the start, so only cmdE can be pressed.
    cmdU->setEnabled(false);
    cmdC->setEnabled(false);
    refresh();
}

void frmElevatorName::showModal(QWidget* parent) {
    frmElevatorName w(parent);
    w.exec();
}

void frmElevatorName::refresh() {
    QList<FloorNameRow> rows;
    QString err;
    if (!readFloorNames(kva::db::connection(), &rows, &err)) kva::logError("frmElevatorName.Form_Load", err);
    // Changing the row count can move the current cell, which would run loadRow and its query in
    // the middle of the refill. Only the table's own signals are blocked; its model still updates
    // the view.
    const QSignalBlocker quiet(dgEmp);
    const int current = dgEmp->currentRow();
    dgEmp->clearContents();
    dgEmp->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        dgEmp->setItem(r, 0, new QTableWidgetItem(QString::number(rows[r].relayId)));
        dgEmp->setItem(r, 1, new QTableWidgetItem(rows[r].name));
    }
    dgEmp->setHorizontalHeaderLabels({GetWord(1609), GetWord(1610)});
    // Restores the row by position, not by floor number. If row 4 was current and only 3 rows came
    // back, nothing is set here. The signals are still blocked, so the fields keep their text.
    if (current >= 0 && current < dgEmp->rowCount()) dgEmp->setCurrentCell(current, 0);
}

void frmElevatorName::loadRow(int row) {
    if (row < 0 || row >= dgEmp->rowCount() || !dgEmp->item(row, 0)) return;
    // The number is taken from the table's first column and kept as the key under which cmdU_Click
    // saves.
    relayId_ = dgEmp->item(row, 0)->text();
    // Read afresh: another workstation may have renamed the floor.
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, "SELECT RelayID, RelayNAME FROM RelayDefine WHERE RelayID = ?", {relayId_.toInt()}, &err)) {
        kva::logError("frmElevatorName.dgEmp", err);
        return;
    }
    if (!q.next()) return;
    txtName->setText(Module1::StoredText(q.value(1)));
    txtID->setText(Module1::StoredText(q.value(0)));
}

void frmElevatorName::cmdE_Click() {
    // txtID stays empty until loadRow has found a floor, so before that there is nothing to edit.
    if (txtID->text().isEmpty()) return;
    cmdE->setEnabled(false);
    cmdU->setEnabled(true);
    cmdC->setEnabled(true);
}

void frmElevatorName::cmdU_Click() {
    QString err;
    // On failure the method returns before the buttons change: the edit stays open with the typed
    // name, and the operator can save again or cancel.
    if (!saveFloorName(kva::db::connection(), relayId_.toInt(), txtName->text(), &err)) {
        kva::logError("frmElevatorName.cmdU_Click", err);
        kva::MsgBox(GetWord(299) + floorWord(kWordSaveFailed).arg(err), kva::vbExclamation, QString(), this);
        return;
    }
    // Reads the names back from the database, so the table shows what is stored and not just what
    // was typed.
    refresh();
    cmdE->setEnabled(true);
    cmdU->setEnabled(false);
    cmdC->setEnabled(false);
}

void frmElevatorName::cmdC_Click() {
    // The same button state as after a save, reached without touching the database.
    cmdE->setEnabled(true);
    cmdU->setEnabled(false);
    cmdC->setEnabled(false);
}

} // namespace gm::site
