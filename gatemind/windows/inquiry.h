#pragma once
// The inquiry runner: every swipe-record inquiry of the console (the inquiry
// dialogs, the all-records and today's-records menus, the employee list's
// history) builds a SELECT with bound values and hands it here. The runner
// makes it the data environment's current inquiry (rsInquiry, which the
// result window counts, exports and prints), fills the result grid from the
// same text on the shared connection and shows the result window modally.
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>

class QWidget;

namespace gm {

class FlexGrid;
class frmShowData;

// Word numbers of the result grid's captions.
inline constexpr int kInquiryCaptionBase = 461;  // column n: word 461 + n
inline constexpr int kPeriodCaptions[] = {462, 463, 464, 900, 901};

// Who shows the filled result window; the default shows it modally. Tests
// install their own to look at the window instead (empty: the default).
using ResultWindowRunner = std::function<void(frmShowData& window)>;
void setResultWindowRunner(ResultWindowRunner runner);

} // namespace gm

namespace gm::Module1 {

// The kind of the last inquiry: "All", "Today", "ID", "Date" or "Period"
// (module state; the result window loads it from Inquiry\InquiryMode).
QString InquiryMode();
void setInquiryModeState(const QString& mode);
// Loads it from DI-Roriz\Inquiry\InquiryMode (default "Date").
void LoadInquiryMode();

// Runs the inquiry and shows the result window (its Tag set to tag) until
// the operator closes it. A text the database refuses shows the database's
// description in a message box and the window stays closed: false then.
// When the shared connection cannot be opened the window still shows, with
// the grid as it was.
bool ShowInquiry(const QString& sql, const QVariantList& values = {}, const QString& tag = QString(),
                 QWidget* parent = nullptr);

// The part of ShowInquiry before the window shows: the data environment's
// Inquiry command gets the text and runs, then the grid is filled from the
// shared connection. False with the database's description in *error when
// the text fails.
bool RunInquiry(const QString& sql, const QVariantList& values, FlexGrid* grid, QString* error = nullptr);

// Fills the grid from an active query positioned before its first row:
// captions by InquiryMode, row numbers in column 0, each value as shown text
// (Null empty), the grid grown 100 rows at a time and cut to size at the
// end. selectFirst selects data row 1 across every data column. Pending
// window events run between chunks of rows (user input held back).
bool FillGrid(QSqlQuery& query, FlexGrid* grid, bool selectFirst, QString* error = nullptr);
// Sets each column's width to its longest text (caption included) as the
// grid's form measures it, plus 320 twips; an empty column gets 320.
void FitGridColumns(FlexGrid* grid);
// Selects data row `row` across all data columns.
void SelectFirstRow(FlexGrid* grid, int row);

} // namespace gm::Module1
