#pragma once
// The "one day" or "from ... to" choice of the record exports: two options
// with their date boxes, placed on the first two rows of a grid.
#include "common/ui/dateedit.h"
#include "gatemind/records/recordexport.h"

#include <optional>

class QGridLayout;
class QRadioButton;
class QWidget;

namespace gm::reports {

struct RangeControls {
    QRadioButton* opDate = nullptr;
    kva::DateEdit* DTPDate = nullptr;
    QRadioButton* opPeriod = nullptr;
    kva::DateTimeEdit* DTPStart = nullptr;
    kva::DateTimeEdit* DTPEnd = nullptr;

    // Made on `parent` with today's date and the clock's time, laid out on
    // rows 0 and 1 of `grid`.
    static RangeControls build(QWidget* parent, QGridLayout* grid);
    // Whether either option is ticked.
    bool ticked() const;
    // The range the ticked option names; none while neither is ticked or
    // while its date box holds a refused entry (the box has said so).
    std::optional<RecordRange> chosen();
};

} // namespace gm::reports
