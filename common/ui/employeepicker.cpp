#include "common/ui/employeepicker.h"

#include "platform/db.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableWidget>

namespace kva {

namespace {

constexpr int kCardRole = Qt::UserRole + 1;
constexpr int kStateRole = Qt::UserRole + 2;

} // namespace

frmEmployeePicker::frmEmployeePicker(PickTarget target, QWidget* parent)
    : frmTGPropertyBase(parent), target_(std::move(target)) {
    connect(cmdAlready, &QPushButton::clicked, this, [this] { gesture.selectMode = true; });
    connect(cmdNotyet, &QPushButton::clicked, this, [this] { gesture.selectMode = false; });
}

void frmEmployeePicker::LoadPerson(const QString& tag, const DepartmentFilter& filter) {
    setTag(tag);
    QSqlQuery q(db::connection());
    QString error;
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
    q.finish();
    if (rows.isEmpty()) return;  // the grid keeps what it shows
    const picker::Geometry g = picker::geometry(int(rows.size()));
    MSHFlexGrid2->clear();
    MSHFlexGrid2->setColumnCount(g.cols);
    MSHFlexGrid2->setRowCount(g.rows);
    for (int k = 0; k < rows.size(); ++k) {
        auto* item = new QTableWidgetItem(rows[k].first + QStringLiteral(" , ") + rows[k].second);
        item->setData(kCardRole, rows[k].second);
        MSHFlexGrid2->setItem(k / 5, k % 5, item);
        setState(k / 5, k % 5, target_.stateOf ? target_.stateOf(tag, rows[k].second) : picker::State::Missing);
    }
    Form_Activate();
}

QString frmEmployeePicker::cardAt(int row, int col) const {
    const QTableWidgetItem* item = MSHFlexGrid2->item(row, col);
    return item ? item->data(kCardRole).toString() : QString();
}

picker::State frmEmployeePicker::stateAt(int row, int col) const {
    const QTableWidgetItem* item = MSHFlexGrid2->item(row, col);
    return item ? picker::State(item->data(kStateRole).toInt()) : picker::State::Missing;
}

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
    if (col >= 0) c = qMin(col, lastCol);
    if (row >= 0) r = qMin(row, lastRow);
    if (r >= 0 && c >= 0) MSHFlexGrid2->setCurrentCell(r, c);
    const bool onCell = r >= 0 && c >= 0 && MSHFlexGrid2->item(r, c);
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
    gesture.release();
    clickCurrent();
}

void frmEmployeePicker::MSHFlexGrid2_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) {
    if (!DragActive) return;
    if (!gesture.active()) gesture.press();
    const int col = x < 0 ? -1 : x / qMax(1, MSHFlexGrid2->columnWidth(0));
    const int row = y < 0 ? -1 : y / kBandPixels - DragStartBand + DragStartRow;
    moveTo(row, col);
}

} // namespace kva
