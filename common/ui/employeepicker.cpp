/*
 * Fills a grid with the employees a query finds and turns clicks and drags over it into writes
 * made by the caller's functions. LoadPerson() stores each employee's card number and state in the
 * cell's item; the click and move handlers pass the state under the pointer to the gesture, which
 * answers with an action. apply() hands that action to the target's write and then stores the new
 * state, so the next gesture reads what the last successful write left. The tag set by
 * LoadPerson() goes with every read and write, so it has to be set before any cell is used.
 */
#include "common/ui/employeepicker.h"

#include "platform/db.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kva {

namespace {

// The card number and state travel with the item, so a click never has to parse them out of the
// shown text.
constexpr int kCardRole = Qt::UserRole + 1;
constexpr int kStateRole = Qt::UserRole + 2;

QLabel* pickerLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

frmEmployeePicker::frmEmployeePicker(PickTarget target, QWidget* parent)
    : frmTGPropertyBase(parent), target_(std::move(target)) {
    // The sort options, the two legend buttons, the department button and the grid are members of
    // the base class; this constructor only places them and creates the frames, labels and silver
    // sample around them.
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* sort = new QVBoxLayout(Frame1);
    sort->addWidget(Opbyname);
    sort->addWidget(OpbyID);

    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    lblalready = pickerLabel(Frame2, "lblalready");
    lblnotyet = pickerLabel(Frame2, "lblnotyet");
    lbldont = pickerLabel(Frame2, "lbldont");
    Text3 = new QLineEdit(Frame2);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setEnabled(false);
    Text3->setStyleSheet(QStringLiteral("background-color: #c0c0c0;"));
    auto* legend = new QGridLayout(Frame2);
    // Each legend entry takes three layout columns: sample, label and a 16 pixel gap. The samples
    // land in columns 0, 3 and 6, and the loop ends with column 9, which takes the spare width and
    // keeps the legend to the left.
    int column = 0;
    for (auto [sample, label] : {std::pair<QWidget*, QLabel*>{cmdAlready, lblalready}, {cmdNotyet, lblnotyet},
                                 {Text3, lbldont}}) {
        sample->setParent(Frame2);
        sample->setFixedSize(48, 24);
        legend->addWidget(sample, 0, column);
        legend->addWidget(label, 0, column + 1);
        legend->setColumnMinimumWidth(column + 2, 16);
        column += 3;
    }
    legend->setColumnStretch(column, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(Frame1);
    top->addWidget(Frame2, 1);
    top->addWidget(cmdDepartment, 0, Qt::AlignBottom);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(MSHFlexGrid2, 1);
    resize(5 * kPickerColumnPixels + 60, 480);

    connect(cmdAlready, &QPushButton::clicked, this, [this] { gesture.selectMode = true; });
    connect(cmdNotyet, &QPushButton::clicked, this, [this] { gesture.selectMode = false; });
}

void frmEmployeePicker::LoadPerson(const QString& tag, const DepartmentFilter& filter) {
    setTag(tag);
    // The picker is reused from one selection to the next: whatever the
    // fill finds (no one, or nothing when the query fails), no cell of the
    // previous selection stays, since its colour tells a click what to write
    // under the new tag.
    MSHFlexGrid2->setCurrentCell(-1, -1);
    MSHFlexGrid2->clear();
    MSHFlexGrid2->setRowCount(0);
    MSHFlexGrid2->setColumnCount(0);
    MSHFlexGrid2->verticalScrollBar()->setValue(0);
    MSHFlexGrid2->horizontalScrollBar()->setValue(0);
    QSqlQuery q(db::connection());
    QString error;
    // A blank filter means every employee. The order clause is appended to the caller's text, so
    // that text must be a select that can still take an "order by" at its end.
    const QString sql = filter.sql.trimmed().isEmpty() ? QStringLiteral("select * from Employee ") : filter.sql;
    const QString order = orderColumn() == QLatin1String("ID") ? QStringLiteral("  order by ID")
                                                                : QStringLiteral(" order by Name");
    if (!db::exec(q, sql + order, filter.values, &error)) {
        if (target_.failed) target_.failed(error);
        return;
    }
    QList<std::pair<QString, QString>> rows;  // name, card
    while (q.next()) {
        const QVariant name = q.value(QStringLiteral("Name"));
        rows.append({name.isNull() ? QString() : name.toString(), q.value(QStringLiteral("ID")).toString()});
    }
    // The rows are collected first because the grid's size depends on their number, and the query
    // is finished before stateOf is called for each card.
    q.finish();
    if (rows.isEmpty()) return;
    const picker::Geometry g = picker::geometry(int(rows.size()));
    MSHFlexGrid2->setColumnCount(g.cols);
    MSHFlexGrid2->setRowCount(g.rows);
    for (int k = 0; k < rows.size(); ++k) {
        // Employees fill the grid row by row: number 7 (counted from 0) goes to row 1, column 2.
        // Without a stateOf function each one counts as Missing.
        auto* item = new QTableWidgetItem(rows[k].first + QStringLiteral(" , ") + rows[k].second);
        item->setData(kCardRole, rows[k].second);
        MSHFlexGrid2->setItem(k / 5, k % 5, item);
        setState(k / 5, k % 5, target_.stateOf ? target_.stateOf(tag, rows[k].second) : picker::State::Missing);
    }
    Form_Activate();
}

// Cells after the last employee in the last row have no item; they give an empty card, which
// apply() takes as nothing to write.
QString frmEmployeePicker::cardAt(int row, int col) const {
    const QTableWidgetItem* item = MSHFlexGrid2->item(row, col);
    return item ? item->data(kCardRole).toString() : QString();
}

picker::State frmEmployeePicker::stateAt(int row, int col) const {
    const QTableWidgetItem* item = MSHFlexGrid2->item(row, col);
    return item ? picker::State(item->data(kStateRole).toInt()) : picker::State::Missing;
}

// The stored state and the colours change together, so what the user sees is what stateAt() gives
// the gesture.
void frmEmployeePicker::setState(int row, int col, picker::State s) {
    QTableWidgetItem* item = MSHFlexGrid2->item(row, col);
    if (!item) return;
    item->setData(kStateRole, int(s));
    item->setBackground(QColor(QRgb(picker::colourOf(s))));
    item->setForeground(s == picker::State::Missing ? QColor(Qt::white) : QColor(Qt::black));
}

void frmEmployeePicker::apply(int row, int col, picker::Action a) {
    if (a == picker::Action::None) return;
    const QString card = cardAt(row, col);
    if (card.isEmpty() || !target_.write) return;
    const bool assign = a == picker::Action::Assign;
    QString error;
    // The write comes before the recolouring: on failure the cell keeps its old state, and the
    // next gesture starts from that.
    if (!target_.write(tag(), card, assign, &error)) {
        if (target_.failed) target_.failed(error);
        return;
    }
    setState(row, col, assign ? picker::State::Assigned : picker::State::Free);
}

void frmEmployeePicker::moveTo(int row, int col) {
    if (!gesture.active()) return;
    const int lastRow = MSHFlexGrid2->rowCount() - 1, lastCol = MSHFlexGrid2->columnCount() - 1;
    // Past the last row or column works on the last; before the first keeps
    // the current cell.
    int r = MSHFlexGrid2->currentRow(), c = MSHFlexGrid2->currentColumn();
    // With five columns, column 7 works on column 4, while -1 leaves the current column as it is.
    // In an empty grid the last index is -1, so nothing is made current.
    if (col >= 0) c = qMin(col, lastCol);
    if (row >= 0) r = qMin(row, lastRow);
    if (r >= 0 && c >= 0) MSHFlexGrid2->setCurrentCell(r, c);
    const bool onCell = r >= 0 && c >= 0 && MSHFlexGrid2->item(r, c);
    // The gesture hears of a place without an item too, as state Other, but whatever action it
    // returns there is dropped.
    const picker::Action a = gesture.move(onCell ? stateAt(r, c) : picker::State::Other);
    if (onCell) apply(r, c, a);
}

void frmEmployeePicker::clickCurrent() {
    const int r = MSHFlexGrid2->currentRow(), c = MSHFlexGrid2->currentColumn();
    const bool onCell = r >= 0 && c >= 0 && MSHFlexGrid2->item(r, c);
    const picker::Action a = gesture.click(onCell ? stateAt(r, c) : picker::State::Other);
    if (onCell) apply(r, c, a);
}

void frmEmployeePicker::MSHFlexGrid2_Click() {
    // The drag is ended before the click is judged, so the gesture handles the click as one of its
    // own and not as part of a move.
    gesture.release();
    clickCurrent();
}

void frmEmployeePicker::MSHFlexGrid2_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
    if (!DragActive) return;
    // The press is registered with the first move of a drag, since moveTo() ignores moves while
    // the gesture is not active.
    if (!gesture.active()) gesture.press();
    // Columns are taken to be as wide as the first; qMax keeps the division valid when that width
    // is 0.
    const int col = x < 0 ? -1 : x / qMax(1, MSHFlexGrid2->columnWidth(0));
    // The row is counted in bands from where the drag began: from band 2 on row 7, a pointer in
    // band 4 means row 4 - 2 + 7 = 9.
    const int row = y < 0 ? -1 : y / kBandPixels - DragStartBand + DragStartRow;
    moveTo(row, col);
}

} // namespace kva
