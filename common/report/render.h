#pragma once
// Laying a report out on pages and drawing them. Band heights are fixed, so
// the first pass only counts: which rows each page holds and where the report
// header and footer go. The second pass draws a page when it is asked for,
// with "%P" known.
//
// Each page: the report header (first page only), the page header, as many
// detail rows as fit above the page footer, the report footer after the last
// row (on a page of its own when it does not fit), and the page footer at
// the bottom margin. A page holds at least one row, however tall the bands.
#include "common/report/report.h"

#include <QDate>
#include <QSizeF>

class QPainter;
class QPrinter;

namespace kva::report {

// The rows a page holds [firstRow, endRow) and the once-only bands on it.
struct PageSlice {
    int firstRow = 0;
    int endRow = 0;
    bool reportHeader = false;
    bool reportFooter = false;
    bool operator==(const PageSlice&) const = default;
};

// The pages of a report on paper of that height (twips).
QVector<PageSlice> paginate(const Report& report, int paperHeight);
// The report's paper in twips (its page size and orientation).
QSizeF paperTwips(const Report& report);

class Layout {
public:
    // printed: the date "%D" shows.
    Layout(const Report& report, const QSizeF& paperTwips, const QDate& printed);
    int pageCount() const { return int(pages_.size()); }
    const QVector<PageSlice>& pages() const { return pages_; }
    const QSizeF& paper() const { return paper_; }
    // Draws page `page` (0-based) with the painter in twips, its origin at
    // the paper's top-left corner.
    void paint(QPainter& p, int page) const;

private:
    void paintBand(QPainter& p, const Band& band, int top, int row, int page) const;
    const Report& report_;
    QSizeF paper_;
    QString longDate_;
    QVector<PageSlice> pages_;
    QVector<int> detailFields_;  // per detail control: its column, or -1
};

// Writes the whole report as a PDF file (written whole or not at all). False
// with *error when it cannot be written.
bool writePdf(const Report& report, const QString& path, QString* error = nullptr);
// Prints the whole report on a printer set up by the caller (its page size
// is the paper the pages are laid out on). False with *error on failure.
bool printReport(const Report& report, QPrinter& printer, QString* error = nullptr);
// The date "%D" shows: the application clock's today.
QDate printingDate();

} // namespace kva::report
