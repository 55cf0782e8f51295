/*
 * Puts the held cuts of one road and table to the operator, one question each, and carries out
 * each answer before asking the next. The list is read once at the start; an empty one lets the
 * import run without a question. Yes and No are written to the error log once the database call
 * has succeeded.
 */
#include "platform/heldcuts.h"

#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

namespace kva {

bool settleHeldCuts(const QSqlDatabase& db, const QString& road, const QString& table, QWidget* parent) {
    const QString place = QStringLiteral("cut import");
    QList<db::HeldCut> cuts;
    QString error;
    // Logs and shows the reason, then gives false, so that a failing step can return it directly.
    auto fail = [&](const QString& why) {
        logError(place, why);
        MsgBox(why, vbCritical, QString(), parent);
        return false;
    };
    if (!db::heldCuts(db, road, table, &cuts, &error)) return fail(error);
    for (const db::HeldCut& c : cuts) {
        // Cancel is the default button: Enter pressed in haste changes no rows and stops the
        // import.
        const int answer =
            MsgBox(QStringLiteral("%1, was cut, and %2 (%3 rows there now) stay: run again, it may store them a "
                                  "second time.\r\n\r\nTake them back before it runs again?\r\n"
                                  "Yes: take those rows back (a row changed since they were named stays, %4).\r\n"
                                  "No: keep them.\r\nCancel: neither, and it does not run now.")
                       .arg(c.what, c.rows)
                       .arg(c.count)
                       .arg(c.linesTold ? QStringLiteral("and running it again on the same file leaves its line out")
                                        : QStringLiteral("and running it again stores its line again")),
                   vbYesNoCancel | vbQuestion | vbDefaultButton3, QString(), parent);
        if (answer == vbYes) {
            qint64 taken = 0;
            QString stays;
            if (!db::takeBackHeldCut(db, c.job, &taken, &error, &stays))
                return fail(QStringLiteral("%1: its rows could not be taken back: %2").arg(c.what, error));
            logError(place, QStringLiteral("%1: %2 records it had stored were taken back at the operator's word%3")
                                .arg(c.what)
                                .arg(taken)
                                .arg(stays.isEmpty() ? QString() : QStringLiteral("; ") + stays));
        } else if (answer == vbNo) {
            if (!db::keepHeldCut(db, c.job, &error))
                return fail(QStringLiteral("%1: its rows could not be kept: %2").arg(c.what, error));
            logError(place, QStringLiteral("%1: %2 and their %3 rows were kept at the operator's word")
                                .arg(c.what, c.rows)
                                .arg(c.count));
        } else {
            // Any answer but Yes or No ends here, and answers already carried out stand: with
            // three cuts, Yes then Cancel leaves the first taken back and the other two untouched.
            return false;
        }
    }
    return true;
}

} // namespace kva
