/*
 * Edits floor groups in a modal window that is either browsing or editing. setEditing switches the
 * controls between the two states, and editing() reads the state back from the Save button, so
 * there is no separate flag to keep in step. LoadData ticks the boxes stored for the ID it is
 * given, then refreshList reads the list again and highlights the row matching the ID box. A newly
 * chosen group therefore goes into the ID box before LoadData, and setEditing(false) comes after
 * the list is read because it looks at the row count.
 */
#include "gatemind/site/frmelevatorset.h"

#include "gatemind/site/floorgroups.h"
#include "gatemind/core/words.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gm::site {

using Module1::GetWord;
using kit::named;
using ViewJobs::FloorBoxes;
using ViewJobs::kFloorBoxCount;
using ViewJobs::kFloorCount;

frmElevatorSet::frmElevatorSet(const WindowContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("frmElevatorSet");
    setModal(true);
    setWindowTitle(GetWord(1577));

    txtID = named<QLineEdit>(this, "txtID");
    txtID->setReadOnly(true);
    txtName = named<QLineEdit>(this, "txtName");
    MSHFlexGrid1 = named<QTableWidget>(this, "MSHFlexGrid1");
    MSHFlexGrid1->setColumnCount(2);
    MSHFlexGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    MSHFlexGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    MSHFlexGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MSHFlexGrid1->verticalHeader()->hide();
    connect(MSHFlexGrid1, &QTableWidget::cellClicked, this, [this](int row, int) { MSHFlexGrid1_Click(row); });

    Frame1 = named<QGroupBox>(this, "Frame1");
    auto* boxes = new QGridLayout(Frame1);
    boxes->setSpacing(2);
    // Object names count from 1 but chkFloor from 0: chkFloor9 is chkFloor[8], at row 1, column 0.
    // Saving and loading pair chkFloor[i] with element i of the stored boxes, so the order in
    // which the buttons are added must not change.
    for (int i = 1; i <= kFloorBoxCount; ++i) {
        auto* b = new QPushButton(Frame1);
        b->setObjectName(QStringLiteral("chkFloor%1").arg(i));
        b->setCheckable(true);
        b->setMinimumWidth(48);
        boxes->addWidget(b, (i - 1) / 8, (i - 1) % 8);
        chkFloor << b;
    }

    cmdAdd = named<QPushButton>(this, "cmdAdd");
    cmdEdit = named<QPushButton>(this, "cmdEdit");
    cmdDelete = named<QPushButton>(this, "cmdDelete");
    cmdSave = named<QPushButton>(this, "cmdSave");
    cmdCancel = named<QPushButton>(this, "cmdCancel");
    const std::pair<QPushButton*, int> captions[] = {
        {cmdAdd, 1578}, {cmdEdit, 1579}, {cmdDelete, 1580}, {cmdSave, 1581}, {cmdCancel, 1582}};
    for (const auto& [b, word] : captions) {
        b->setText(GetWord(word));
        // With autoDefault on, Enter in the name box would press one of these buttons.
        b->setAutoDefault(false);
    }
    connect(cmdAdd, &QPushButton::clicked, this, &frmElevatorSet::cmdAdd_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &frmElevatorSet::cmdEdit_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmElevatorSet::cmdDelete_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmElevatorSet::cmdSave_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmElevatorSet::cmdCancel_Click);

    auto* fields = new QHBoxLayout;
    fields->addWidget(new QLabel(GetWord(1585), this));
    fields->addWidget(txtID);
    fields->addWidget(new QLabel(GetWord(1586), this));
    fields->addWidget(txtName, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdAdd, cmdEdit, cmdDelete, cmdSave, cmdCancel}) buttons->addWidget(b);
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(MSHFlexGrid1, 1);
    left->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addWidget(Frame1, 2);
    Module1::InitForm(this);

    // Opening: captions, the list, the first group.
    const QStringList names = floorCaptions(kva::db::connection());
    // The first 96 boxes carry floor names; value(i) gives an empty caption when the list of names
    // is shorter. The time boxes follow: n = 1 goes to index 96 and n = 8 to index 103.
    for (int i = 0; i < kFloorCount; ++i) chkFloor[i]->setText(names.value(i));
    for (int n = 1; n <= 8; ++n) chkFloor[kFloorCount + n - 1]->setText(GetWord(1539) + QString::number(n));
    txtID->setEnabled(false);
    txtName->setEnabled(false);
    showRow(0);
    setEditing(false);
}

void frmElevatorSet::showModal(const WindowContext& ctx, QWidget* parent) {
    frmElevatorSet w(ctx, parent);
    w.exec();
}

bool frmElevatorSet::editing() const { return cmdSave->isEnabled(); }

void frmElevatorSet::refreshList() {
    QList<FloorGroupRow> rows;
    QString err;
    if (!readFloorGroups(kva::db::connection(), &rows, &err)) kva::logError("frmElevatorSet.LoadData", err);
    MSHFlexGrid1->clearContents();
    MSHFlexGrid1->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        MSHFlexGrid1->setItem(r, 0, new QTableWidgetItem(rows[r].id));
        MSHFlexGrid1->setItem(r, 1, new QTableWidgetItem(rows[r].name));
    }
    MSHFlexGrid1->setHorizontalHeaderLabels({GetWord(1585), GetWord(1586)});
    // The highlight is the group in the ID box, the one Edit and Delete act
    // on, whatever row the list had current before it was read again.
    MSHFlexGrid1->clearSelection();
    MSHFlexGrid1->setCurrentItem(nullptr);
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].id == txtID->text()) {
            MSHFlexGrid1->setCurrentCell(r, 0);
            MSHFlexGrid1->selectRow(r);
            break;
        }
}

// An empty id skips the boxes and only reads the list again, which showRow uses for its first
// pass. When reading the boxes fails, the error is logged and they keep their ticks. An empty list
// clears them all, since no group is left for them to belong to.
void frmElevatorSet::LoadData(const QString& id) {
    if (!id.isEmpty()) {
        QString err;
        if (const auto boxes = readFloorGroupBoxes(kva::db::connection(), id, &err)) {
            for (int i = 0; i < kFloorBoxCount; ++i) chkFloor[i]->setChecked((*boxes)[size_t(i)]);
        } else if (!err.isEmpty()) {
            kva::logError("frmElevatorSet.LoadData", err);
        }
    }
    refreshList();
    if (MSHFlexGrid1->rowCount() == 0)
        for (QPushButton* b : chkFloor) b->setChecked(false);
}

void frmElevatorSet::setEditing(bool on) {
    txtID->setEnabled(on);
    txtName->setEnabled(on);
    const bool any = MSHFlexGrid1->rowCount() > 0;
    cmdAdd->setEnabled(!on);
    cmdEdit->setEnabled(!on && any);
    cmdDelete->setEnabled(!on && any);
    cmdSave->setEnabled(on);
    cmdCancel->setEnabled(on);
    Frame1->setEnabled(on);
    MSHFlexGrid1->setEnabled(!on);
}

void frmElevatorSet::MSHFlexGrid1_Click(int row) {
    // While a group is being edited, another group's boxes would replace
    // the edit that Save writes to the group being edited.
    if (editing() || row < 0 || row >= MSHFlexGrid1->rowCount()) return;
    // Both texts are copied before LoadData, which replaces the list's items, and the ID box is
    // set first so that refreshList highlights the clicked row.
    txtID->setText(MSHFlexGrid1->item(row, 0)->text());
    txtName->setText(MSHFlexGrid1->item(row, 1)->text());
    LoadData(txtID->text());
}

void frmElevatorSet::cmdAdd_Click() {
    setEditing(true);
    // The ID box holds only a placeholder text while a group is added; cmdSave_Click puts the real
    // number there once addFloorGroup has returned it.
    txtID->setText(GetWord(1594));
    txtName->clear();
    mode_ = QStringLiteral("Add");
    for (QPushButton* b : chkFloor) b->setChecked(false);
}

void frmElevatorSet::cmdEdit_Click() {
    setEditing(true);
    mode_ = QStringLiteral("Edit");
    editId_ = txtID->text();
}

void frmElevatorSet::cmdSave_Click() {
    FloorBoxes boxes{};
    for (int i = 0; i < kFloorBoxCount; ++i) boxes[size_t(i)] = chkFloor[i]->isChecked();
    const QSqlDatabase db = kva::db::connection();
    QString err;
    bool ok = false;
    QString id;
    // Adding a group does not fill this, so settleRightsChange then receives a default Change;
    // only the update passes it on to be filled.
    cardrights::Change change;
    if (mode_ == QLatin1String("Add")) {
        ok = addFloorGroup(db, txtName->text(), boxes, &id, &err);
    } else {
        // The group being edited is written, whatever the list showed since.
        id = editId_;
        ok = updateFloorGroup(db, editId_, editId_, txtName->text(), boxes, &err, &change);
    }
    // A failed write returns before browse(), so the operator's ticks and name stay in place and
    // Save can be pressed again.
    if (!ok) {
        kva::logError("frmElevatorSet.cmdSave_Click", err);
        kva::MsgBox(GetWord(299) + floorWord(kWordSaveFailed).arg(err), kva::vbExclamation, QString(), this);
        return;
    }
    txtID->setText(id);
    // An empty name shows as the number: group 5 saved without a name has 5 in both boxes.
    if (txtName->text().isEmpty()) txtName->setText(id);
    LoadData(id);
    browse();
    settleRightsChange(ctx_, change, this);
}

void frmElevatorSet::cmdDelete_Click() {
    const QString id = txtID->text();
    const QString prompt = GetWord(1576) + "  " + GetWord(1585) + id + ", " + GetWord(1586) + txtName->text();
    // No changes nothing shown: the boxes stay those of the group in the ID
    // box, which Edit and Save then write.
    if (kva::MsgBox(prompt, kva::vbYesNo, QString(), this) != kva::vbYes) return;
    cardrights::Change change;
    QString err;
    if (deleteFloorGroup(kva::db::connection(), id, &err, &change)) {
        // The group is gone: the first one is shown, its number and name
        // with its own boxes.
        showRow(0);
    } else {
        kva::logError("frmElevatorSet.cmdDelete_Click", err);
        kva::MsgBox(GetWord(299) + err, kva::vbExclamation, QString(), this);
        LoadData(id);
    }
    // Deleting the last group leaves an empty list, so the buttons are set again here to disable
    // Edit and Delete.
    setEditing(false);
    // The elevator controllers still hold the persons who rode with it.
    settleRightsChange(ctx_, change, this);
}

// The list is read twice. The first pass, with an empty id, brings the rows up to date so that row
// can be checked against them; the second ticks the boxes and highlights the row, now that the ID
// box holds its number. With groups 2 and 5 stored and 2 just deleted, showRow(0) finds only 5 and
// shows it. With no rows the ID and name become empty and LoadData clears the boxes.
void frmElevatorSet::showRow(int row) {
    LoadData(QString());
    const bool any = row >= 0 && row < MSHFlexGrid1->rowCount();
    txtID->setText(any ? MSHFlexGrid1->item(row, 0)->text() : QString());
    txtName->setText(any ? MSHFlexGrid1->item(row, 1)->text() : QString());
    LoadData(txtID->text());
}

void frmElevatorSet::cmdCancel_Click() { browse(); }

// mode_ keeps its old value here; the next Add or Edit replaces it before Save can be clicked.
void frmElevatorSet::browse() {
    LoadData(txtID->text());
    setEditing(false);
}

} // namespace gm::site
