#pragma once
// The statistics and query reports: RptSummary (the totals, landscape),
// rptSummary2 (the per-category view, portrait) and RptQuery (the query's
// rows, portrait), each with its title and, for the first and last, the
// period of the rows it prints. Orientation belongs to the print job; the
// printer's own defaults are never changed.
#include "common/report/report.h"

#include <QDate>
#include <QStringList>

namespace tc::reports {

// kinds: the fourteen leave kinds' names (by code "1" to "E").
kva::report::Report RptSummary(const QString& title, const QDate& start, const QDate& end, const QStringList& kinds,
                               std::shared_ptr<const kva::report::Data> rows);
kva::report::Report rptSummary2(const QString& title, std::shared_ptr<const kva::report::Data> rows);
kva::report::Report RptQuery(const QString& title, const QDate& start, const QDate& end,
                             std::shared_ptr<const kva::report::Data> rows);

// The fourteen leave kinds' names, by code.
QStringList leaveKindNames();

} // namespace tc::reports
