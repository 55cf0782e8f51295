#include "gatemind/windows/commandlogmodel.h"

#include "gatemind/core/words.h"

namespace gm {

CommandLogModel::CommandLogModel(QObject* parent) : QAbstractTableModel(parent) {}

int CommandLogModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()) + 1; }

int CommandLogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QString CommandLogModel::text(int row, int column) const {
    if (row < 1 || row > rows_.size()) return QString();
    const LogRow& r = rows_.at(row - 1);
    switch (column) {
    case 0: return r.event;
    case 1: return r.time.toString("yyyy/MM/dd HH:mm:ss");
    case 2: return r.result;
    default: return QString();
    }
}

QVariant CommandLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return text(index.row(), index.column());
    if (role == Qt::ForegroundRole && index.column() == 2 && index.row() >= 1 && index.row() <= rows_.size())
        return rows_.at(index.row() - 1).failed ? failedColor() : okColor();
    return {};
}

QVariant CommandLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    switch (section) {
    case 0: return Module1::GetWord(1564);
    case 1: return Module1::GetWord(1328);
    case 2: return Module1::GetWord(1565);
    default: return {};
    }
}

void CommandLogModel::addRow(const LogRow& row) {
    beginInsertRows(QModelIndex(), 1, 1);
    rows_.prepend(row);
    endInsertRows();
}

void CommandLogModel::clearRows() {
    if (rows_.isEmpty()) return;
    beginRemoveRows(QModelIndex(), 1, int(rows_.size()));
    rows_.clear();
    endRemoveRows();
}

} // namespace gm
