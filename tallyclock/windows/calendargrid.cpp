/*
 * Draws a year of day codes as a month-by-column grid and reports clicks and hovering in grid
 * coordinates. drawCalendarGrid reads the codes and passes them to FormFgCs, which fills layout_
 * for the year; paintCell, greyed and tipAt all depend on that array. Model indexes start at 0 on
 * the first day cell, so the mouse code adds 1 to reach grid rows and columns.
 */
#include "tallyclock/windows/calendargrid.h"

#include "tallyclock/shell/errorbox.h"
#include "tallyclock/shell/shiftdata.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPalette>

namespace tc {

CalendarGrid::CalendarGrid(QWidget* parent) : kva::FlexGrid(parent) {
    setObjectName(QStringLiteral("FgCs"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setRows(13);
    // One label column and 37 day columns: a 31-day month that starts on Sunday has 6 columns
    // before it, and 6 + 31 = 37.
    setCols(38);
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { Q_EMIT dayClicked(i.row() + 1, i.column() + 1); });
    for (auto* b : findChildren<QAbstractButton*>())
        if (b->parent() == this) connect(b, &QAbstractButton::clicked, this, [this] { Q_EMIT cornerClicked(); });
}

void CalendarGrid::FormFgCs(const QVector<QStringList>& months, int year) {
    setRedraw(false);
    year_ = year;
    static const char* const letters = "MTWTFSS";
    for (int c = 1; c <= 37; ++c) {
        // Column 8 gives (8 - 1) % 7 = 0, so the letters start again at Monday.
        setTextMatrix(0, c, QString(QLatin1Char(letters[(c - 1) % 7])));
        setColWidth(c, 300);
    }
    setColWidth(0, 500);
    const QLocale locale;
    for (int m = 1; m <= 12; ++m) {
        setTextMatrix(m, 0, locale.monthName(m, QLocale::ShortFormat));
        // Must be set before this row is painted, because paintCell asks the layout which columns
        // to grey.
        layout_[m - 1] = kva::calendar::monthLayout(year, m);
        const QStringList row = months.value(m - 1);
        for (int c = 1; c <= 37; ++c) {
            setTextMatrix(m, c, row.value(c - 1));
            paintCell(m, c);
        }
    }
    setRedraw(true);
}

void CalendarGrid::paintCell(int row, int col) {
    if (greyed(row, col)) {
        const QColor face = QApplication::palette().color(QPalette::Button);
        setCellBackColor(row, col, face);
        // Text in the background's own colour hides a code held in a greyed cell without removing
        // it.
        setCellForeColor(row, col, face);
        return;
    }
    const std::optional<unsigned> rgb = colourOfCode(TextMatrix(row, col));
    setCellBackColor(row, col, rgb ? QColor(QRgb(*rgb)) : QColor());
    setCellForeColor(row, col, QColor());
}

void CalendarGrid::setCode(int row, int col, const QString& code) {
    setTextMatrix(row, col, code);
    paintCell(row, col);
}

bool CalendarGrid::greyed(int row, int col) const {
    if (row < 1 || row > 12 || col < 1 || col > 37) return false;
    return layout_[row - 1].greyed(col);
}

QString CalendarGrid::tipAt(int row, int col) const {
    if (row < 1 || row > 12 || col < 1 || col > 37) return QString();
    const int day = layout_[row - 1].dayAt(col);
    // Day 0 means that no date falls there; row 3 with day 15 gives "3/15".
    return day ? QStringLiteral("%1/%2").arg(row).arg(day) : QString();
}

void CalendarGrid::mouseMoveEvent(QMouseEvent* e) {
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid()) setToolTip(tipAt(i.row() + 1, i.column() + 1));
    kva::FlexGrid::mouseMoveEvent(e);
}

void drawCalendarGrid(CalendarGrid* grid, const QString& id, int year) {
    QVector<QStringList> months;
    QString error;
    if (!readCalendar(id, &months, &error)) {
        ErrorBox(QStringLiteral("cboEmployee_Click"), QStringLiteral("ClassType"), error);
        return;
    }
    grid->FormFgCs(months, year);
}

} // namespace tc
