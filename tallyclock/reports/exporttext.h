#pragma once
// The text export of the current result, written whole to a new file that
// then replaces the target (kva::WholeFile: a failure, or the process's end
// midway, leaves the target as it was; nothing is ever added to a file):
// first a caption line of every field's caption, then one line per row;
// every value followed by ",", a Null as " ,", each line ended by CR LF. A
// value holding a comma, a quote or a line break is quoted as RFC 4180 does;
// numbers use a point. UTF-8.
#include "common/export.h"
#include "common/recordset.h"

#include <QString>

namespace tc::reports {

// The text of one value in a line (without its comma); Null gives " ".
QString textField(const QVariant& value);
// Writes rs to path under the captions `caption` gives (FieldCaption in the
// program). Rows are written a buffer at a time, so memory stays bounded; a
// failed start, write or commit is reported in the result with its cause.
kva::ExportResult writeTextFile(const kva::Recordset& rs, const QString& path, const kva::HeadingCaption& caption);

} // namespace tc::reports
