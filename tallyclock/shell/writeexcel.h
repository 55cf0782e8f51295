#pragma once
// The attendance program's spreadsheet writer: a record set into a new file
// through the shared table writers (common/export.h), headed by the columns'
// captions (FieldCaption), and the outcome told to the operator.
#include "common/export.h"
#include "common/recordset.h"

#include <QString>

namespace tc {

// Writes rs to fileName in the format of `format` (43 .xlsx, 6 CSV, 19 text,
// 44 HTML; a name without any "." gets the format's extension). header puts
// the captions in row 1; without it row 1 stays empty and the data start in
// row 2 either way. Fields that hold binary data take no column. Word 1000
// is shown only once the file is written; a failure shows word 299 with the
// file and the reason, and is logged. Never raises to the caller.
kva::ExportResult WriteExcel(const kva::Recordset& rs, const QString& fileName, int format, bool header);

} // namespace tc
