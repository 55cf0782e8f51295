/*
 * Splits a report's rows into pages and draws them on a PDF file, a printer or any painter, and
 * writes the same rows as one HTML table. Layout calls paginate once when it is built, so its
 * paint can draw any page on its own with the page count known. writePdf and printReport share
 * drawAll, which scales the twips of the layout to the device's dots; writeHtml walks the bands
 * itself and needs no Layout. Every target path passes refusedTarget before anything is opened,
 * and the two file writers then go from WholeFile's start to its commit.
 */
#include "common/report/render.h"

#include "common/export.h"

#include "platform/clock.h"
#include "platform/sitefile.h"
#include "platform/wholefile.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>

namespace kva::report {

namespace {

// An inch is 1440 twips or 72 points, hence 20. Font sizes and printable areas are both converted
// with it.
constexpr double kTwipsPerPoint = 20.0;

// The size is set in pixels because one painter unit is one twip: 9 points become 180. It is kept
// at 1 or more, since QFont takes no pixel size of 0.
QFont qfont(const Font& f) {
    QFont q;
    if (!f.families.isEmpty()) q.setFamilies(f.families);
    // The painter works in twips: a point is 20 of them.
    q.setPixelSize(std::max(1, int(f.pointSize * kTwipsPerPoint + 0.5)));
    q.setBold(f.bold);
    // No ligatures: a PDF's text reads (and is found) letter by letter.
    q.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
    return q;
}

// A negative height counts as 0, so it can neither pull later bands upwards nor add room to a
// page.
int bandHeight(const Band& b) { return std::max(0, b.height); }

// The painter's type made smaller, in steps, until every word of `text` fits
// the box's width and the wrapped lines its height; half the size at most.
void shrinkLabelToFit(QPainter& p, const QRectF& rect, const QString& text) {
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) return;
    QFont f = p.font();
    const int full = f.pixelSize();
    // Step 0 is the full size and step 10 is 10/20 of it: 180 goes 180, 171, 162 and so on down to
    // 90. Each step is worked out from the full size, so rounding does not pile up. When nothing
    // fits, the loop runs out and the half size stays.
    for (int step = 0; step <= 10; ++step) {
        f.setPixelSize(std::max(1, full * (20 - step) / 20));
        const QFontMetricsF m(f);
        double widest = 0;
        // Lines break between words only, so a word wider than the box would stick out sideways
        // without making the text any taller; the height test alone would miss it.
        for (const QString& w : words) widest = std::max(widest, m.horizontalAdvance(w));
        const QRectF used = m.boundingRect(rect, int(Qt::AlignTop | Qt::TextWordWrap), text);
        if (widest <= rect.width() && used.height() <= rect.height()) break;
    }
    p.setFont(f);
}

// Draws the pages `from` to `to` (1-based; 0: from the first, to the last)
// on a device whose resolution is `dpi` and whose paper is `paper` twips.
bool drawAll(const Report& report, QPagedPaintDevice& device, int dpi, const QSizeF& paper, QString* error,
             int from = 0, int to = 0) {
    // The whole report is laid out even when only a range is drawn, so "%p" and "%P" give the
    // document's numbers. The date is read once, so a run past midnight shows the same one on each
    // page.
    const Layout layout(report, paper, printingDate());
    const int end = to > 0 ? std::min(to, layout.pageCount()) : layout.pageCount();
    // With 3 pages, from 2 to 5 gives end 3 and first 1, so indexes 1 and 2 are drawn. A from of 0
    // becomes index 0, and a from past the end falls back to the last page allowed.
    const int first = std::clamp(from - 1, 0, std::max(end - 1, 0));
    QPainter p;
    if (!p.begin(&device)) {
        if (error) *error = QStringLiteral("the device cannot be drawn on");
        return false;
    }
    for (int i = first; i < end; ++i) {
        // Starting the painter already opens the first page; a new page is asked for only between
        // pages, or the output would begin with a blank one.
        if (i > first && !device.newPage()) {
            if (error) *error = QStringLiteral("no new page");
            p.end();
            return false;
        }
        // The scale is set afresh for each page; without save and restore it would multiply from
        // page to page. At 600 dpi, 1440 twips become 600 dots.
        p.save();
        p.scale(dpi / 1440.0, dpi / 1440.0);
        layout.paint(p, i);
        p.restore();
    }
    return p.end();
}

} // namespace

QPageLayout pageLayout(const Report& report) {
    const double border = 18;  // points: a quarter inch
    return QPageLayout(report.pageSize, report.orientation, QMarginsF(border, border, border, border),
                       QPageLayout::Point);
}

// A4 upright is 595 by 842 points; less 18 on each side that leaves 559 by 806, or 11180 by 16120
// twips.
QSizeF printableTwips(const QPageLayout& layout) { return layout.paintRect(QPageLayout::Point).size() * kTwipsPerPoint; }

// Example: room 1000, report header 200, rows of 300, report footer 150 and 5 rows. Page one has
// 800 left and takes 2 rows; page two takes the other 3 and has used 900. The footer would need
// 1050, so it gets a third page without rows. A report without data still gets one page.
QVector<PageSlice> paginate(const Report& report, int paperHeight) {
    const int rows = report.data ? report.data->rowCount() : 0;
    const int detail = bandHeight(report.detail);
    const int header = bandHeight(report.reportHeader);
    const int footer = bandHeight(report.reportFooter);
    // What a page offers the report header, the rows and the report footer.
    const int room = paperHeight - report.topMargin - report.bottomMargin - bandHeight(report.pageHeader) -
                     bandHeight(report.pageFooter);
    QVector<PageSlice> pages;
    int row = 0;
    bool first = true;
    for (;;) {
        PageSlice s;
        s.firstRow = row;
        s.reportHeader = first;
        const int left = room - (first ? header : 0);
        // Rows without height all go on one page, which also avoids dividing by zero.
        int fit = detail > 0 ? std::max(0, left / detail) : rows - row;
        // Each round must take at least one row while rows remain; with a fit of 0 the loop would
        // never end.
        if (fit == 0) fit = 1;
        const int take = std::min(fit, rows - row);
        row += take;
        s.endRow = row;
        const int used = (first ? header : 0) + take * detail;
        first = false;
        if (row < rows) {
            pages.push_back(s);
            continue;
        }
        if (used + footer <= room) {
            s.reportFooter = true;
            pages.push_back(s);
        } else {
            pages.push_back(s);
            PageSlice last;
            // An empty row range makes paint skip the detail band but still draw the page bands.
            last.firstRow = last.endRow = rows;
            last.reportFooter = true;
            pages.push_back(last);
        }
        break;
    }
    return pages;
}

QDate printingDate() { return kva::appClock().now().date(); }

// Keeps a reference to the report, which must outlive the Layout. Pages and columns are worked out
// here only, so bands or data changed later would no longer match them.
Layout::Layout(const Report& report, const QSizeF& paper, const QDate& printed)
    : report_(report), paper_(paper), longDate_(report.locale.toString(printed, QLocale::LongFormat)) {
    pages_ = paginate(report, int(paper.height()));
    // One entry for each control, labels and lines included, so that a control's index in the band
    // is also its index here. Looking names up once spares a search for each row drawn.
    for (const Control& c : report.detail.controls)
        detailFields_ << (c.kind == Control::Field && report.data ? report.data->fieldIndex(c.field) : -1);
}

void Layout::paint(QPainter& p, int page) const {
    if (page < 0 || page >= pages_.size()) return;
    const PageSlice& s = pages_[page];
    p.setPen(Qt::black);
    int y = report_.topMargin;
    if (s.reportHeader) {
        // Row -1 marks a band that belongs to no row; a field in it prints empty.
        paintBand(p, report_.reportHeader, y, -1, page);
        y += bandHeight(report_.reportHeader);
    }
    paintBand(p, report_.pageHeader, y, -1, page);
    y += bandHeight(report_.pageHeader);
    for (int r = s.firstRow; r < s.endRow; ++r) {
        paintBand(p, report_.detail, y, r, page);
        y += bandHeight(report_.detail);
    }
    if (s.reportFooter) paintBand(p, report_.reportFooter, y, -1, page);
    // Measured from the bottom edge, so the page footer stays in place however few rows the page
    // holds.
    const int footerTop = int(paper_.height()) - report_.bottomMargin - bandHeight(report_.pageFooter);
    paintBand(p, report_.pageFooter, footerTop, -1, page);
}

void Layout::paintBand(QPainter& p, const Band& band, int top, int row, int page) const {
    // The detail band is recognised by address, as detailFields_ holds the columns of that band
    // alone.
    const bool detail = &band == &report_.detail;
    for (int i = 0; i < band.controls.size(); ++i) {
        const Control& c = band.controls[i];
        if (!c.visible) continue;
        const int x = report_.leftMargin + c.left;
        const int y = top + c.top;
        if (c.kind == Control::Line) {
            QPen pen(Qt::black);
            pen.setWidthF(15);  // about a point's width
            p.setPen(pen);
            // The longer side decides the direction, so a rule is never slanted; one made by
            // line() has height 0 and runs across.
            if (c.width >= c.height) p.drawLine(QPointF(x, y), QPointF(x + c.width, y));
            else p.drawLine(QPointF(x, y), QPointF(x, y + c.height));
            p.setPen(Qt::black);
            continue;
        }
        // A control without a height reaches the band's bottom: at top 100 in a band of 400 it
        // gets 300.
        const int h = c.height > 0 ? c.height : std::max(0, bandHeight(band) - c.top);
        const QRectF rect(x, y, c.width, h);
        p.setFont(qfont(c.font ? *c.font : report_.font));
        if (c.kind == Control::Label) {
            const int flags = c.wrap ? Qt::TextWordWrap : Qt::TextSingleLine | Qt::TextDontClip;
            const QString text = expandCodes(c.text, longDate_, page + 1, pageCount());
            if (c.wrap && c.shrinkToFit) shrinkLabelToFit(p, rect, text);
            p.drawText(rect, int(c.align) | Qt::AlignTop | flags, text);
            continue;
        }
        QString value;
        if (row >= 0 && report_.data) {
            const int field = detail ? detailFields_.value(i, -1) : report_.data->fieldIndex(c.field);
            if (field >= 0) {
                const QVariant v = report_.data->value(row, field);
                // The control's own format goes before the report's.
                value = c.format ? c.format(v) : report_.text(v);
            }
        }
        if (c.shrinkToFit && !value.isEmpty()) {
            // A little room is kept before the next column.
            const double room = c.width - 60;
            const double wide = QFontMetricsF(p.font()).horizontalAdvance(value);
            // In a box of 1060 the room is 1000: a text 1250 wide gets a factor of 0.8, so size
            // 180 becomes 144. One 2000 wide would need 0.5 but stops at 0.6, and what still runs
            // over is cut. Boxes of 60 or less are left at full size.
            if (wide > room && room > 0) {
                QFont f = p.font();
                f.setPixelSize(std::max(1, int(f.pixelSize() * std::max(0.6, room / wide))));
                p.setFont(f);
            }
        }
        p.drawText(rect, int(c.align) | Qt::AlignTop | Qt::TextSingleLine, value);
    }
}

// A report that prints PINs or passwords goes to a file for its owner only.
static bool holdsSecret(const Report& report) {
    // Hidden fields are left out because their values are not written to the file either.
    QStringList columns;
    for (const Band* band : {&report.reportHeader, &report.pageHeader, &report.detail, &report.pageFooter,
                             &report.reportFooter})
        for (const Control& c : band->controls)
            if (c.kind == Control::Field && c.visible) columns << c.field;
    // The qualifier is needed: the plain name finds this function, which hides the one taking a
    // column list.
    return kva::holdsSecret(columns);
}

// A report never replaces the site database or one of its files.
static bool refusedTarget(const QString& path, QString* error) {
    const QString refusal = databaseFileRefusal(path);
    if (!refusal.isEmpty() && error) *error = refusal;
    return !refusal.isEmpty();
}

bool writePdf(const Report& report, const QString& path, QString* error) {
    if (refusedTarget(path, error)) return false;
    WholeFile file(path);
    if (!file.start(holdsSecret(report), error)) return false;
    {
        // The writer lives in a block of its own so that it is gone before the file it writes to
        // is committed.
        QPdfWriter pdf(&file);
        pdf.setResolution(600);
        pdf.setTitle(report.caption);
        pdf.setCreator(report.name);
        pdf.setPageLayout(pageLayout(report));
        if (!drawAll(report, pdf, pdf.resolution(), printableTwips(pdf.pageLayout()), error)) {
            // Pages drawn before the failure are thrown away with the file.
            file.discard();
            return false;
        }
    }
    return file.commit(error);
}

bool writeHtml(const Report& report, const QString& path, QString* error) {
    if (refusedTarget(path, error)) return false;
    WholeFile file(path);
    if (!file.start(holdsSecret(report), error)) return false;
    const QString longDate = QLocale(report.locale).toString(printingDate(), QLocale::LongFormat);
    auto labels = [&](const Band& band) {
        QStringList out;
        for (const Control& c : band.controls)
            if (c.kind == Control::Label && c.visible) {
                // HTML output has no pages, so "%p" and "%P" both read 1.
                const QString t = expandCodes(c.text, longDate, 1, 1);
                if (!t.trimmed().isEmpty()) out << t.toHtmlEscaped();
            }
        return out;
    };
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") +
                   report.caption.toHtmlEscaped() + QStringLiteral("</title></head><body>\n");
    for (const QString& t : labels(report.reportHeader)) html += QStringLiteral("<p>") + t + QStringLiteral("</p>\n");
    html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr>");
    for (const QString& t : labels(report.pageHeader)) html += QStringLiteral("<th>") + t + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    // These point into the report's own controls and stay good because the report is not changed
    // while it is written.
    QVector<const Control*> fields;
    QVector<int> columns;
    for (const Control& c : report.detail.controls)
        if (c.kind == Control::Field && c.visible) {
            fields << &c;
            columns << (report.data ? report.data->fieldIndex(c.field) : -1);
        }
    file.write(html.toUtf8());
    const int rows = report.data ? report.data->rowCount() : 0;
    // Row by row, so a long report never stands whole in memory as text.
    for (int r = 0; r < rows; ++r) {
        QString line = QStringLiteral("<tr>");
        for (int i = 0; i < fields.size(); ++i) {
            // A column the rows lack gives an invalid value but still a cell, so the cells after
            // it do not shift to the left.
            const QVariant v = columns[i] >= 0 ? report.data->value(r, columns[i]) : QVariant();
            const QString t = fields[i]->format ? fields[i]->format(v) : report.text(v);
            line += QStringLiteral("<td>") + t.toHtmlEscaped() + QStringLiteral("</td>");
        }
        file.write((line + QStringLiteral("</tr>\n")).toUtf8());
    }
    file.write(QByteArrayLiteral("</table>\n"));
    for (const QString& t : labels(report.reportFooter))
        file.write((QStringLiteral("<p>") + t + QStringLiteral("</p>\n")).toUtf8());
    file.write(QByteArrayLiteral("</body></html>\n"));
    return file.commit(error);
}

bool printReport(const Report& report, QPrinter& printer, QString* error) {
    // A printer that writes a file writes it as the PDF button would: never
    // over one of the database's.
    if (refusedTarget(printer.outputFileName(), error)) return false;
    // In full page mode the layout's paint rectangle is the whole paper, so the mode goes off
    // before printableTwips reads it.
    printer.setFullPage(false);
    printer.setDocName(report.caption);
    // Without a page range, or with a first page of 0, drawAll gets 0 and 0 and draws everything.
    const bool range = printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0;
    return drawAll(report, printer, printer.resolution(), printableTwips(printer.pageLayout()), error,
                   range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
}

} // namespace kva::report
