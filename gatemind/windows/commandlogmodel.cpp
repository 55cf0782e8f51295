/*
 * Serves the command log to a grid and keeps one shared log alive between command windows. Entries
 * sit newest first in rows_, one index below their grid row, because grid row 0 is the standing
 * row. The count of open windows decides whether the shared log is capped or unlimited, so each
 * openCommandLog needs its closeCommandLog.
 */
#include "gatemind/windows/commandlogmodel.h"

#include "gatemind/core/words.h"

#include <QCoreApplication>
#include <QPointer>

namespace gm {

CommandLogModel::CommandLogModel(QObject* parent) : QAbstractTableModel(parent) {}

// Three entries give four rows. A valid parent gets 0 because a table's cells have no children.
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

// The new entry goes in before the limit is applied again, so a full log drops its oldest entry,
// not the new one.
void CommandLogModel::addRow(const LogRow& row) {
    beginInsertRows(QModelIndex(), 1, 1);
    rows_.prepend(row);
    endInsertRows();
    setLimit(limit_);
}

void CommandLogModel::setLimit(int entries) {
    limit_ = qMax(0, entries);
    if (limit_ == 0 || rows_.size() <= limit_) return;
    // Grid rows count from 1 here: with a limit of 1000 and 1001 entries, grid row 1001 goes,
    // which is index 1000 in rows_.
    beginRemoveRows(QModelIndex(), limit_ + 1, int(rows_.size()));
    rows_.erase(rows_.begin() + limit_, rows_.end());
    endRemoveRows();
}

void CommandLogModel::clearRows() {
    if (rows_.isEmpty()) return;
    beginRemoveRows(QModelIndex(), 1, int(rows_.size()));
    rows_.clear();
    endRemoveRows();
}

namespace {
int g_openWindows = 0;
} // namespace

CommandLogModel& commandLog() {
    // The application object owns the log; the QPointer turns null when the log is destroyed, so a
    // stale pointer is never used.
    static QPointer<CommandLogModel> log;
    if (!log) {
        log = new CommandLogModel(QCoreApplication::instance());
        log->setLimit(g_openWindows > 0 ? 0 : kWaitingLogRows);
    }
    return *log;
}

CommandLogModel& openCommandLog() {
    ++g_openWindows;
    CommandLogModel& log = commandLog();
    log.setLimit(0);
    return log;
}

void closeCommandLog() {
    // With two windows open the first close only lowers the count; the second brings it to 0 and
    // goes on to clear the rows.
    if (g_openWindows > 0 && --g_openWindows > 0) return;
    CommandLogModel& log = commandLog();
    log.clearRows();
    log.setLimit(kWaitingLogRows);
}

} // namespace gm
