/*
 * Fills a grid with the employees a department filter lets through and tracks, card by card, how
 * the wanted membership of one group differs from the stored one. LoadPerson reads the stored set
 * once into original_ and copies it to member_; clicks, the space key and drags then change
 * member_ alone, through setRow. Because member_ is keyed by card and not by row, edits survive a
 * reload under another filter. cmdOK_Click compares the two hashes, hands the differences to
 * changeMembers and accepts the dialog only when that succeeds.
 */
#include "gatemind/rights/frmtgproperty.h"

#include "common/ui/frmselectdepartment.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "gatemind/rights/rightsrules.h"
#include "gatemind/rights/rightswords.h"
#include "gatemind/windows/dialogkit.h"
#include "gatemind/windows/formsetup.h"
#include "gatemind/windows/windowcontext.h"
#include "platform/db.h"
#include "platform/msgbox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace gm::rights {

namespace {
using Module1::GetWord;
// The order must match the header labels in the constructor and the field names in LoadPerson,
// since both are tied to columns by position.
enum Column { ColId, ColName, ColDepartment, ColEmpId, ColumnCount };
} // namespace

frmTGProperty::frmTGProperty(const QString& tgNo, QWidget* parent) : kva::frmTGPropertyBase(parent) {
    setTag(tgNo);
    const kit::OkCancelRow row = kit::okCancelRow(this);
    cmdOK = row.ok;
    cmdCancel = row.cancel;
    MSHFlexGrid2->setColumnCount(ColumnCount);
    MSHFlexGrid2->setHorizontalHeaderLabels({GetWord(144), GetWord(141), GetWord(143), GetWord(142)});
    MSHFlexGrid2->setFocusPolicy(Qt::StrongFocus);
    MSHFlexGrid2->installEventFilter(this);

    auto* options = new QHBoxLayout;
    options->addWidget(OpbyID);
    options->addWidget(Opbyname);
    options->addWidget(cmdDepartment);
    options->addStretch();
    options->addWidget(cmdAlready);
    options->addWidget(cmdNotyet);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(options);
    lay->addWidget(MSHFlexGrid2, 1);
    lay->addLayout(row.layout);

    setWindowTitle(rightsWord(kWordPickMembers) + QStringLiteral(" - ") + GetWord(1401) + QStringLiteral(" ") + tgNo);
    cmdAlready->setText(GetWord(300));
    cmdNotyet->setText(GetWord(301));
    OpbyID->setText(GetWord(1214));
    Opbyname->setText(GetWord(1216));
    cmdDepartment->setText(GetWord(1223));
    cmdOK->setText(GetWord(112));
    cmdCancel->setText(GetWord(113));
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    resize(ColumnCount * kva::kPickerColumnPixels + 60, 480);
    Module1::InitForm(this);
    LoadPerson(tag(), departmentFilter());
}

void frmTGProperty::LoadPerson(const QString& tag, const kva::DepartmentFilter& filter) {
    const QSqlDatabase db = kva::db::connection();
    QString err;
    // Done for the first load only: rereading the memberships when the filter changes would throw
    // away edits not yet stored. If the query fails, loaded_ stays false and the next call tries
    // again.
    if (!loaded_) {
        QSqlQuery q(db);
        if (!kva::db::exec(q, QStringLiteral("SELECT ID FROM Encode WHERE TGNo = ?"), {tag}, &err)) {
            Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTGProperty.LoadPerson"));
            return;
        }
        while (q.next()) original_.insert(q.value(0).toString(), true);
        member_ = original_;
        loaded_ = true;
    }
    QSqlQuery q(db);
    if (!kva::db::exec(q, filter.sql + QStringLiteral(" ORDER BY ") + orderColumn(), filter.values, &err)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTGProperty.LoadPerson"));
        return;
    }
    // The old rows go only after the query has succeeded, so a failure leaves the previous list on
    // screen.
    MSHFlexGrid2->setRowCount(0);
    int row = 0;
    while (q.next()) {
        MSHFlexGrid2->insertRow(row);
        const char* columns[] = {"ID", "Name", "Department", "EmpID"};
        for (int c = 0; c < ColumnCount; ++c)
            MSHFlexGrid2->setItem(row, c, new QTableWidgetItem(q.value(QLatin1String(columns[c])).toString()));
        // Has to follow the loop above, since paintRow reads the card number from the first cell
        // and colours all of them.
        paintRow(row);
        ++row;
    }
    if (row > 0) MSHFlexGrid2->setCurrentCell(0, 0);
}

QStringList frmTGProperty::shownCards() const {
    QStringList out;
    for (int r = 0; r < MSHFlexGrid2->rowCount(); ++r) out << MSHFlexGrid2->item(r, ColId)->text();
    return out;
}

void frmTGProperty::paintRow(int row) {
    const QString id = MSHFlexGrid2->item(row, ColId)->text();
    // A card neither stored nor touched has no entry; value() then gives false and the row is
    // painted as free.
    const QColor colour = member_.value(id) ? assignedColour() : freeColour();
    for (int c = 0; c < ColumnCount; ++c) MSHFlexGrid2->item(row, c)->setBackground(colour);
}

void frmTGProperty::setRow(int row, bool member) {
    if (row < 0 || row >= MSHFlexGrid2->rowCount()) return;
    // A card taken out is kept with the value false instead of being erased, because cmdOK_Click
    // finds removals by walking member_.
    member_.insert(MSHFlexGrid2->item(row, ColId)->text(), member);
    paintRow(row);
}

void frmTGProperty::toggleRow(int row) {
    if (row < 0 || row >= MSHFlexGrid2->rowCount()) return;
    setRow(row, !member_.value(MSHFlexGrid2->item(row, ColId)->text()));
}

void frmTGProperty::MSHFlexGrid2_Click() {
    // The release that ends a drag is no click on its row.
    if (!Dragged) toggleRow(MSHFlexGrid2->currentRow());
    Dragged = false;
}

void frmTGProperty::MSHFlexGrid2_MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, int, int y) {
    if (!DragActive || buttons == Qt::NoButton) return;
    // Counts in bands of kBandPixels. With DragStartRow 4, DragStartBand 2 and y in band 5, last
    // is 4 + (5 - 2) = 7, so rows 4 to 7 are set.
    const int last = DragStartRow + (y / kva::kBandPixels - DragStartBand);
    if (last == DragStartRow && !Dragged) return;
    const int from = qMax(0, qMin(DragStartRow, last));
    const int to = qMin(MSHFlexGrid2->rowCount() - 1, qMax(DragStartRow, last));
    // Rows are set, not turned over, so repeating this for the same row on the next move changes
    // nothing. Rows the pointer has left again keep the new state.
    for (int r = from; r <= to; ++r) setRow(r, SelectMode);
    Dragged = true;
}

bool frmTGProperty::eventFilter(QObject* watched, QEvent* e) {
    if (watched == MSHFlexGrid2 && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
        toggleRow(MSHFlexGrid2->currentRow());
        return true;
    }
    return kva::frmTGPropertyBase::eventFilter(watched, e);
}

void frmTGProperty::openDepartments() {
    QString err;
    QStringList items = kva::departmentNames(kva::db::connection(), &err);
    if (!err.isEmpty()) Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmSelectDepartment.Load"));
    const QString none = rightsWord(kWordNoDepartment);
    items << none;
    kva::frmSelectDepartment dlg(this, this);
    dlg.setDepartments(items, none);
    dlg.setCaptions(GetWord(1223), GetWord(1231), GetWord(112), GetWord(113));
    dlg.exec();
    if (!departmentFilter().cancelled) LoadPerson(tag(), departmentFilter());
}

bool frmTGProperty::cmdOK_Click() {
    QStringList added, removed;
    // Walks member_ and not the grid, so changes made under an earlier filter are stored even if
    // their rows are hidden now. A card turned over twice equals its stored value and lands in
    // neither list.
    for (auto it = member_.constBegin(); it != member_.constEnd(); ++it) {
        const bool was = original_.value(it.key());
        if (it.value() && !was) added << it.key();
        if (!it.value() && was) removed << it.key();
    }
    // QHash has no fixed order; sorting gives the same lists for the same changes.
    added.sort();
    removed.sort();
    QString err;
    if (!changeMembers(kva::db::connection(), tag(), added, removed, &err, &change_)) {
        Module1::ReportError(QStringLiteral("0"), err, QStringLiteral("frmTGProperty.cmdOK_Click"));
        kva::MsgBox(windowWord(kWordNotSaved) + err, kva::vbOKOnly | kva::vbCritical, windowTitle(), this);
        return false;
    }
    removed_ = removed;
    original_ = member_;
    accept();
    return true;
}

} // namespace gm::rights
