#pragma once
// The "one day" or "from ... to" choice of the record exports: two options
// with their date boxes, placed on the first two rows of a grid.
#include "gatemind/records/recordexport.h"

#include <optional>

class QDateEdit;
class QDateTimeEdit;
class QGridLayout;
class QRadioButton;
class QWidget;

namespace gm::reports {

struct RangeControls {
    QRadioButton* opDate = nullptr;
    QDateEdit* DTPDate = nullptr;
    QRadioButton* opPeriod = nullptr;
    QDateTimeEdit* DTPStart = nullptr;
    QDateTimeEdit* DTPEnd = nullptr;

    // Made on `parent` with today's date and the clock's time, laid out on
    // rows 0 and 1 of `grid`.
    static RangeControls build(QWidget* parent, QGridLayout* grid);
    // The range the ticked option names; none while neither is ticked.
    std::optional<RecordRange> chosen() const;
};

} // namespace gm::reports
