#pragma once
// The band-report layer both programs print through. A report is five bands
// (report header, page header, a detail band per row, page footer, report
// footer) holding labels, fields and rules placed in twips (1440 to the
// inch), the way the system's report designs give them. A field is bound to
// a column of the rows by name, letter case ignored; a name the rows lack
// prints empty. Label texts may carry the field codes "%D" (the printing
// date in its long form), "%p" (the page number) and "%P" (the number of
// pages): the pages are counted before anything is drawn.
//
// The model is a plain value; the rows are shared and only read. Rendering
// (report/render.h) draws on any paged device, a PDF file or a printer, and
// the modal preview (report/preview.h) shows the pages one at a time and
// prints or writes PDF itself.
#include "common/resulttable.h"

#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace kva {
class Recordset;
}

namespace kva::report {

// The rows a report prints.
class Data {
public:
    virtual ~Data() = default;
    virtual QStringList fieldNames() const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int field) const = 0;
    // The field of that name (letter case ignored), or -1.
    int fieldIndex(const QString& name) const;
};

// Rows a worker read, shared as they are.
std::shared_ptr<const Data> tableData(std::shared_ptr<const ResultTable> rows);
// The rows of a record set: shared when the set shows a worker's result,
// else copied (packed) as they stand, so the report does not depend on the
// set staying open or on its cursor.
std::shared_ptr<const Data> recordsetData(const Recordset& rs);

struct Font {
    // Tried in order; the first one installed is used (and the system's
    // fallback for characters it lacks).
    QStringList families;
    double pointSize = 9;
    bool bold = false;
};

struct Control {
    enum Kind { Label, Field, Line };
    Kind kind = Label;
    QString name;
    int left = 0;    // from the report's left margin
    int top = 0;     // from the band's top
    int width = 0;
    int height = 0;  // 0: down to the band's bottom
    QString text;    // a label's text
    QString field;   // a field's column name
    std::optional<Font> font;  // else the report's
    Qt::Alignment align = Qt::AlignLeft;
    bool visible = true;
    // A label breaks its text into lines within its box; one that does not
    // stays on one line and may run past its box (a title, a date).
    bool wrap = true;
    // A field whose text is wider than its box prints in a smaller size (down
    // to six tenths) instead of being cut. A wrapped label likewise prints
    // smaller (down to half) until each of its words fits the box's width and
    // its lines the box's height.
    bool shrinkToFit = false;
    // How a field's value prints; empty: as the report prints values.
    std::function<QString(const QVariant&)> format;
};

// Controls as the designs list them: name, left, top, width, and the text,
// column or nothing.
Control label(const QString& name, int left, int top, int width, const QString& text,
              Qt::Alignment align = Qt::AlignLeft);
Control field(const QString& name, int left, int top, int width, const QString& column);
Control line(const QString& name, int left, int top, int width);

struct Band {
    QString name;
    int height = 0;
    QVector<Control> controls;

    Control& add(const Control& c);
    Control* control(const QString& name);
    const Control* control(const QString& name) const;
};

struct Report;

// A further export the preview offers beside PDF: its label, the file
// extension it proposes and the writer of the whole report.
struct ExportFormat {
    QString key;        // the preview's action is "tb_export_" + key
    QString label;
    QString extension;  // without the dot
    std::function<bool(const Report& report, const QString& path, QString* error)> write;
};

struct Report {
    QString name;     // the design's name ("DataReport1"); the preview's object name
    QString caption;  // the preview's window title
    int width = 0;    // the printed width, twips
    int leftMargin = 1440, rightMargin = 1440, topMargin = 1440, bottomMargin = 1440;
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    Font font;
    QLocale locale;  // the long date of "%D"
    Band reportHeader, pageHeader, detail, pageFooter, reportFooter;
    std::shared_ptr<const Data> data;
    // How a field's value prints (default: Null empty, dates "yyyy/MM/dd
    // HH:mm:ss", stored date texts with "/" between the date's parts).
    std::function<QString(const QVariant&)> format;
    // The exports the preview offers beside PDF.
    QVector<ExportFormat> exportFormats;

    // A control of any band, by name.
    Control* control(const QString& name);
    const Control* control(const QString& name) const;
    QString text(const QVariant& value) const;
};

// The default form of a value.
QString defaultText(const QVariant& value);

// A label's text with its field codes filled in.
QString expandCodes(const QString& text, const QString& longDate, int page, int pages);

} // namespace kva::report
