/*
 * Lays out the three printed reports as kr::Report values, without reading any data itself. Each
 * builder takes a blank report with the caller's rows, adds a title to the report header, and
 * passes a list of columns to addColumns, which makes the heading and the detail field of each.
 * RptSummary and RptQuery also carry a period line, placed by addPeriod and then filled by
 * setPeriod. Columns reach their data by field name, so the names must match those of the rows
 * passed in.
 */
#include "tallyclock/reports/reportprints.h"

#include "tallyclock/shell/words.h"
#include "tallyclock/windows/recordprints.h"

#include <QLocale>

namespace tc::reports {

namespace kr = kva::report;

namespace {

// Two of the margins are the narrow 400 twips the totals need.
kr::Report blank(const QString& name, QPageLayout::Orientation orientation, std::shared_ptr<const kr::Data> rows) {
    const bool portrait = orientation == QPageLayout::Portrait;
    kr::Report r = tc::blankReport(name, orientation, std::move(rows), {400, portrait ? 11000 : 15900, portrait ? 9 : 8});
    r.reportFooter.name = QStringLiteral("Section5");
    return r;
}

kr::Control title(const QString& name, int width, const QString& text) { return tc::titleLabel(name, width, text); }

// The date as the user's locale writes it, for paper only; the queries bind ISO dates. An invalid
// date prints as nothing.
QString shortDate(const QDate& d) { return QLocale().toString(d, QLocale::ShortFormat); }

// The period line under a title: caption, start, "to", end.
void addPeriod(kr::Report& r, int top, const QString& caption) {
    kr::Control from = kr::label(QStringLiteral("Label27"), 0, top, 2600, caption);
    from.wrap = false;
    r.reportHeader.add(from);
    // Both date labels are placed empty; setPeriod finds them again by these names.
    r.reportHeader.add(kr::label(QStringLiteral("lblSdate"), 2700, top, 1600, QString()));
    r.reportHeader.add(kr::label(QStringLiteral("Label28"), 4400, top, 500, GetWord(503)));
    r.reportHeader.add(kr::label(QStringLiteral("lblEdate"), 5000, top, 1600, QString()));
}

// Call only after addPeriod on the same report: the controls are looked up by name and used
// without a check.
void setPeriod(kr::Report& r, const QDate& start, const QDate& end) {
    r.reportHeader.control(QStringLiteral("lblSdate"))->text = shortDate(start);
    r.reportHeader.control(QStringLiteral("lblEdate"))->text = shortDate(end);
}

// One printed column: label names the heading control and caption is its text, while field serves
// both as the detail control's name and as the data field it prints. The width includes the gap to
// the next column.
struct Column {
    QString label;
    QString caption;
    QString field;
    int width;
};

// Places the columns side by side from the left edge, each heading and field 40 narrower than its
// column so that neighbours do not touch. It sets the heights of both sections, so a report that
// needs others must change them afterwards.
void addColumns(kr::Report& r, const QVector<Column>& cols) {
    r.pageHeader.height = 480;
    r.detail.height = 300;
    int left = 0;
    for (const Column& c : cols) {
        // A heading wraps within its column and prints smaller rather than cut.
        kr::Control heading = kr::label(c.label, left, 60, c.width - 40, c.caption);
        heading.shrinkToFit = true;
        r.pageHeader.add(heading);
        kr::Control f = kr::field(c.field, left, 20, c.width - 40, c.field);
        f.shrinkToFit = true;
        r.detail.add(f);
        // In RptQuery the widths 1600 and 1200 put the third column at 2800.
        left += c.width;
    }
    // Drawn after the loop because left is by then the full width of the columns, 10800 in
    // RptQuery.
    r.pageHeader.add(kr::line(QStringLiteral("Line1"), 0, 20, left));
    r.pageHeader.add(kr::line(QStringLiteral("Line2"), 0, 460, left));
}

} // namespace

// The order is a contract with RptSummary, which pairs these names by index with its leave fields:
// entry 0 is code "1", entry 9 is code "A".
QStringList leaveKindNames() {
    QStringList k;
    for (const char* code : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E"})
        k << GetKindName(QString::fromLatin1(code));
    return k;
}

kr::Report RptSummary(const QString& titleText, const QDate& start, const QDate& end, const QStringList& kinds,
                      std::shared_ptr<const kr::Data> rows) {
    kr::Report r = blank(QStringLiteral("RptSummary"), QPageLayout::Landscape, std::move(rows));
    r.reportHeader.height = 1100;
    r.reportHeader.add(title(QStringLiteral("Label25"), r.width, titleText));
    addPeriod(r, 650, GetWord(315));
    r.reportHeader.add(kr::label(QStringLiteral("Label26"), r.width - 2400, 650, 2400, GetWord(314), Qt::AlignRight));
    setPeriod(r, start, end);
    // ID and Name take 2300 and the other 22 columns 620 each, 15940 in all on a landscape page,
    // so there is no room for a further column at these widths.
    QVector<Column> cols{{QStringLiteral("Label1"), GetWord(155), QStringLiteral("ID"), 900},
                         {QStringLiteral("Label2"), GetWord(116), QStringLiteral("Name"), 1400},
                         {QStringLiteral("Label3"), GetWord(519), QStringLiteral("wHour"), 620},
                         {QStringLiteral("Label4"), GetWord(220), QStringLiteral("Empty"), 620},
                         {QStringLiteral("Label5"), GetWord(218), QStringLiteral("Over"), 620},
                         {QStringLiteral("Label6"), GetWord(507), QStringLiteral("Late"), 620},
                         {QStringLiteral("Label7"), GetWord(222), QStringLiteral("LateCounter"), 620},
                         {QStringLiteral("Label8"), GetWord(508), QStringLiteral("Early"), 620},
                         {QStringLiteral("Label9"), GetWord(223), QStringLiteral("EarlyCounter"), 620}};
    // In the order of leaveKindNames, and named as the summary columns in categories(): "Sick" is
    // code "1", "Train" is code "A".
    static const char* const leave[] = {"Sick", "Personal", "Special", "Marry", "Maternity", "Firm", "Injured",
                                        "Funeral", "Firm2", "Train", "Maternity2", "Deferred1", "OverWork",
                                        "ForgetCard"};
    // These become Label10 to Label23, between the nine fixed columns and Label24. If kinds is too
    // short, value(i) leaves the heading empty instead of reading past the end.
    for (int i = 0; i < 14; ++i)
        cols.push_back({QStringLiteral("Label%1").arg(10 + i), kinds.value(i), QString::fromLatin1(leave[i]), 620});
    cols.push_back({QStringLiteral("Label24"), GetWord(238), QStringLiteral("Other"), 620});
    addColumns(r, cols);
    // Must follow addColumns, which sets the height to 480 and Line2 to 460. Both grow by 160, so
    // the line stays 20 above the section's bottom.
    r.pageHeader.height = 640;  // the leave names take two lines
    r.pageHeader.control(QStringLiteral("Line2"))->top = 620;
    return r;
}

// The four fields are the columns of summary2ReportSql. TotalTime is already a finished
// hours-and-minutes text, so nothing is formatted here.
kr::Report rptSummary2(const QString& titleText, std::shared_ptr<const kr::Data> rows) {
    kr::Report r = blank(QStringLiteral("rptSummary2"), QPageLayout::Portrait, std::move(rows));
    r.reportHeader.height = 700;
    r.reportHeader.add(title(QStringLiteral("Label5"), r.width, titleText));
    addColumns(r, {{QStringLiteral("Label1"), GetWord(155), QStringLiteral("ID"), 1600},
                   {QStringLiteral("Label2"), GetWord(116), QStringLiteral("Name"), 2800},
                   {QStringLiteral("Label3"), GetWord(918), QStringLiteral("cType"), 2800},
                   {QStringLiteral("Label4"), GetWord(919), QStringLiteral("TotalTime"), 2800}});
    return r;
}

// The field names are those of queryColumns(); Department is read by the query but not printed.
kr::Report RptQuery(const QString& titleText, const QDate& start, const QDate& end,
                    std::shared_ptr<const kr::Data> rows) {
    kr::Report r = blank(QStringLiteral("RptQuery"), QPageLayout::Portrait, std::move(rows));
    r.reportHeader.height = 1100;
    r.reportHeader.add(title(QStringLiteral("Label1"), r.width, titleText));
    addPeriod(r, 650, GetWord(316));
    setPeriod(r, start, end);
    addColumns(r, {{QStringLiteral("Label2"), GetWord(513), QStringLiteral("procdate"), 1600},
                   {QStringLiteral("Label3"), GetWord(155), QStringLiteral("ID"), 1200},
                   {QStringLiteral("Label4"), GetWord(116), QStringLiteral("Name"), 1600},
                   {QStringLiteral("Label5"), GetWord(515), QStringLiteral("Status"), 2800},
                   {QStringLiteral("Label6"), GetWord(516), QStringLiteral("sTime"), 1000},
                   {QStringLiteral("Label7"), GetWord(517), QStringLiteral("eTime"), 1000},
                   {QStringLiteral("Label8"), GetWord(117), QStringLiteral("EmpID"), 1600}});
    return r;
}

} // namespace tc::reports
