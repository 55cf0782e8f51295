/*
 * Runs one record set through the shared export and tells the operator how it went, handing the
 * export's own result back to the caller.
 */
#include "tallyclock/shell/writeexcel.h"

#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/words.h"

namespace tc {

kva::ExportResult WriteExcel(const kva::Recordset& rs, const QString& fileName, int format, bool header) {
    // Without the heading row, row 1 is still the heading row's: left empty.
    const kva::HeadingCaption caption = header ? kva::HeadingCaption(&FieldCaption)
                                               : kva::HeadingCaption([](const QString&) { return QString(); });
    const kva::ExportResult res = kva::ExportRs(rs, fileName, format, true, nullptr, caption);
    if (res.ok) {
        kva::MsgBox(GetWord(1000), kva::vbOKOnly);
    } else {
        // The log and the box name the path from the result, as a fileName without a dot gets an
        // extension added.
        kva::logError(QStringLiteral("WriteExcel / %1").arg(res.path), res.error);
        kva::MsgBox(GetWord(299) + res.path + QStringLiteral("\r") + res.error, kva::vbCritical);
    }
    return res;
}

} // namespace tc
