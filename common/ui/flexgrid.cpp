/*
 * Gives a table view the addressing of a grid whose row 0 and column 0 are headings, while the
 * model underneath holds data cells only, so a grid position is one more than its model index. The
 * model takes its texts either from its own string lists or from a bound result with written cells
 * laid over it; changing the grid's size turns a bound result into own lists. Writes signal the
 * view at once, or only mark the model dirty while redraw is off. The current cell and range are
 * kept in grid numbers and synchronised with the view's selection in both directions. Frozen
 * columns are a second view over the same model and selection.
 */
#include "common/ui/flexgrid.h"

#include "common/export.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>

namespace kva {

// ------------------------------------------------------------------ model

int FlexGridModel::rowCount(const QModelIndex& parent) const {
    // For a bound result the count is the number of rows announced to the views, not what the
    // result holds by now; grow() closes the difference with the proper insert signals.
    if (parent.isValid()) return 0;
    return result_ ? resultRows_ : int(cells_.size());
}

int FlexGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : dataCols_; }

QVariant FlexGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return QVariant();
    if (role == Qt::BackgroundRole || role == Qt::ForegroundRole) {
        // A colour set for the cell itself wins over the rule, and the rule is asked for text
        // colours only. An invalid colour from the rule leaves the view its default.
        const QHash<qint64, QColor>& colours = role == Qt::BackgroundRole ? back_ : fore_;
        const auto it = colours.constFind(key(index.row(), index.column()));
        if (it != colours.constEnd()) return QVariant(*it);
        if (role == Qt::ForegroundRole && foreRule_) {
            const QColor c = foreRule_(index.row(), index.column(), cellText(index.row(), index.column()));
            if (c.isValid()) return QVariant(c);
        }
        return QVariant();
    }
    if (role != Qt::DisplayRole) return QVariant();
    return cellText(index.row(), index.column());
}

QString FlexGridModel::cellText(int row, int col) const {
    if (!result_) {
        if (row < 0 || row >= cells_.size()) return QString();
        return cells_[row].value(col);
    }
    // A text written over a bound result hides the result's own value at that cell. The empty
    // check spares a lookup per cell in the usual case where nothing was written.
    if (!written_.isEmpty()) {
        const auto it = written_.constFind(key(row, col));
        if (it != written_.constEnd()) return *it;
    }
    // Formatted when shown: only the cells on screen (or asked for) cost anything.
    if (col >= result_->fieldCount()) return QString();
    return displayText(result_->value(row, col));
}

// Rows of a bound result are numbered from 1 unless a heading was written for them. Such headings
// share the hash of written cells under column -1, which no data cell uses.
QString FlexGridModel::rowHead(int row) const {
    if (!result_) return rowHeads_.value(row);
    if (!written_.isEmpty()) {
        const auto it = written_.constFind(key(row, -1));
        if (it != written_.constEnd()) return *it;
    }
    return row >= 0 && row < resultRows_ ? QString::number(row + 1) : QString();
}

QVariant FlexGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Horizontal) return section < captions_.size() ? captions_[section] : QString();
    return rowHead(section);
}

// The result must not be null; showResult() checks that. Texts written over an earlier result go
// with it, since they belonged to its rows.
void FlexGridModel::bind(std::shared_ptr<const ResultTable> rows) {
    beginResetModel();
    cells_.clear();
    rowHeads_.clear();
    written_.clear();
    result_ = std::move(rows);
    resultRows_ = result_->rowCount();
    dataCols_ = result_->fieldCount();
    while (captions_.size() < dataCols_) captions_.append(QString());
    // Captions survive a new result and are only fitted to its field count: three captions and
    // five fields give two empty ones at the end, five captions and three fields lose the last
    // two.
    captions_ = captions_.mid(0, dataCols_);
    endResetModel();
}

// Copies the bound result into the model's own lists so that it can be resized. Written texts and
// row numbers come along because the copy is read through cellText() and rowHead(). No signal is
// needed, as neither the size nor any shown text changes. Each cell gets formatted here, which is
// costly for a large result.
void FlexGridModel::unbind() {
    if (!result_) return;
    QVector<QStringList> cells;
    QStringList heads;
    cells.reserve(resultRows_);
    for (int r = 0; r < resultRows_; ++r) {
        QStringList row;
        for (int c = 0; c < dataCols_; ++c) row.append(cellText(r, c));
        cells.append(row);
        heads.append(rowHead(r));
    }
    // The result may be let go only now: the loop above reads through it, and from here on
    // cellText() and rowHead() use the own lists.
    result_.reset();
    resultRows_ = 0;
    written_.clear();
    cells_ = std::move(cells);
    rowHeads_ = std::move(heads);
}

bool FlexGridModel::grow() {
    if (!result_) return false;
    const int n = result_->rowCount();
    if (n <= resultRows_) return false;
    // Qt wants the first and last new row, both included: growing from 100 to 150 rows announces
    // 100 to 149. The count changes between the begin and end calls, as views may ask for it in
    // either.
    beginInsertRows(QModelIndex(), resultRows_, n - 1);
    resultRows_ = n;
    endInsertRows();
    return true;
}

// Columns are settled before rows, so that new rows are built with the new width. Afterwards every
// own row has exactly dataCols_ texts and there is one heading per row and one caption per column;
// setTextMatrix() indexes these lists directly and relies on it.
void FlexGridModel::resize(int dataRows, int dataCols) {
    unbind();
    const int oldRows = int(cells_.size());
    if (dataCols != dataCols_) {
        if (dataCols > dataCols_) {
            // Going from 2 to 5 data columns inserts 2 to 4; the removal below likewise names the
            // columns past the new end.
            beginInsertColumns(QModelIndex(), dataCols_, dataCols - 1);
            dataCols_ = dataCols;
            for (QStringList& r : cells_)
                while (r.size() < dataCols) r.append(QString());
            while (captions_.size() < dataCols) captions_.append(QString());
            endInsertColumns();
        } else {
            beginRemoveColumns(QModelIndex(), dataCols, dataCols_ - 1);
            dataCols_ = dataCols;
            for (QStringList& r : cells_) r = r.mid(0, dataCols);
            captions_ = captions_.mid(0, dataCols);
            endRemoveColumns();
        }
    }
    if (dataRows > oldRows) {
        beginInsertRows(QModelIndex(), oldRows, dataRows - 1);
        QStringList empty;
        for (int c = 0; c < dataCols_; ++c) empty.append(QString());
        cells_.reserve(dataRows);
        for (int r = oldRows; r < dataRows; ++r) {
            cells_.append(empty);
            rowHeads_.append(QString());
        }
        endInsertRows();
    } else if (dataRows < oldRows) {
        beginRemoveRows(QModelIndex(), dataRows, oldRows - 1);
        // Texts and headings are cut together, inside the begin and end calls, so the views never
        // see a count that disagrees with the lists.
        cells_.resize(dataRows);
        rowHeads_ = rowHeads_.mid(0, dataRows);
        endRemoveRows();
    }
}

// ------------------------------------------------------------------- grid

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent), model_(new FlexGridModel(this)) {
    // setModel() gives the view its selection model, so it has to come before the connection to
    // that model below.
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setWordWrap(false);
    model_->resize(1, 1);  // the grid starts with 2 rows and 2 columns
    // Moves made in the view by mouse or keyboard reach the grid's row and column through this
    // connection.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { followView(current); });
}

// Counts the heading row: 10 data rows make 11.
int FlexGrid::Rows() const { return model_->rowCount() + 1; }

void FlexGrid::setRows(int rows) {
    rows = qMax(rows, FixedRows());
    // Asking for the present size does nothing, so a bound result stays bound; any real change
    // makes the model copy it first.
    if (rows == Rows()) return;
    model_->resize(rows - 1, model_->dataCols_);
    // Row and range end are pulled back inside a grid that shrank: row 8 becomes 4 when 5 rows
    // remain.
    row_ = qMin(row_, rows - 1);
    rowSel_ = qMin(rowSel_, rows - 1);
    Q_EMIT rowsChanged(rows);
}

int FlexGrid::Cols() const { return model_->dataCols_ + 1; }

void FlexGrid::setCols(int cols) {
    cols = qMax(cols, FixedCols());
    if (cols == Cols()) return;
    // As with rows, a change of width copies a bound result into own lists; rowsChanged is not
    // sent, since the row count stays.
    model_->resize(model_->rowCount(), cols - 1);
    col_ = qMin(col_, cols - 1);
    colSel_ = qMin(colSel_, cols - 1);
}

// A position outside the grid reads as empty. Inside, (0, 0) is the corner, the rest of row 0 the
// captions and column 0 the row headings; (3, 2) is data cell (2, 1) of the model.
QString FlexGrid::TextMatrix(int row, int col) const {
    if (row < 0 || col < 0 || row >= Rows() || col >= Cols()) return QString();
    if (row == 0) return col == 0 ? model_->corner_ : model_->captions_.value(col - 1);
    if (col == 0) return model_->rowHead(row - 1);
    return model_->cellText(row - 1, col - 1);
}

// Positions outside the grid are ignored, so writing never enlarges it; callers set the rows and
// columns first.
void FlexGrid::setTextMatrix(int row, int col, const QString& text) {
    if (row < 0 || col < 0 || row >= Rows() || col >= Cols()) return;
    // With redraw off a write leaves only the dirty mark, and setRedraw(true) then sends one
    // signal for the whole grid instead of one per cell.
    const bool quiet = !redraw_;
    if (row == 0) {
        if (col == 0) {
            model_->corner_ = text;
            return;
        }
        model_->captions_[col - 1] = text;
        if (quiet) model_->dirty_ = true;
        else Q_EMIT model_->headerDataChanged(Qt::Horizontal, col - 1, col - 1);
        return;
    }
    if (col == 0) {
        if (model_->result_) model_->written_.insert(FlexGridModel::key(row - 1, -1), text);
        else model_->rowHeads_[row - 1] = text;
        if (quiet) model_->dirty_ = true;
        else Q_EMIT model_->headerDataChanged(Qt::Vertical, row - 1, row - 1);
        return;
    }
    // A bound result is shared and const, so the new text is kept beside it and the result itself
    // stays as it was.
    if (model_->result_) model_->written_.insert(FlexGridModel::key(row - 1, col - 1), text);
    else model_->cells_[row - 1][col - 1] = text;
    if (quiet) {
        model_->dirty_ = true;
    } else {
        const QModelIndex i = model_->index(row - 1, col - 1);
        Q_EMIT model_->dataChanged(i, i);
    }
}

// An invalid colour means none was set for the cell.
QColor FlexGrid::CellBackColor(int row, int col) const {
    return model_->back_.value(FlexGridModel::key(row - 1, col - 1));
}

// Gives only a colour set for this very cell; one that comes from the colour rule is not reported
// here.
QColor FlexGrid::CellForeColor(int row, int col) const {
    return model_->fore_.value(FlexGridModel::key(row - 1, col - 1));
}

void FlexGrid::setCellBackColor(int row, int col, const QColor& colour) {
    if (row < 1 || col < 1 || row >= Rows() || col >= Cols()) return;
    const qint64 k = FlexGridModel::key(row - 1, col - 1);
    // An invalid colour takes the entry away, which returns the cell to the view's default.
    // Heading cells are refused above, as the colours are keyed by data cell.
    if (colour.isValid()) model_->back_.insert(k, colour);
    else model_->back_.remove(k);
    if (!redraw_) {
        model_->dirty_ = true;
        return;
    }
    const QModelIndex i = model_->index(row - 1, col - 1);
    Q_EMIT model_->dataChanged(i, i, {Qt::BackgroundRole});
}

void FlexGrid::setCellForeColor(int row, int col, const QColor& colour) {
    if (row < 1 || col < 1 || row >= Rows() || col >= Cols()) return;
    const qint64 k = FlexGridModel::key(row - 1, col - 1);
    // Removing the cell's own colour hands it back to the colour rule, if there is one.
    if (colour.isValid()) model_->fore_.insert(k, colour);
    else model_->fore_.remove(k);
    if (!redraw_) {
        model_->dirty_ = true;
        return;
    }
    const QModelIndex i = model_->index(row - 1, col - 1);
    Q_EMIT model_->dataChanged(i, i, {Qt::ForegroundRole});
}

void FlexGrid::setForeColorRule(ForeColorRule rule) {
    // The rule's answers are not stored: it is asked each time a cell's text colour is wanted, so
    // it should be quick. The signal below makes the view ask again.
    model_->foreRule_ = std::move(rule);
    if (model_->rowCount() > 0 && model_->columnCount() > 0)
        Q_EMIT model_->dataChanged(model_->index(0, 0),
                                   model_->index(model_->rowCount() - 1, model_->columnCount() - 1),
                                   {Qt::ForegroundRole});
}

// Empties the texts, captions and headings but keeps the number of rows and columns; the colours
// are not touched.
void FlexGrid::Clear() {
    if (model_->result_) {
        // Every cell empties: the result's texts are not needed first.
        const int rows = model_->resultRows_, cols = model_->dataCols_;
        model_->result_.reset();
        model_->resultRows_ = 0;
        model_->written_.clear();
        // Own lists of the same size take the result's place, so the views need no insert or
        // remove signals.
        model_->cells_ = QVector<QStringList>(rows, QStringList(QVector<QString>(cols)));
        model_->rowHeads_ = QStringList(QVector<QString>(rows));
    }
    for (QStringList& r : model_->cells_)
        for (QString& s : r) s.clear();
    for (QString& s : model_->captions_) s.clear();
    for (QString& s : model_->rowHeads_) s.clear();
    model_->corner_.clear();
    if (!redraw_) {
        model_->dirty_ = true;
        return;
    }
    // Rows() counts the heading and model indexes start at 0, so the last data row is Rows() - 2:
    // a grid of 5 rows has model rows 0 to 3.
    if (!model_->cells_.isEmpty() && model_->dataCols_ > 0)
        Q_EMIT model_->dataChanged(model_->index(0, 0), model_->index(Rows() - 2, Cols() - 2));
    Q_EMIT model_->headerDataChanged(Qt::Horizontal, 0, qMax(0, Cols() - 2));
    Q_EMIT model_->headerDataChanged(Qt::Vertical, 0, qMax(0, Rows() - 2));
}

void FlexGrid::showResult(std::shared_ptr<const ResultTable> rows) {
    // Null leaves the present contents in place. Otherwise the grid shares the result and reads it
    // as cells are shown, so it must stay alive and unchanged apart from rows added at its end.
    if (!rows) return;
    model_->bind(std::move(rows));
    // The new result may be smaller: with 3 data rows Rows() is 4, and a current row of 8 becomes
    // 3.
    row_ = qMin(row_, Rows() - 1);
    rowSel_ = qMin(rowSel_, Rows() - 1);
    col_ = qMin(col_, Cols() - 1);
    colSel_ = qMin(colSel_, Cols() - 1);
    Q_EMIT rowsChanged(Rows());
}

void FlexGrid::resultGrew() {
    // To be called after rows were added to the bound result. Nothing is sent when there are none,
    // or when the grid has gone over to its own lists.
    if (model_->grow()) Q_EMIT rowsChanged(Rows());
}

void FlexGrid::setRedraw(bool on) {
    // Calls do not nest: after two calls with false, a single true turns drawing on again.
    if (on == redraw_) return;
    redraw_ = on;
    setUpdatesEnabled(on);
    if (on && model_->dirty_) {
        // One signal over all cells and headings stands for every write made while redraw was off.
        model_->dirty_ = false;
        if (Rows() > 1 && Cols() > 1)
            Q_EMIT model_->dataChanged(model_->index(0, 0), model_->index(Rows() - 2, Cols() - 2));
        Q_EMIT model_->headerDataChanged(Qt::Horizontal, 0, qMax(0, Cols() - 2));
        Q_EMIT model_->headerDataChanged(Qt::Vertical, 0, qMax(0, Rows() - 2));
    }
}

// Moving the row collapses the range to the current cell. To select a range, set row and column
// first and the range ends afterwards: the other order loses the ends.
void FlexGrid::setRow(int row) {
    row_ = rowSel_ = qBound(0, row, Rows() - 1);
    colSel_ = col_;
    applySelection();
}

void FlexGrid::setCol(int col) {
    col_ = colSel_ = qBound(0, col, Cols() - 1);
    rowSel_ = row_;
    applySelection();
}

void FlexGrid::setRowSel(int row) {
    // Only the range end moves; the current cell stays, and the end may lie before it.
    rowSel_ = qBound(0, row, Rows() - 1);
    applySelection();
}

void FlexGrid::setColSel(int col) {
    colSel_ = qBound(0, col, Cols() - 1);
    applySelection();
}

// The view shows the selection of the data cells the range covers.
void FlexGrid::applySelection() {
    QItemSelectionModel* sm = selectionModel();
    if (!sm) return;
    // Setting the current index below makes the view report a move; without this flag followView()
    // would answer it by collapsing the range being shown.
    applying_ = true;
    // Headings cannot be selected in the view, so the range starts at 1 at the least: rows 0 to 3
    // show as 1 to 3, while 0 to 0 gives r1 = 1 above r2 = 0 and clears the selection.
    const int r1 = qMax(1, qMin(row_, rowSel_)), r2 = qMax(row_, rowSel_);
    const int c1 = qMax(1, qMin(col_, colSel_)), c2 = qMax(col_, colSel_);
    if (row_ >= 1 && col_ >= 1)
        sm->setCurrentIndex(model_->index(row_ - 1, col_ - 1), QItemSelectionModel::NoUpdate);
    if (r2 >= 1 && c2 >= 1 && r1 <= r2 && c1 <= c2)
        sm->select(QItemSelection(model_->index(r1 - 1, c1 - 1), model_->index(r2 - 1, c2 - 1)),
                   QItemSelectionModel::ClearAndSelect);
    else
        sm->clearSelection();
    applying_ = false;
}

void FlexGrid::followView(const QModelIndex& current) {
    // Only moves that began in the view are taken over; each one makes the range a single cell.
    if (applying_ || !current.isValid()) return;
    row_ = rowSel_ = current.row() + 1;
    col_ = colSel_ = current.column() + 1;
}

// A twip is 1/1440 inch: at 96 dots per inch 1500 twips are 100 pixels.
int FlexGrid::twipsToPixels(int twips) const { return qRound(double(twips) * logicalDpiX() / 1440.0); }

int FlexGrid::pixelsToTwips(int pixels) const {
    const int dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return qRound(double(pixels) * 1440.0 / dpi);
}

int FlexGrid::ColWidth(int col) const {
    if (col < 0 || col >= Cols()) return 0;
    if (col == 0) {
        // A header not laid out yet has no width of its own.
        if (col0Twips_ >= 0) return col0Twips_;
        // The size hint stands in while the heading is hidden or has no width yet.
        const int px = verticalHeader()->isVisible() && verticalHeader()->width() > 0
                           ? verticalHeader()->width()
                           : verticalHeader()->sizeHint().width();
        return pixelsToTwips(px);
    }
    return pixelsToTwips(columnWidth(col - 1));
}

void FlexGrid::setColWidth(int col, int twips) {
    if (col < 0 || col >= Cols()) return;
    const int px = qMax(0, twipsToPixels(twips));
    if (col == 0) {
        // The heading column's width is remembered in twips and read back exactly. Other columns
        // are kept in pixels, so theirs can come back rounded: 1000 twips at 96 dots per inch
        // become 67 pixels, read as 1005.
        col0Twips_ = qMax(0, twips);
        verticalHeader()->setFixedWidth(px);
    }
    else setColumnWidth(col - 1, px);
}

// ---------------------------------------------------------- frozen columns

void FlexGrid::setFrozenCols(int n) {
    // A negative count is taken as 0. The second view is made on first need and afterwards only
    // hidden or shown, so its connections are made once.
    frozenCols_ = qMax(0, n);
    if (frozenCols_ > 0 && !frozen_) {
        // A second view over the same model and selection, laid over the
        // left of the viewport, showing only the frozen columns.
        frozen_ = new QTableView(this);
        frozen_->setObjectName(objectName() + QStringLiteral("Frozen"));
        frozen_->setModel(model_);
        // With one selection model for both views, a cell picked in either is current in both, and
        // the grid's row and column follow.
        frozen_->setSelectionModel(selectionModel());
        frozen_->setFocusPolicy(Qt::NoFocus);
        frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        frozen_->verticalHeader()->hide();
        frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        frozen_->horizontalHeader()->setHighlightSections(false);
        frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frozen_->setWordWrap(false);
        frozen_->setFrameShape(QFrame::NoFrame);
        viewport()->stackUnder(frozen_);
        // Each view's vertical scrolling drives the other's. This does not go round for ever,
        // because a scroll bar sends nothing when set to the value it already has.
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QAbstractSlider::setValue);
        // Anything that changes the columns' widths, order or number makes the copy stale, so each
        // of these signals brings it back in line.
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { syncFrozen(); });
        connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { syncFrozen(); });
        connect(model_, &QAbstractItemModel::modelReset, this, [this] { syncFrozen(); });
        connect(model_, &QAbstractItemModel::columnsInserted, this, [this] { syncFrozen(); });
        connect(model_, &QAbstractItemModel::columnsRemoved, this, [this] { syncFrozen(); });
    }
    syncFrozen();
}

void FlexGrid::syncFrozen() {
    if (!frozen_) return;
    frozen_->setVisible(frozenCols_ > 0);
    if (frozenCols_ == 0) return;
    QHeaderView* mine = horizontalHeader();
    QHeaderView* theirs = frozen_->horizontalHeader();
    // The same order, widths and row heights; only the frozen ones shown.
    for (int v = 0; v < mine->count(); ++v) {
        const int logical = mine->logicalIndex(v);
        // Places are settled from left to right: moving a section to place v shifts only those
        // from v on, so the places already done stay right.
        if (theirs->visualIndex(logical) != v) theirs->moveSection(theirs->visualIndex(logical), v);
        frozen_->setColumnWidth(logical, columnWidth(logical));
        // Frozen means the first columns as shown, not as numbered in the model: a column dragged
        // into the first places becomes frozen, and the one it pushes out is freed.
        frozen_->setColumnHidden(logical, v >= frozenCols_ || isColumnHidden(logical));
    }
    frozen_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    placeFrozen();
}

// A hidden column uses up one of the frozen places but adds no width: three frozen columns of 80,
// 60 (hidden) and 50 pixels cover 130.
int FlexGrid::frozenWidth() const {
    int w = 0;
    for (int v = 0; v < frozenCols_ && v < horizontalHeader()->count(); ++v) {
        const int logical = horizontalHeader()->logicalIndex(v);
        if (!isColumnHidden(logical)) w += columnWidth(logical);
    }
    return w;
}

void FlexGrid::placeFrozen() {
    if (!frozen_ || frozenCols_ == 0) return;
    // The second view starts right of the row headings, inside the frame, and is taller than the
    // viewport by the height of the column headings, since it shows its own.
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), frozenWidth(),
                         viewport()->height() + horizontalHeader()->height());
    frozen_->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void FlexGrid::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    // Placed after the base class has handled the new size, because the height is taken from the
    // viewport.
    placeFrozen();
}

void FlexGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    // A cell right of the frozen columns is never left under them.
    if (!frozen_ || frozenCols_ == 0 || !index.isValid() ||
        horizontalHeader()->visualIndex(index.column()) < frozenCols_) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // The base class scrolls first; only then can the cell's position be compared with the width
    // the frozen columns cover.
    QTableView::scrollTo(index, hint);
    const int left = columnViewportPosition(index.column());
    const int covered = frozenWidth();
    if (left < covered) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (covered - left));
}

} // namespace kva
