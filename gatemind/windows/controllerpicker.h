#pragma once
// The controller picker: the window in which the operator chooses the
// controllers a command word runs against (the tree's toolbar, the clock
// dialog, the rights and personnel windows hand it words such as "SetupAll",
// "TimeAll", "EncodeAll"). One cell per controller in door-number order, five
// to a row; a click picks or unpicks, Select All picks every controller that
// may be picked. OK marks the picked ones in PickedControllers() (Use) and
// hands the word to the command window, which runs it for each of them.
//
// The cells keep the pick as data, one state per controller; the form only
// paints it. The rules below are widget-free so tests drive them directly.
#include "gatemind/link/controllers.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

class QWidget;

namespace gm {

// Shows the picker for a command word, modally. After OK the picked
// controllers are marked in PickedControllers() and the command window runs
// the word; the call returns when the picker and that window have closed.
// True when the operator chose OK.
bool openControllerPicker(const QString& word, QWidget* parent = nullptr);

namespace picker {

// One Door row as the picker reads it. A Null reads as empty text; a Null
// reader type as the console's default reader type.
struct Row {
    QString doorNo;
    QString description;
    QString ipPhone;
    int readerType = 0;
    QString isElevator;  // as stored, "" for Null
};

// Every Door row in door-number order; false (and *error) when the read fails.
bool readRows(const QSqlDatabase& db, int defaultReaderType, QList<Row>* rows, QString* error);

// Whether a controller may be picked for a word. Reader type 11 only for
// "SetupAll" and "OpenDoorAll"; for "UploadElevator" only elevator
// controllers (an IsElevator that is not stored counts as one).
bool available(const QString& word, int readerType, const QString& isElevator);

enum class Cell { Empty, NotChosen, Chosen, Unavailable };

// Where controller n (from 1) sits: row (n - 1) / 5, column (n - 1) % 5.
struct Place {
    int row = 0;
    int col = 0;
    bool operator==(const Place&) const = default;
};
Place placeOf(int n);

// The cells of one opening.
class Cells {
public:
    // The grid before a fill, and after a fill of no controllers.
    static constexpr int kDesignRows = 2, kDesignCols = 2;

    // Lays out the rows for a word: as many columns as controllers, five at
    // most; (count / 5) + 1 grid rows, so a multiple of five leaves an empty
    // last row. Nothing starts picked, except a controller that is the only
    // one the word may go to.
    void fill(const QList<Row>& rows, const QString& word);
    int rowCount() const { return rows_; }
    int colCount() const { return cols_; }
    int count() const { return int(states_.size()); }
    // Controller n (from 1) at a cell; 0 for a cell of no controller.
    int controllerAt(int row, int col) const;
    Cell state(int row, int col) const;
    Cell stateOf(int n) const { return states_.value(n - 1, Cell::Empty); }
    QString text(int row, int col) const;
    // A click: chosen and not chosen swap; other cells stay.
    void click(int row, int col);
    // Every controller that may be picked is picked.
    void selectAll();
    // The controllers in collection order (key "n"), Use from the picks.
    void fillCollection(Controllers& c) const;
    void markUse(Controllers& c) const;

private:
    QList<Row> rows_list_;
    QList<Cell> states_;
    int rows_ = kDesignRows;
    int cols_ = kDesignCols;
};

} // namespace picker
} // namespace gm
