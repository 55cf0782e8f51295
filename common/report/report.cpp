/*
 * Supplies what the drawing code asks of a report: rows behind the Data interface, controls found
 * by name, values turned into text and label codes filled in. A record set's rows end up in
 * tableData either way, shared as they are or first packed into a new table. Report::text uses the
 * report's own format when it has one and defaultText otherwise. Names are compared without letter
 * case, and the first match wins.
 */
#include "common/report/report.h"

#include "common/recordset.h"
#include "platform/walltime.h"

#include <QDateTime>

namespace kva::report {

namespace {

class TableData : public Data {
public:
    // rows must not be null, as every method reads through it; tableData sees to that with an
    // empty table. Sharing the pointer keeps the rows alive as long as the report holds them.
    explicit TableData(std::shared_ptr<const ResultTable> rows) : rows_(std::move(rows)) {}
    QStringList fieldNames() const override { return rows_->fieldNames(); }
    int rowCount() const override { return rows_->rowCount(); }
    QVariant value(int row, int field) const override { return rows_->value(row, field); }

private:
    std::shared_ptr<const ResultTable> rows_;
};

template <class C>
C* findIn(QVector<C>& controls, const QString& name) {
    for (C& c : controls)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

} // namespace

// Asks for the whole name list on each call, so look a column up once and keep the index when
// going through many rows.
int Data::fieldIndex(const QString& name) const {
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

std::shared_ptr<const Data> tableData(std::shared_ptr<const ResultTable> rows) {
    if (!rows) rows = std::make_shared<ResultTable>();
    return std::make_shared<TableData>(std::move(rows));
}

std::shared_ptr<const Data> recordsetData(const Recordset& rs) {
    if (auto shared = rs.sharedRows()) return tableData(shared);
    auto table = std::make_shared<ResultTable>();
    table->setFieldNames(rs.fieldNames());
    const int fields = rs.fieldCount();
    // A closed set gives its field names but no rows.
    const int rows = rs.isOpen() ? rs.RecordCount() : 0;
    ResultPageBuilder page(fields);
    QVector<QVariant> values(fields);
    for (int r = 0; r < rows; ++r) {
        for (int f = 0; f < fields; ++f) values[f] = rs.valueAt(r, f);
        page.addRow(values);
        // Rows are handed over in pages of 4096: 10000 rows make two full pages and one of 1808,
        // which the append after the loop adds. An exact multiple leaves nothing over and adds no
        // empty page.
        if (page.rowCount() >= 4096) table->append(page.take());
    }
    if (page.rowCount() > 0) table->append(page.take());
    table->setComplete(true);
    return tableData(std::move(table));
}

Control label(const QString& name, int left, int top, int width, const QString& text, Qt::Alignment align) {
    Control c;
    c.kind = Control::Label;
    c.name = name;
    c.left = left;
    c.top = top;
    c.width = width;
    c.text = text;
    c.align = align;
    return c;
}

Control field(const QString& name, int left, int top, int width, const QString& column) {
    Control c;
    c.kind = Control::Field;
    c.name = name;
    c.left = left;
    c.top = top;
    c.width = width;
    c.field = column;
    return c;
}

// The height stays 0, which makes paintBand draw the rule across rather than down.
Control line(const QString& name, int left, int top, int width) {
    Control c;
    c.kind = Control::Line;
    c.name = name;
    c.left = left;
    c.top = top;
    c.width = width;
    return c;
}

// The reference points into the vector and may dangle after the next add, so finish with it before
// adding another control.
Control& Band::add(const Control& c) {
    controls.push_back(c);
    return controls.back();
}

Control* Band::control(const QString& name) { return findIn(controls, name); }

const Control* Band::control(const QString& name) const {
    for (const Control& c : controls)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

Control* Report::control(const QString& name) {
    // When two bands hold the same name, the control of the earlier band in this order is
    // returned.
    for (Band* b : {&reportHeader, &pageHeader, &detail, &pageFooter, &reportFooter})
        if (Control* c = b->control(name)) return c;
    return nullptr;
}

const Control* Report::control(const QString& name) const {
    return const_cast<Report*>(this)->control(name);
}

QString Report::text(const QVariant& value) const { return format ? format(value) : defaultText(value); }

QString defaultText(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    // Fifteen digits hide binary rounding: the sum of 0.1 and 0.2 prints as 0.3.
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QString: {
        // "2024-03-05 07:08:09" prints as "2024/03/05 07:08:09". The length and separators are
        // tested before the costlier parse, and a text that fails any test prints unchanged.
        QString s = value.toString();
        // A stored date "YYYY-MM-DD HH:MM:SS" prints with the shown separators.
        if (s.size() == 19 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-') && s[10] == QLatin1Char(' ') &&
            kva::parseWall(s, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid()) {
            s[4] = QLatin1Char('/');
            s[7] = QLatin1Char('/');
        }
        return s;
    }
    default: return value.toString();
    }
}

// "Page %p of %P" on page 2 of 7 gives "Page 2 of 7". A "%" at the end or before another character
// is kept, so "100%" stays as it is. Only the original text is scanned, so a "%" inside the
// inserted date is not expanded again.
QString expandCodes(const QString& text, const QString& longDate, int page, int pages) {
    if (!text.contains(QLatin1Char('%'))) return text;
    QString out;
    out.reserve(text.size() + 16);
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size()) {
            const QChar c = text[i + 1];
            if (c == QLatin1Char('D')) {
                out += longDate;
                ++i;
                continue;
            }
            if (c == QLatin1Char('p')) {
                out += QString::number(page);
                ++i;
                continue;
            }
            if (c == QLatin1Char('P')) {
                out += QString::number(pages);
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace kva::report
