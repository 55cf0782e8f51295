#pragma once
#include "gatemind/link/linkobserver.h"

#include <QAbstractTableModel>
#include <QColor>

namespace gm {

// The rows of the command window's log grid. Row 0 is the standing empty
// row under the header; every new row goes in at row 1, so the newest is
// always on top. Columns: word 1564 "Event", 1328 "Time", 1565 "Result";
// the result cell is dark red for a failed step and dark blue otherwise.
// UI thread only.
class CommandLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CommandLogModel(QObject* parent = nullptr);

    static QColor failedColor() { return QColor(128, 0, 0); }
    static QColor okColor() { return QColor(0, 0, 128); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void addRow(const LogRow& row);
    // Removes every entry; the standing row stays.
    void clearRows();
    // The entries, newest first (without the standing row).
    QList<LogRow> entries() const { return rows_; }
    // The text of a cell as the grid shows it (row 0 the standing row).
    QString text(int row, int column) const;
    // At most this many entries, the oldest going first; 0: no limit.
    void setLimit(int entries);

private:
    QList<LogRow> rows_;
    int limit_ = 0;
};

// The log of the command window, which the console keeps as one: rows
// logged while no command window is open (the collectors' steps, the floor
// release panel) wait here, the newest kWaitingLogRows of them, and the next
// command window shows them; every row a window's job logs joins them, and
// when the last command window closes its rows end. UI thread only.
inline constexpr int kWaitingLogRows = 1000;
CommandLogModel& commandLog();
// A command window takes the log when it opens (no limit while one is
// open) and gives it back when it closes.
CommandLogModel& openCommandLog();
void closeCommandLog();

} // namespace gm
