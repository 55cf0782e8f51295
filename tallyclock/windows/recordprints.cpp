/*
 * Builds the five record reports the screens print, and shows them in the preview.
 * printRecordScreen calls buildRecordReport, which picks a DEreport command by screen number,
 * gives it its SQL where one card or calendar is wanted, runs it and hands the rows to the
 * matching Rpt function. Those functions share one way of working: blank sets up an empty page, a
 * title and optional card lines go into the report header, and addColumns lays captions over
 * fields. Captions come from GetWord by number. The DEreport command must have run before its
 * recordset is read, and the card and name are stored in the shell only once a report has been
 * built.
 */
#include "tallyclock/windows/recordprints.h"

#include "common/report/render.h"
#include "platform/db.h"
#include "platform/sitefolder.h"
#include "tallyclock/shell/module.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/records.h"
#include "tallyclock/shell/words.h"

namespace tc {

namespace kr = kva::report;

namespace {

// A kr::Font carries its own family list, so a control given its own font needs this list again,
// as the title and the small class captions do.
const QStringList kFonts{QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans CJK SC"),
                         QStringLiteral("DejaVu Sans")};

// The record reports' page: portrait is 10000 wide with side margins of 720, landscape 15200 wide
// with 360. The column widths of a report have to add up to no more than that width.
kr::Report blank(const QString& name, QPageLayout::Orientation orientation, std::shared_ptr<const kr::Data> rows) {
    const bool portrait = orientation == QPageLayout::Portrait;
    return blankReport(name, orientation, std::move(rows), {portrait ? 720 : 360, portrait ? 10000 : 15200, 9});
}

} // namespace

// Leaves the heights of the report header, page header and detail to the caller; only the page
// footer is finished here. The rows are moved into the report.
kr::Report blankReport(const QString& name, QPageLayout::Orientation orientation, std::shared_ptr<const kr::Data> rows,
                       const PageStyle& style) {
    kr::Report r;
    r.name = name;
    r.caption = name;
    r.orientation = orientation;
    r.leftMargin = r.rightMargin = style.sideMargin;
    r.topMargin = r.bottomMargin = 720;
    r.width = style.width;
    r.font.families = kFonts;
    r.font.pointSize = style.pointSize;
    r.data = std::move(rows);
    r.reportHeader.name = QStringLiteral("Title");
    r.pageHeader.name = QStringLiteral("Section2");
    r.detail.name = QStringLiteral("Section1");
    r.pageFooter.name = QStringLiteral("Section3");
    r.pageFooter.height = 400;
    // Aligned right against the report's width, so r.width has to be set before this line.
    r.pageFooter.add(kr::label(QStringLiteral("lblPage"), 0, 100, r.width, QStringLiteral("%p / %P"), Qt::AlignRight));
    return r;
}

// Pass the report's full width, since the text is centred within the label and not on the page.
// Wrapping is off, which keeps a long title on one line within the 500 height.
kr::Control titleLabel(const QString& name, int width, const QString& text) {
    kr::Control c = kr::label(name, 0, 0, width, text, Qt::AlignHCenter);
    c.height = 500;
    c.font = kr::Font{kFonts, 16, true};
    c.wrap = false;
    return c;
}

namespace {

// A stored day prints as its date only.
QString dayText(const QVariant& v) {
    // Keeps the first ten characters, so a text like 2024-03-05 00:00:00 becomes 2024-03-05; a
    // shorter text stays as it is.
    const QString t = kr::defaultText(v);
    return t.left(10);
}

// Captions in one row over fields in one row: (label, caption, field) by
// columns of the given widths.
struct Column {
    // An empty string means the column has no caption. It must not be null, because addColumns
    // reads its first character.
    const char* label;
    QString caption;
    QString field;
    int width;
};

// Places the columns from left to right, each starting where the widths before it end. Caption and
// field are 60 narrower than their column, which leaves a gap to the next one. With the leave
// report's widths of 2400, 1900 and 1400, the third column starts at 4300 and its field is 1340
// wide.
void addColumns(kr::Report& r, const QVector<Column>& cols) {
    r.pageHeader.height = 420;
    r.detail.height = 300;
    int left = 0;
    for (const Column& c : cols) {
        if (*c.label) r.pageHeader.add(kr::label(QString::fromLatin1(c.label), left, 60, c.width - 60, c.caption));
        if (!c.field.isEmpty()) {
            // The control is named txt plus the field name; RptLeave finds its date fields again
            // by that name.
            kr::Control f = kr::field(QStringLiteral("txt") + c.field, left, 20, c.width - 60, c.field);
            f.shrinkToFit = true;
            r.detail.add(f);
        }
        // Advances even when the column has no caption or no field, so the columns after it keep
        // their place.
        left += c.width;
    }
    // By now left is the sum of all widths, so the rule ends with the last column, at 9000 in the
    // leave report.
    r.pageHeader.add(kr::line(QStringLiteral("Line1"), 0, 400, left));
}

// The card and name lines under a title: caption, colon and value.
void addCardLines(kr::Report& r, const char* cardCaption, const QString& cardText, const QString& card,
                  const char* nameCaption, const QString& nameText, const QString& name) {
    // Leaves room for the title, which takes the top 500, and for rows at 700 and 980. A null
    // nameCaption drops the second row, but the height stays 1300.
    r.reportHeader.height = 1300;
    r.reportHeader.add(kr::label(QString::fromLatin1(cardCaption), 0, 700, 1600, cardText));
    r.reportHeader.add(kr::label(QStringLiteral("lblCardNumber"), 1600, 700, 3200, card));
    if (nameCaption) {
        r.reportHeader.add(kr::label(QString::fromLatin1(nameCaption), 0, 980, 1600, nameText));
        r.reportHeader.add(kr::label(QStringLiteral("lblClerkName"), 1600, 980, 3200, name));
    }
}

// The DEreport command name behind each screen. Null marks a screen without a record report, and
// buildRecordReport stops on it.
const char* commandOf(int screen) {
    switch (screen) {
    case 1: return "Leave";
    case 2: return "Akind";
    case 3: return "PatchSlideData";
    case 4: return "ClassData";
    case 5: return "PersonalClass";
    default: return nullptr;
    }
}

} // namespace

kr::Report RptLeave(const QString& title, const QString& card, const QString& name,
                    std::shared_ptr<const kr::Data> rows) {
    kr::Report r = blank(QStringLiteral("RptLeave"), QPageLayout::Portrait, std::move(rows));
    r.reportHeader.add(titleLabel(QStringLiteral("Label6"), r.width, title));
    addCardLines(r, "Label27", GetWord(155) + QStringLiteral(":"), card, "Label7", GetWord(162) + QStringLiteral(":"),
                 name);
    // The two date columns get dayText after addColumns has created them; the time columns keep
    // the default format. Renaming StartDate or EndDate here means changing the txt names in the
    // lookup too.
    addColumns(r, {{"Label1", GetWord(164), "LeaveName", 2400},
                   {"Label2", GetWord(118), "StartDate", 1900},
                   {"Label3", GetWord(119), "STime", 1400},
                   {"Label4", GetWord(120), "EndDate", 1900},
                   {"Label5", GetWord(121), "ETime", 1400}});
    for (const char* f : {"txtStartDate", "txtEndDate"}) r.detail.control(QString::fromLatin1(f))->format = dayText;
    return r;
}

kr::Report RptAkind(const QString& title, std::shared_ptr<const kr::Data> rows) {
    kr::Report r = blank(QStringLiteral("RptAkind"), QPageLayout::Portrait, std::move(rows));
    r.reportHeader.name = QStringLiteral("Section4");
    // Room for the title alone, as this report has no card lines.
    r.reportHeader.height = 700;
    r.reportHeader.add(titleLabel(QStringLiteral("Label4"), r.width, title));
    addColumns(r, {{"Label1", GetWord(127), "KindNbr", 1800},
                   {"Label2", GetWord(128), "KindName", 3200},
                   {"Label3", GetWord(129), "KindMone", 5000}});
    return r;
}

kr::Report RptPatchSlideData(const QString& title, const QString& card, const QString& name,
                             std::shared_ptr<const kr::Data> rows) {
    kr::Report r = blank(QStringLiteral("RptPatchSlideData"), QPageLayout::Portrait, std::move(rows));
    r.reportHeader.add(titleLabel(QStringLiteral("Label3"), r.width, title));
    addCardLines(r, "Label27", GetWord(155) + QStringLiteral(":"), card, "Label5", GetWord(162) + QStringLiteral(":"),
                 name);
    // Date keeps the default format here, unlike the days of the leave report.
    addColumns(r, {{"Label1", GetWord(161), "Date", 3600}, {"Label2", GetWord(167), "Status", 3600}});
    return r;
}

kr::Report RptClassData(const QString& title, std::shared_ptr<const kr::Data> rows) {
    kr::Report r = blank(QStringLiteral("RptClassData"), QPageLayout::Landscape, std::move(rows));
    r.reportHeader.height = 700;
    r.reportHeader.add(titleLabel(QStringLiteral("Label15"), r.width, title));
    static const char* const fields[] = {"CsNum", "CsName", "CsTs", "CsTe", "CsWh", "CsLm", "CsEm",
                                         "Cs2d",  "CsAs",   "CsAe", "CsBs", "CsBe", "CsCs", "CsCe"};
    static const char* const labels[] = {"Label1", "Label2",  "Label3",  "Label4",  "Label5",  "Label6",  "Label7",
                                         "Label8", "Label9", "Label10", "Label11", "Label12", "Label13", "Label14"};
    QVector<Column> cols;
    // Both arrays must keep 14 entries in step with words 141 to 154. The widths add up to 800 +
    // 1400 + 1240 + 11 * 1060 = 15100, just inside the landscape width of 15200.
    for (int i = 0; i < 14; ++i)
        cols.push_back({labels[i], GetWord(141 + i), QString::fromLatin1(fields[i]),
                        i == 0 ? 800 : i == 1 ? 1400 : i == 6 ? 1240 : 1060});
    // Has to come before the font change, which looks the captions up in the page header.
    addColumns(r, cols);
    // Fourteen captions side by side: a smaller type, so the longest fit.
    for (const char* l : labels) r.pageHeader.control(QString::fromLatin1(l))->font = kr::Font{kFonts, 7, false};
    return r;
}

kr::Report RptPersonalClass(const QString& title, const QString& calendar, std::shared_ptr<const kr::Data> rows) {
    kr::Report r = blank(QStringLiteral("RptPersonalClass"), QPageLayout::Landscape, std::move(rows));
    r.reportHeader.add(titleLabel(QStringLiteral("Label44"), r.width, title));
    addCardLines(r, "Label45", QStringLiteral("："), calendar, nullptr, QString(), QString());
    // Month, then the day cells of weeks 1 to 5 under their week's caption
    // and the two of week 6.
    QVector<Column> cols{{"Label1", GetWord(313), "Month", 700}};
    static const char* const weekLabels[] = {"Label9", "Label13", "Label21", "Label29", "Label37"};
    // Fields run from w1w1 to w5w7, and the two of week 6 bring them to 37 cells, enough for 31
    // days after up to 6 empty ones. Only day 1 of a week carries a caption, words 308 to 312. The
    // total width is 700 + 37 * 370 = 14390.
    for (int w = 1; w <= 5; ++w)
        for (int d = 1; d <= 7; ++d)
            cols.push_back({d == 1 ? weekLabels[w - 1] : "", d == 1 ? GetWord(307 + w) : QString(),
                            QStringLiteral("w%1w%2").arg(w).arg(d), 370});
    cols.push_back({"", QString(), QStringLiteral("w6w1"), 370});
    cols.push_back({"", QString(), QStringLiteral("w6w2"), 370});
    // Gives each week caption the width of one day cell, 310. It can be widened afterwards because
    // the six columns to its right have no caption.
    addColumns(r, cols);
    // A week's caption spans its seven days.
    for (const char* l : weekLabels) r.pageHeader.control(QString::fromLatin1(l))->width = 7 * 370 - 60;
    return r;
}

kr::PreviewTexts previewTexts() {
    kr::PreviewTexts t;
    t.print = GetWord(113);
    t.close = GetWord(114);
    t.startFolder = kva::siteFolder();
    return t;
}

// Appends without looking for an existing entry, so call it once per report.
void AddReportFormat(kr::Report& report) {
    report.exportFormats.push_back({QStringLiteral("DailyReport"), QStringLiteral("HTML"), QStringLiteral("htm"),
                                    kr::writeHtml});
}

// On false, *report is left untouched. An unknown screen also returns false, but without writing
// to error.
bool buildRecordReport(Shell& shell, int screen, const RecordKeys& keys, kr::Report* report, QString* error) {
    const char* command = commandOf(screen);
    if (!command) return false;
    const QString name = QString::fromLatin1(command);
    // Screens 1, 3 and 5 print the card or calendar on screen; 2 and 4 the whole table.
    if (screen == 1)
        shell.DEreport.setCommandText(name,
                                      QStringLiteral("SELECT CardNumber, LeaveName, StartDate, STime, EndDate, ETime,"
                                                     " KeyinEntryNbr FROM Keyin WHERE CardNumber = ? ORDER BY"
                                                     " StartDate"),
                                      {keys.card});
    else if (screen == 3) {
        // One placeholder per status: two statuses give IN (?, ?) and three values. The card stays
        // first in the list because ID = ? comes first in the SQL.
        const QStringList st = correctionStatuses();
        QStringList marks;
        QVariantList values{keys.card};
        for (const QString& s : st) {
            marks << QStringLiteral("?");
            values << s;
        }
        shell.DEreport.setCommandText(name,
                                      QStringLiteral("SELECT ID, Name, Date, Status FROM Access WHERE ID = ? AND"
                                                     " Status IN (") +
                                          marks.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY Date"),
                                      values);
    } else if (screen == 5) {
        // The calendar shown, read from the form of its name it is kept under.
        QString id;
        // For screen 5, keys.card holds the calendar's name. The query uses the id found from it,
        // while the report prints the name itself. The cast in the ORDER BY sorts months as
        // numbers, so 2 comes before 10.
        if (!calendarId(kva::db::connection(), keys.card, &id, error)) return false;
        shell.DEreport.setCommandText(name, QStringLiteral("SELECT * FROM ClassType WHERE ID = ? ORDER BY"
                                                           " CAST(\"Month\" AS INTEGER)"),
                                      {id});
    }
    // Screens 2 and 4 set no text above, so they run what DEreport already holds under that name.
    // The recordset is dereferenced next, which is why a failed run has to return here.
    if (!shell.DEreport.run(name, error)) return false;
    auto rows = kr::recordsetData(*shell.DEreport.rs(name));
    switch (screen) {
    case 1: *report = RptLeave(reportTitle(QStringLiteral("rptKeyin"), 303), keys.card, keys.name, rows); break;
    case 2: *report = RptAkind(reportTitle(QStringLiteral("rptKind"), 301), rows); break;
    case 3:
        *report = RptPatchSlideData(reportTitle(QStringLiteral("rptPatch"), 304), keys.card, keys.name, rows);
        break;
    case 4: *report = RptClassData(reportTitle(QStringLiteral("rptClass"), 302), rows); break;
    default: *report = RptPersonalClass(reportTitle(QStringLiteral("rptPersonal"), 305), keys.card, rows); break;
    }
    AddReportFormat(*report);
    return true;
}

bool printRecordScreen(Shell& shell, int screen, const RecordKeys& keys, QWidget* parent, QString* error) {
    kr::Report report;
    if (!buildRecordReport(shell, screen, keys, &report, error)) return false;
    // Set only after a successful build, so a failed print leaves the previous values. Screen 5
    // stores its calendar name as the card number and leaves the clerk name alone; screens 2 and 4
    // change neither.
    if (screen == 1 || screen == 3 || screen == 5) shell.RptCardNumber = keys.card;
    if (screen == 1 || screen == 3) shell.RptClerkName = keys.name;
    kr::showPreview(report, previewTexts(), parent);
    return true;
}

} // namespace tc
