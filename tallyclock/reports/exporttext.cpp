#include "tallyclock/reports/exporttext.h"

#include "platform/appendfile.h"
#include "platform/spreadsheet.h"
#include "tallyclock/shell/module.h"

namespace tc::reports {

namespace {

QString quoted(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString q = text;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

QString textField(const QVariant& value) {
    if (value.isNull()) return QStringLiteral(" ");
    return quoted(kva::displayText(value));
}

kva::ExportResult writeTextFile(const kva::Recordset& rs, const QString& path, const kva::HeadingCaption& caption) {
    kva::ExportResult res;
    res.path = path;
    if (path.isEmpty()) {
        res.error = QStringLiteral("no file name");
        return res;
    }
    res.error = kva::textAppendRefusal(path);
    if (!res.error.isEmpty()) return res;
    kva::AppendFile f(path);
    if (!f.open(kva::AppendFile::Kind::Plain, &res.error)) return res;
    // Lines are gathered and written a buffer at a time, so a large result
    // never doubles in memory; a write that fails takes back what this
    // export appended.
    QString why;
    auto write = [&](const QString& line) {
        if (f.write(line.toUtf8() + "\r\n", &why)) return true;
        res.error = takeBackFailedExport(f, why);
        return false;
    };
    const int fields = rs.fieldCount();
    {
        QString line;
        for (int i = 0; i < fields; ++i)
            line += quoted(caption ? caption(rs.fieldName(i)) : rs.fieldName(i)) + QLatin1Char(',');
        if (!write(line)) return res;
    }
    const int rows = rs.isOpen() ? rs.RecordCount() : 0;
    for (int r = 0; r < rows; ++r) {
        QString line;
        for (int i = 0; i < fields; ++i) line += textField(rs.valueAt(r, i)) + QLatin1Char(',');
        if (!write(line)) return res;
    }
    if (!f.close(&why)) {
        res.error = takeBackFailedExport(f, why);
        return res;
    }
    res.ok = true;
    res.rows = rows;
    return res;
}

} // namespace tc::reports
