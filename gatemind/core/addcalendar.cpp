/*
 * Fills up a card's calendar to twelve months of defaults in the shared recordset rsClassType.
 * Each month is looked for first among the rows not saved yet, then in the table, and gets a new
 * row only when both lack it. The first error is reported and ends the run.
 */
#include "gatemind/core/addcalendar.h"

#include "common/calendar.h"
#include "gatemind/core/datakva.h"
#include "gatemind/core/errorhook.h"

#include <QSet>

namespace gm::Module1 {

void AddCalendar(const QString& ID, bool NoSave) {
    DataKVA& dk = DataKVA::instance();
    kva::Recordset& rs = dk.rsClassType;
    auto report = [](const QString& step, const QString& text) {
        ReportError("0", text, "Module1.AddCalendar / " + step);
    };
    if (!rs.isOpen() && !rs.Open()) return report("open rsClassType", rs.lastError());

    const QStringList& cells = kva::calendar::dayCells();
    const QStringList& values = kva::calendar::defaultMonth();
    // Months of this calendar added to the set and not saved yet count as well.
    QSet<QString> pending;
    const int idField = rs.fieldIndex("ID"), monthField = rs.fieldIndex("Month");
    rs.forEachNewRow([&](int row) {
        if (rs.valueAt(row, idField).toString().compare(ID, Qt::CaseInsensitive) == 0)
            pending.insert(rs.valueAt(row, monthField).toString());
        return true;
    });
    for (int m = 1; m <= 12; ++m) {
        const QString month = QString::number(m);
        if (pending.contains(month)) continue;
        QString err;
        if (kva::calendar::monthExists(dk.Connection1(), ID, m, &err)) continue;
        // A false from monthExists can also mean that the look-up failed; only the text in err
        // tells the two apart. Going on regardless could add a month the table already holds.
        if (!err.isEmpty()) return report("month " + month, err);
        if (!rs.AddNew() || !rs.setValue("ID", ID) || !rs.setValue("Month", month))
            return report("month " + month, rs.lastError());
        // The two lists run in parallel: values[i] goes into column cells[i], so values must be at
        // least as long as cells.
        for (int i = 0; i < cells.size(); ++i)
            if (!rs.setValue(cells[i], values[i])) return report("month " + month, rs.lastError());
        if (!rs.Update()) return report("month " + month, rs.lastError());
    }
    if (!NoSave) {
        if (!rs.UpdateBatch()) return report("save", rs.lastError());
        if (!rs.Requery()) return report("requery", rs.lastError());
    }
}

} // namespace gm::Module1
