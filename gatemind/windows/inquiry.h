#pragma once
// The inquiry runner: every swipe-record inquiry of the console (the inquiry
// dialogs, the all-records and today's-records menus, the employee list's
// history) builds a SELECT with bound values and hands it here. The runner
// makes it the data environment's current inquiry and reads its rows once,
// on a worker thread with its own connection, page by page into a result
// table. The result grid shows that table as it grows, and rsInquiry, which
// the result window counts, exports and prints, reads the same table: the
// rows are held once. The UI thread never waits for the rows.
#include "common/resulttable.h"
#include "gatemind/windows/inquirymode.h"

#include <QString>
#include <QVariantList>
#include <functional>

class QWidget;

namespace kva {
class FlexGrid;
}

namespace gm {

using kva::FlexGrid;
class frmShowData;

// Word numbers of the result grid's captions.
inline constexpr int kInquiryCaptionBase = 461;  // column n: word 461 + n
inline constexpr int kPeriodCaptions[] = {462, 463, 464, 900, 901};

// Who shows the result window. The default shows it application-modal as
// soon as the first rows are in (the rest keep arriving, and the window's
// exports wait for them). A runner installed by tests is handed the window
// once the whole result is in, and the window is deleted after it returns
// (empty: the default).
using ResultWindowRunner = std::function<void(frmShowData& window)>;
void setResultWindowRunner(ResultWindowRunner runner);

} // namespace gm

namespace gm::Module1 {

// Starts the inquiry and shows the result window (its Tag set to tag) once
// rows are in; returns at once. A text the database refuses shows the
// database's description in a message box and no window (also when the
// reading fails later on: the window closes then).
void ShowInquiry(const QString& sql, const QVariantList& values = {}, const QString& tag = QString(),
                 QWidget* parent = nullptr);

// How the inquiry dialogs have their result window shown.
struct InquiryWindowOptions {
    QString tag;                     // the window's Tag ("login", "door" or "")
    bool readerTabIsSecond = false;  // with "door": the reader dialog asked for a card's doors
    // The kind of inquiry the window lays out and prints by ("Period" or
    // another); empty: the stored kind (Inquiry\InquiryMode), which the
    // setting keeps either way.
    QString mode;
    // Runs once the operator closed the window (not when none was shown).
    std::function<void()> closed;
};
void ShowInquiry(const QString& sql, const QVariantList& values, const InquiryWindowOptions& options,
                 QWidget* parent = nullptr);

// What the caller of RunInquiry hears, on the grid's thread.
struct InquiryEvents {
    // The grid holds its first rows (or the whole result, when it has none).
    std::function<void()> firstRows;
    // Every row is in (ok), or the text failed with the database's description.
    std::function<void(bool ok, const QString& error)> ended;
};

// The part of ShowInquiry before the window shows: the data environment's
// Inquiry command gets the text (rsInquiry closed), rsAccess is opened when
// closed, and the rows are read on a worker into the grid (FillGrid once the
// fields are known) and into rsInquiry. Returns at once; false (with
// *error) only when no inquiry could be started. The reading stops when the
// grid is deleted (rsInquiry is closed then), or when another inquiry starts
// on the same grid. While it runs the pointer shows the application is busy.
bool RunInquiry(const QString& sql, const QVariantList& values, FlexGrid* grid, InquiryEvents events = {},
                QString* error = nullptr);

// Makes the grid show a result: captions by InquiryMode, row numbers in
// column 0, each value as shown text (Null empty; dates as shown), formatted
// when a cell is shown. selectFirst selects data row 1 across every data
// column (when rows come later, RunInquiry selects it then). The period
// layout is fitted to its captions here; RunInquiry fits it to the first
// rows when they come, and to every row at the end when the grid is not on
// screen by then.
void FillGrid(std::shared_ptr<const kva::ResultTable> rows, FlexGrid* grid, bool selectFirst);
// Sets each column's width to its longest text (caption included) as the
// grid's form measures it, plus 320 twips; an empty column gets 320.
void FitGridColumns(FlexGrid* grid);
// Selects data row `row` across all data columns.
void SelectFirstRow(FlexGrid* grid, int row);

} // namespace gm::Module1
