/*
 * Writes a result as text: a line of captions, then the rows, each value ended by a comma. Every
 * line passes through one local writer whose first failure ends the export with its reason, and
 * the target is replaced only by the commit at the end.
 */
#include "tallyclock/reports/exporttext.h"

#include "platform/wholefile.h"

namespace tc::reports {

namespace {

QString quoted(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString q = text;
    // Inner quotes are doubled before the outer pair goes on, or the outer ones would double too:
    // 5" pipe becomes "5"" pipe".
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
    const int fields = rs.fieldCount();
    QStringList columns;
    for (int i = 0; i < fields; ++i) columns << rs.fieldName(i);
    // The lines go to a new file that takes the target's place once they
    // are all written: a failure, or the process's end, leaves the target as
    // it was.
    kva::WholeFile f(path);
    QString why;
    // The judgement goes by the field names, not by the captions the file shows.
    if (!f.start(kva::holdsSecret(columns), &why)) {
        res.error = why;
        return res;
    }
    auto write = [&](const QString& line) {
        const QByteArray bytes = line.toUtf8() + "\r\n";
        if (f.write(bytes) == bytes.size()) return true;
        res.error = f.errorString();
        return false;
    };
    {
        QString line;
        for (int i = 0; i < fields; ++i) line += quoted(caption ? caption(columns[i]) : columns[i]) + QLatin1Char(',');
        if (!write(line)) return res;
    }
    // A result that is not open counts as no rows, so the caption line alone is written and
    // committed.
    const int rows = rs.isOpen() ? rs.RecordCount() : 0;
    for (int r = 0; r < rows; ++r) {
        QString line;
        for (int i = 0; i < fields; ++i) line += textField(rs.valueAt(r, i)) + QLatin1Char(',');
        if (!write(line)) return res;
    }
    if (!f.commit(&why)) {
        res.error = why;
        return res;
    }
    res.ok = true;
    res.rows = rows;
    return res;
}

} // namespace tc::reports
