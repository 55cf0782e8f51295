#pragma once
// The calendar grid both shift forms show: twelve month rows under a row of
// weekday letters, 37 day columns (the cells w1w1..w6w2), each coloured by
// its code. The days of each month are laid out for one year; a column that
// no date of that month reaches is greyed, known from the dates and never
// from a colour. The tooltip names the date of the cell under the pointer.
#include "common/calendar.h"
#include "common/ui/flexgrid.h"

#include <QVector>

namespace tc {

class CalendarGrid : public kva::FlexGrid {
    Q_OBJECT
public:
    explicit CalendarGrid(QWidget* parent = nullptr);

    // Draws the calendar (months[m - 1]: the 37 codes of month m; a missing
    // month shows empty) laid out for `year`.
    void FormFgCs(const QVector<QStringList>& months, int year);
    // One cell's code and its colour (a code without a colour: the grid's).
    void setCode(int row, int col, const QString& code);

    int year() const { return year_; }
    bool greyed(int row, int col) const;
    // "month/day" of grid cell (row, col); "" outside the month's days or
    // the grid's day cells.
    QString tipAt(int row, int col) const;

Q_SIGNALS:
    // A click on a day cell (grid row 1..12, column 1..37), or on the corner.
    void dayClicked(int row, int col);
    void cornerClicked();

protected:
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void paintCell(int row, int col);
    int year_ = 0;
    kva::calendar::MonthLayout layout_[12];
};

// Draws calendar `id` laid out for `year`; one that cannot be read gets the
// error box and leaves the grid as it was.
void drawCalendarGrid(CalendarGrid* grid, const QString& id, int year);

} // namespace tc
