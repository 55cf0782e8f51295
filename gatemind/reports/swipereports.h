#pragma once
// The console's printed reports, as the report layer's models:
//   DataReport1  the swipe list of an inquiry result; title, print date, page
//                number and six of its eight columns follow the report options;
//   DataReport4  the period report: per person and day the first and last swipe;
//                title, date and page options only;
//   DataReport5  the employee list;
//   DataReport3  the access groups' members.
// openReport shows one over the record set its window left ready: rsInquiry
// (the result window's rows, read once), rsQueryEmployee, rsEncodeReport.
#include "common/report/preview.h"
#include "gatemind/core/consolesettings.h"

#include <array>
#include <memory>

class QWidget;

namespace gm::reports {

// The optional columns of the swipe list, in packing order: name, card,
// employee number, date, door, status.
inline constexpr int kSwipeColumns = 6;
// Where each shown column starts (twips): packed from the left in that
// order, each after the designed widths of the shown ones before it; -1 for
// a hidden column.
std::array<int, kSwipeColumns> packSwipeColumns(const std::array<bool, kSwipeColumns>& shown);
// The options' column choice (a flag counts only when it is 1).
std::array<bool, kSwipeColumns> swipeColumnsShown(const ConsoleValues& options);

kva::report::Report DataReport1(const ConsoleValues& options, std::shared_ptr<const kva::report::Data> rows);
kva::report::Report DataReport4(const ConsoleValues& options, std::shared_ptr<const kva::report::Data> rows);
kva::report::Report DataReport5(std::shared_ptr<const kva::report::Data> rows);
kva::report::Report DataReport3(std::shared_ptr<const kva::report::Data> rows);

// The preview's texts in the user's language.
kva::report::PreviewTexts previewTexts();

// Builds the named report over its record set (opened when it is closed)
// and shows its preview modally. A set that cannot be read is said with the
// reason; false for a name that is no report.
bool openReport(const QString& name, QWidget* parent);

} // namespace gm::reports
