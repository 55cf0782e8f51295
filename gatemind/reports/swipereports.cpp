#include "gatemind/reports/swipereports.h"

#include "common/wordtable.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/export.h"
#include "gatemind/core/words.h"
#include "gatemind/reports/reportwords.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"
#include "platform/walltime.h"

namespace gm::reports {

namespace {

using kva::report::Band;
using kva::report::Control;
using kva::report::Font;
using kva::report::Report;
using Module1::GetWord;

// The designs' faces, with what a Linux desk has in their place.
const QStringList& bodyFaces() {
    static const QStringList f = {"PMingLiU", "MingLiU", "AR PL UMing TW", "Noto Serif CJK TC",
                                  "WenQuanYi Micro Hei", "DejaVu Sans"};
    return f;
}
const QStringList& titleFaces() {
    static const QStringList f = {"DFKai-SB", "AR PL UKai TW", "Noto Serif CJK TC", "WenQuanYi Micro Hei",
                                  "DejaVu Sans"};
    return f;
}

Font body(double points) { return Font{bodyFaces(), points, false}; }

QLocale reportLocale() {
    switch (kva::currentLanguage()) {
    case kva::Language::Traditional: return QLocale(QLocale::Chinese, QLocale::Taiwan);
    case kva::Language::Simplified: return QLocale(QLocale::Chinese, QLocale::China);
    case kva::Language::English: break;
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

Report base(const QString& name, int width, std::shared_ptr<const kva::report::Data> rows) {
    Report r;
    r.name = name;
    r.width = width;
    r.font = body(9);
    r.locale = reportLocale();
    r.data = std::move(rows);
    r.format = [](const QVariant& v) { return displayText(v); };
    return r;
}

Control& title(Band& band, int left, const QString& text) {
    Control& c = band.add(kva::report::label("lblcaption", left, 0, 5670, text, Qt::AlignHCenter));
    c.height = 570;
    c.font = Font{titleFaces(), 24, true};
    c.wrap = false;
    return c;
}

Control& centred(Band& band, const char* name, int left, int width, const QString& text, int top = 0) {
    Control& c = band.add(kva::report::label(name, left, top, width, text, Qt::AlignHCenter));
    c.wrap = false;
    return c;
}

// A date or page count: one line, running on to the right when it must.
Control& oneLine(Band& band, const char* name, int left, int top, int width, const QString& text) {
    Control& c = band.add(kva::report::label(name, left, top, width, text));
    c.wrap = false;
    return c;
}

// "Total %P Pages" in the user's language.
QString totalPages() { return GetWord(400) + QStringLiteral(" %P ") + GetWord(401); }

bool on(qint16 flag) { return flag == 1; }

// A day as the employee list prints it: "yyyy/M/d" (a time of day, when
// there is one, follows).
QString dayText(const QVariant& v) {
    const QString shown = displayText(v);
    const QDateTime t = kva::parseWall(shown, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    if (!t.isValid()) return shown;
    const QString day = t.date().toString(QStringLiteral("yyyy/M/d"));
    return t.time() == QTime(0, 0) ? day : day + QLatin1Char(' ') + t.time().toString(QStringLiteral("HH:mm:ss"));
}

struct Column {
    const char* label;
    const char* field;
    const char* column;
    int left;
    int width;
    int fieldWidth;
    int word;
};

// One column: its heading (word) in the page header above its field in the
// detail band.
struct ColumnControls {
    Control& heading;
    Control& field;
};
ColumnControls addColumn(Report& r, const Column& c) {
    Control& heading = r.pageHeader.add(kva::report::label(c.label, c.left, 0, c.width, GetWord(c.word)));
    Control& field = r.detail.add(kva::report::field(c.field, c.left, 0, c.fieldWidth, c.column));
    return {heading, field};
}

} // namespace

std::array<int, kSwipeColumns> packSwipeColumns(const std::array<bool, kSwipeColumns>& shown) {
    // The designed widths of the page-header labels; the status column's own
    // is never needed.
    static const int widths[kSwipeColumns] = {1707, 1125, 1140, 1700, 800, 0};
    std::array<int, kSwipeColumns> lefts{};
    int x = 0;
    for (int i = 0; i < kSwipeColumns; ++i) {
        lefts[i] = shown[i] ? x : -1;
        if (shown[i]) x += widths[i];
    }
    return lefts;
}

std::array<bool, kSwipeColumns> swipeColumnsShown(const ConsoleValues& o) {
    return {on(o.PName), on(o.PID), on(o.PEid), on(o.SPDate), on(o.PCtr), on(o.PAccess)};
}

Report DataReport1(const ConsoleValues& o, std::shared_ptr<const kva::report::Data> rows) {
    Report r = base(QStringLiteral("DataReport1"), 9645, std::move(rows));
    r.caption = o.TTitle;
    r.leftMargin = r.rightMargin = 40;
    r.reportHeader = {QStringLiteral("Title"), 1110, {}};
    title(r.reportHeader, 1701, o.TTitle).visible = on(o.PTitle);
    oneLine(r.reportHeader, "lblpdate", 0, 567, 1440, QStringLiteral("%D")).visible = on(o.PDate);
    oneLine(r.reportHeader, "lblTotalPage", 7937, 567, 1440, totalPages());

    // The six optional columns, then in/out and department at their places.
    static const Column columns[] = {
        {"lblname", "txtName", "Name", 0, 1707, 1695, 141},
        {"lblID", "txtID", "ID", 1701, 1125, 1125, 144},
        {"lblEmpID", "txtEmpID", "EmpID", 2835, 1140, 1140, 142},
        {"lblDate", "txtDate", "Date", 3969, 1700, 1700, 213},
        {"lblDoor", "txtDoorDsc", "DoorDsc", 5669, 800, 800, 357},
        {"lblStatus", "txtStatus", "Status", 6500, 800, 800, 280},
        {"Label1", "Text1", "in_out", 7370, 1140, 1140, 561},
        {"Label2", "Text2", "Department", 8504, 1140, 1140, 469},
    };
    const std::array<int, kSwipeColumns> lefts = packSwipeColumns(swipeColumnsShown(o));
    r.pageHeader = {QStringLiteral("PageHead"), 420, {}};
    r.detail = {QStringLiteral("Data"), 360, {}};
    for (int i = 0; i < int(std::size(columns)); ++i) {
        const Column& c = columns[i];
        const bool optional = i < kSwipeColumns;
        const bool shown = !optional || lefts[i] >= 0;
        const int left = optional ? (shown ? lefts[i] : c.left) : c.left;
        Control& label = r.pageHeader.add(kva::report::label(c.label, left, 30, c.width, GetWord(c.word)));
        label.font = body(8.25);
        label.visible = shown;
        // The status, last of the packed columns, may use the room up to
        // the in/out column.
        const int width = i == kSwipeColumns - 1 ? std::max(c.fieldWidth, 7370 - 30 - left) : c.fieldWidth;
        Control& field = r.detail.add(kva::report::field(c.field, left, 0, width, c.column));
        field.font = body(8.25);
        field.visible = shown;
        field.shrinkToFit = true;  // the door and status columns are narrow
    }
    r.pageHeader.add(kva::report::line("Line1", 0, 0, 9645));
    r.pageHeader.add(kva::report::line("Line2", 0, 350, 9645));
    r.pageFooter = {QStringLiteral("PageEnd"), 360, {}};
    centred(r.pageFooter, "lblpage", 3637, 1440, QStringLiteral("-%p-")).visible = on(o.PPage);
    r.reportFooter = {QStringLiteral("Over"), 348, {}};
    centred(r.reportFooter, "lblEnd", 3402, 1700, GetWord(417));
    return r;
}

Report DataReport4(const ConsoleValues& o, std::shared_ptr<const kva::report::Data> rows) {
    Report r = base(QStringLiteral("DataReport4"), 9075, std::move(rows));
    r.caption = o.TTitle;
    r.reportHeader = {QStringLiteral("Title"), 1125, {}};
    oneLine(r.reportHeader, "lblpdate", 0, 567, 1440, QStringLiteral("%D")).visible = on(o.PDate);
    oneLine(r.reportHeader, "lblTotalPage", 7370, 567, 1440, totalPages());
    title(r.reportHeader, 1701, o.TTitle).visible = on(o.PTitle);
    // Packed as the report always packed them; it takes no column options.
    static const Column columns[] = {
        {"lblname", "txtName", "Name", 0, 1134, 1140, 141},
        {"lblID", "txtID", "id", 1134, 1140, 1140, 144},
        {"lblEmpID", "txtEmpID", "empid", 2274, 1140, 1695, 142},
        {"lblMinDate", "txtMinDate", "min_date", 3414, 1695, 1695, 901},
        {"lblMaxDate", "txtMaxDate", "Max_date", 5109, 1701, 1695, 900},
    };
    r.pageHeader = {QStringLiteral("PageHead"), 435, {}};
    r.detail = {QStringLiteral("Data"), 570, {}};
    for (const Column& c : columns) {
        const ColumnControls cc = addColumn(r, c);
        cc.heading.font = body(9.75);
        cc.field.font = body(9.75);
        cc.field.shrinkToFit = true;  // a date and time is wider than its column at this size
    }
    r.pageHeader.add(kva::report::line("Line1", 50, 360, 9000));
    r.pageFooter = {QStringLiteral("PageEnd"), 465, {}};
    centred(r.pageFooter, "lblpage", 3969, 1440, QStringLiteral("-%p-")).visible = on(o.PPage);
    r.reportFooter = {QStringLiteral("Over"), 420, {}};
    centred(r.reportFooter, "lblEnd", 3969, 1695, GetWord(417));
    return r;
}

Report DataReport5(std::shared_ptr<const kva::report::Data> rows) {
    Report r = base(QStringLiteral("DataReport5"), 8820, std::move(rows));
    r.caption = GetWord(1350);
    r.reportHeader = {QStringLiteral("Section4"), 1020, {}};
    title(r.reportHeader, 1597, GetWord(1350));
    oneLine(r.reportHeader, "lblpdate", 0, 567, 2268, QStringLiteral("%D,") + totalPages());
    oneLine(r.reportHeader, "lblTotalPage", 7370, 567, 1440, QStringLiteral("%P")).visible = false;
    static const Column columns[] = {
        {"Label1", "txtName", "Name", 0, 1134, 1134, 141},
        {"Label4", "txtEmpID", "EmpID", 1134, 1140, 1140, 142},
        {"Label2", "txtID", "ID", 2268, 1125, 1134, 144},
        {"Label3", "txtpassword", "password", 3402, 800, 800, 145},
        {"Label5", "txtDepartment", "Department", 4300, 1701, 1695, 143},
        {"Label7", "txtStartDate", "StartDate", 6100, 795, 795, 146},
        {"Label8", "txtEnableDate", "EnableDate", 7000, 800, 800, 147},
        {"Label9", "txtDisableDate", "DisableDate", 7900, 800, 800, 148},
    };
    r.pageHeader = {QStringLiteral("Section2"), 540, {}};
    r.detail = {QStringLiteral("Section1"), 360, {}};
    for (const Column& c : columns) {
        Control& f = addColumn(r, c).field;
        if (QByteArray(c.column).endsWith("Date")) {
            f.format = dayText;
            f.shrinkToFit = true;
        }
    }
    r.pageHeader.add(kva::report::line("Line1", 0, 400, 8800));
    r.pageFooter = {QStringLiteral("Section3"), 405, {}};
    centred(r.pageFooter, "lblpage", 3712, 1440, QStringLiteral("-%p-"));
    // The end mark is the same in every language.
    r.reportFooter = {QStringLiteral("Section5"), 360, {}};
    centred(r.reportFooter, "lblEnd", 3585, 1695, QString::fromUtf8("結束"));
    return r;
}

Report DataReport3(std::shared_ptr<const kva::report::Data> rows) {
    Report r = base(QStringLiteral("DataReport3"), 8580, std::move(rows));
    r.caption = GetWord(1400);
    r.reportHeader = {QStringLiteral("Section4"), 1020, {}};
    title(r.reportHeader, 1425, GetWord(1400));
    oneLine(r.reportHeader, "lblpdate", 0, 567, 2268, QStringLiteral("%D,") + totalPages());
    static const Column columns[] = {
        {"Label1", "txtTGNo", "TGNo", 0, 1134, 1134, 1401},
        {"Label6", "Text1", "Description", 1134, 1701, 1701, 1402},
        {"Label2", "txtName", "Name", 2835, 1700, 1700, 1403},
        {"Label3", "txtID", "ID", 4535, 1125, 1125, 1404},
        {"Label4", "txtEmpID", "EmpID", 5669, 1140, 1125, 1405},
        {"Label5", "txtDepartment", "Department", 6803, 1710, 1710, 1406},
    };
    r.pageHeader = {QStringLiteral("Section2"), 720, {}};
    r.detail = {QStringLiteral("Section1"), 420, {}};
    for (const Column& c : columns) addColumn(r, c);
    r.pageHeader.add(kva::report::line("Line1", 0, 567, 8504));
    r.pageFooter = {QStringLiteral("Section3"), 405, {}};
    centred(r.pageFooter, "lblpage", 3540, 1440, QStringLiteral("-%p-"), 82);
    r.reportFooter = {QStringLiteral("Section5"), 420, {}};
    centred(r.reportFooter, "lblEnd", 3413, 1695, QString::fromUtf8("結束"));
    return r;
}

kva::report::PreviewTexts previewTexts() {
    kva::report::PreviewTexts t;
    t.print = GetWord(268);
    t.pdf = reportWord(kWordPdf);
    t.close = GetWord(222);
    t.pageOf = reportWord(kWordPageOf);
    t.zoomIn = reportWord(kWordZoomIn);
    t.zoomOut = reportWord(kWordZoomOut);
    t.failed = reportWord(kWordNotWritten);
    t.startFolder = kva::GetSetting(QStringLiteral("DI-Roriz"), QStringLiteral("Startup"),
                                    QStringLiteral("DefaultSavePath"), kva::siteFolder());
    return t;
}

bool openReport(const QString& name, QWidget* parent) {
    DataKVA& dk = DataKVA::instance();
    const ConsoleValues& options = consoleSettings();
    kva::Recordset* rs = nullptr;
    if (name == QLatin1String("DataReport1") || name == QLatin1String("DataReport4")) rs = &dk.rsInquiry;
    else if (name == QLatin1String("DataReport5")) rs = &dk.rsQueryEmployee;
    else if (name == QLatin1String("DataReport3")) rs = &dk.rsEncodeReport;
    if (!rs) {
        kva::logError(QStringLiteral("reports.openReport"), QStringLiteral("no report named ") + name);
        return false;
    }
    if (!rs->isOpen() && !rs->Open()) {
        Module1::ReportError(QStringLiteral("0"), rs->lastError(), QStringLiteral("reports.openReport / ") + name);
        kva::MsgBox(reportWord(kWordReportFailed) + rs->lastError(), kva::vbExclamation, QString(), parent);
        return true;
    }
    const auto rows = kva::report::recordsetData(*rs);
    Report r;
    if (name == QLatin1String("DataReport1")) r = DataReport1(options, rows);
    else if (name == QLatin1String("DataReport4")) r = DataReport4(options, rows);
    else if (name == QLatin1String("DataReport5")) r = DataReport5(rows);
    else r = DataReport3(rows);
    kva::report::showPreview(r, previewTexts(), parent);
    return true;
}

} // namespace gm::reports
