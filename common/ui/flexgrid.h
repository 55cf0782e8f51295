#pragma once
// The console's text grid in the shape its forms drive it: one fixed row 0
// (the captions, shown as the column headings) and one fixed column 0 (shown
// as the row headings), counts that include them (Rows, Cols), cells by
// TextMatrix(row, col), a current cell (Row, Col) with a selection corner
// (RowSel, ColSel), widths in twips and a Redraw switch.
//
// The cells live in a light text model. A query result is shown without
// copying it: the grid reads the rows of a result table (growing while a
// worker fetches it page by page) and formats each cell when it is shown;
// TextMatrix reads the same way, and cells written into such a grid are kept
// beside the result.
#include "common/resulttable.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QStringList>
#include <QTableView>
#include <QVector>
#include <functional>

namespace kva {

class FlexGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text of a data cell (0-based, fixed row and column not counted).
    QString cellText(int row, int col) const;
    QString rowHead(int row) const;

private:
    friend class FlexGrid;
    void resize(int dataRows, int dataCols);
    void bind(std::shared_ptr<const ResultTable> rows);
    // Back to plain texts, keeping what the cells show.
    void unbind();
    // Takes in the rows the bound result gained; false when there were none.
    bool grow();
    static qint64 key(int row, int col) { return (qint64(row) << 24) | qint64(col + 1); }

    QVector<QStringList> cells_;  // data rows, each dataCols texts
    std::shared_ptr<const ResultTable> result_;  // the rows shown instead of cells_
    int resultRows_ = 0;                              // how many of its rows the grid holds
    QHash<qint64, QString> written_;                  // cells (and row heads) written over a result
    QHash<qint64, QColor> back_, fore_;               // cell colours set by the form
    std::function<QColor(int, int, const QString&)> foreRule_;  // text colour of cells no form colour set
    QStringList captions_;        // row 0, columns 1..
    QStringList rowHeads_;        // column 0, rows 1..
    QString corner_;              // cell (0, 0)
    int dataCols_ = 0;
    bool quiet_ = false;          // no change signals while redrawing is off
    bool dirty_ = false;
};

class FlexGrid : public QTableView {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);

    int FixedRows() const { return 1; }
    int FixedCols() const { return 1; }
    // Counts including the fixed row and column; never below them.
    int Rows() const;
    void setRows(int rows);
    int Cols() const;
    void setCols(int cols);

    QString TextMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);
    // Empties every cell (captions and row heads too); the counts stay.
    void Clear();

    // A data cell's background and text colour (an invalid colour: the
    // grid's own). Kept by position, whatever the cell's text.
    QColor CellBackColor(int row, int col) const;
    void setCellBackColor(int row, int col, const QColor& colour);
    QColor CellForeColor(int row, int col) const;
    void setCellForeColor(int row, int col, const QColor& colour);
    // The text colour of data cells that have none set, from their place
    // (0-based data row and column, fixed ones not counted) and text, worked
    // out when the cell is shown; an invalid colour: the grid's own. An empty
    // rule: none.
    using ForeColorRule = std::function<QColor(int dataRow, int dataCol, const QString& text)>;
    void setForeColorRule(ForeColorRule rule);

    bool Redraw() const { return redraw_; }
    void setRedraw(bool on);

    // The current cell and the far corner of the selection (grid rows and
    // columns, fixed ones counted). Setting Row or Col also moves the
    // corner there, as the grid always did.
    int Row() const { return row_; }
    void setRow(int row);
    int Col() const { return col_; }
    void setCol(int col);
    int RowSel() const { return rowSel_; }
    void setRowSel(int row);
    int ColSel() const { return colSel_; }
    void setColSel(int col);

    // Column widths in twips (1440 to the inch).
    int ColWidth(int col) const;
    void setColWidth(int col, int twips);
    // Twips <-> pixels at this widget's resolution.
    int twipsToPixels(int twips) const;
    int pixelsToTwips(int pixels) const;

    FlexGridModel* gridModel() const { return model_; }

    // Data columns that stay in place while the others scroll sideways: the
    // first n in the order shown (after any moves). 0 (the default): none.
    int FrozenCols() const { return frozenCols_; }
    void setFrozenCols(int n);
    // The view that draws the frozen columns over the grid (nullptr before
    // any were frozen).
    QTableView* frozenView() const { return frozen_; }
    // Scrolls as the view does, never leaving the cell under the frozen columns.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // Shows the rows of a result: Rows() becomes the result's rows + 1 and
    // Cols() its fields + 1; column 0 numbers the rows, row 0 keeps its
    // captions. Setting Rows or Cols, or Clear, turns it back into texts.
    void showResult(std::shared_ptr<const ResultTable> rows);
    // Takes in the rows the result gained since (rowsChanged follows).
    void resultGrew();
    bool showsResult() const { return model_->result_ != nullptr; }

Q_SIGNALS:
    // The row count changed (for watching the grid grow).
    void rowsChanged(int rows);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void applySelection();
    void followView(const QModelIndex& current);
    void syncFrozen();
    void placeFrozen();
    int frozenWidth() const;
    FlexGridModel* model_;
    QTableView* frozen_ = nullptr;
    int frozenCols_ = 0;
    bool redraw_ = true;
    int row_ = 0, col_ = 0, rowSel_ = 0, colSel_ = 0;
    bool applying_ = false;
    int col0Twips_ = -1;  // the row-number column's width once set
};

} // namespace kva
