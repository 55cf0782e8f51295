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
//
// A report's margins count from the printable area, as printers have always
// placed them: on a printer, the area its driver gives; in a PDF file and in
// the preview, the paper less a border of a quarter inch.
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

// The pages of a report on a printable area of that height (twips).
QVector<PageSlice> paginate(const Report& report, int paperHeight);
// The report's paper (its page size and orientation) with the border a PDF
// file and the preview leave, as a printer's would.
QPageLayout pageLayout(const Report& report);
// A page layout's printable area in twips.
QSizeF printableTwips(const QPageLayout& layout);

class Layout {
public:
    // area: the printable area (twips); printed: the date "%D" shows.
    Layout(const Report& report, const QSizeF& area, const QDate& printed);
    int pageCount() const { return int(pages_.size()); }
    const QVector<PageSlice>& pages() const { return pages_; }
    const QSizeF& paper() const { return paper_; }  // the printable area
    // Draws page `page` (0-based) with the painter in twips, its origin at
    // the printable area's top-left corner.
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
// Prints the report on a printer set up by the caller (its page size is the
// paper the pages are laid out on): every page, or the printer's page range.
// A printer whose output file is one of the site database's files is
// refused before anything is opened. False with *error on failure.
bool printReport(const Report& report, QPrinter& printer, QString* error = nullptr);
// Writes the report as one HTML page (written whole or not at all): the
// report header's and page header's labels, then one table row per detail
// row, the page bands left out. False with *error when it cannot be written.
bool writeHtml(const Report& report, const QString& path, QString* error = nullptr);
// The date "%D" shows: the application clock's today.
QDate printingDate();

} // namespace kva::report
