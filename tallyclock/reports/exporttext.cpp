#include "tallyclock/reports/exporttext.h"
#include "platform/sitefile.h"
#include "platform/spreadsheet.h"

#include <QFile>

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
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        res.error = f.errorString();
        return res;
    }
    const int fields = rs.fieldCount();
    QByteArray block;
    {
        QString line;
        for (int i = 0; i < fields; ++i)
            line += quoted(caption ? caption(rs.fieldName(i)) : rs.fieldName(i)) + QLatin1Char(',');
        block += line.toUtf8() + "\r\n";
    }
    const int rows = rs.isOpen() ? rs.RecordCount() : 0;
    for (int r = 0; r < rows; ++r) {
        QString line;
        for (int i = 0; i < fields; ++i) line += textField(rs.valueAt(r, i)) + QLatin1Char(',');
        block += line.toUtf8() + "\r\n";
        // Written in slices so a large result never doubles in memory.
        if (block.size() >= (1 << 20)) {
            if (f.write(block) != block.size()) {
                res.error = f.errorString();
                return res;
            }
            block.clear();
        }
    }
    if (f.write(block) != block.size() || !f.flush()) {
        res.error = f.errorString();
        return res;
    }
    f.close();
    if (f.error() != QFile::NoError) {
        res.error = f.errorString();
        return res;
    }
    res.ok = true;
    res.rows = rows;
    return res;
}

} // namespace tc::reports
