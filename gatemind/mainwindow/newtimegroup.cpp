/*
 * Turns a typed count into access groups added to, or taken from, the end of the numbering.
 * NewTimeGroup_Click asks for the count, timeGroupCountOf reads it and changeTimeGroups does the
 * database work in one transaction, answering with a TimeGroupChange that the click handler turns
 * into a message. TimeGroup and TGSetting are written; Encode is read to see whether a group still
 * has members.
 */
#include "gatemind/mainwindow/newtimegroup.h"

#include "gatemind/core/datakva.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/mainwindow/dialogwords.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QMap>
#include <QSqlQuery>
#include <algorithm>

namespace gm {

int timeGroupCountOf(const QString& answer) {
    qint16 n = 0;
    if (!Module1::ToInt16(QVariant(answer), &n)) return 0;
    return n;
}

TimeGroupChange changeTimeGroups(const QSqlDatabase& db, int count) {
    TimeGroupChange res;
    if (count == 0) {
        res.ok = true;
        return res;
    }
    kva::db::Transaction tx(db);
    if (!tx.ok(&res.error)) return res;
    // Groups are noted in added and removed before the commit, so a failure clears both lists:
    // they would otherwise name changes that were not kept.
    auto fail = [&](const QString& why) {
        res.error = why;
        res.added.clear();
        res.removed.clear();
        return res;
    };

    // The groups in use by number; a number may be stored as "5" or "05".
    QMap<int, QStringList> groups;
    {
        // The map sorts by number and keeps the stored spellings: "5" and "05" both land under key
        // 5, and the deletes below need the exact texts.
        QSqlQuery q(db);
        QString err;
        if (!kva::db::exec(q, QStringLiteral("SELECT TGNo FROM TimeGroup"), {}, &err)) return fail(err);
        while (q.next()) {
            const QString no = q.value(0).toString();
            bool isNumber = false;
            const int g = no.trimmed().toInt(&isNumber);
            if (isNumber) groups[g].append(no);
        }
    }

    QString err;
    if (count > 0) {
        // Gaps are not filled: with groups 1, 2 and 5 in use and a count of 2, highest is 5 and
        // the new groups are 6 and 7. With no groups, numbering starts at 1.
        const int highest = groups.isEmpty() ? 0 : std::max(0, groups.lastKey());
        if (highest + count > 32767)
            return fail(QStringLiteral("group numbers stop at 32767 (highest in use: %1)").arg(highest));
        for (int g = highest + 1; g <= highest + count; ++g) {
            const QString no = QString::number(g);
            if (!kva::db::exec(db, QStringLiteral("INSERT INTO TimeGroup (TGNo, Description) VALUES (?, ?)"),
                               {no, QStringLiteral("TG") + no}, &err) ||
                // No right yet, written out: a missing flag is no answer.
                !kva::db::exec(db,
                               QStringLiteral("INSERT INTO TGSetting (DoorNo, TGNo, ZZ, Legal, Limits, Time1, Time2, Time3,"
                                              " Time4, Time5, Time6, Time7, Time8) SELECT DoorNo, ?, '00', 0, 0, 0, 0,"
                                              " 0, 0, 0, 0, 0, 0 FROM Door"),
                               {no}, &err))
                return fail(err);
            res.added << g;
        }
    } else {
        // The highest numbers in use, highest first.
        QList<int> doomed;
        // Walks back from the end of the sorted map, so groups 1, 2 and 5 with a count of -2 give
        // 5, then 2. Asking for more groups than exist takes them all.
        for (auto it = groups.constEnd(); it != groups.constBegin() && doomed.size() < -count;) {
            --it;
            doomed << it.key();
        }
        // Membership of the whole batch is tested before the first delete, so the answer can name
        // all the groups that block the removal.
        for (int g : doomed) {
            for (const QString& no : groups.value(g)) {
                QString why;
                const QVariant members =
                    kva::db::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Encode WHERE TGNo = ?"), {no}, {}, &why);
                // An invalid value means the count could not be read, which must not pass for no
                // members.
                if (!members.isValid()) return fail(why);
                if (members.toInt() > 0 && !res.withMembers.contains(g)) res.withMembers << g;
            }
        }
        if (!res.withMembers.isEmpty()) {
            // An empty error with withMembers filled marks a refusal, not a database failure.
            // Returning here leaves the transaction uncommitted.
            res.error.clear();
            return res;
        }
        for (int g : doomed) {
            for (const QString& no : groups.value(g)) {
                if (!kva::db::exec(db, QStringLiteral("DELETE FROM TimeGroup WHERE TGNo = ?"), {no}, &err) ||
                    !kva::db::exec(db, QStringLiteral("DELETE FROM TGSetting WHERE TGNo = ?"), {no}, &err))
                    return fail(err);
            }
            res.removed << g;
        }
    }
    if (!tx.commit()) return fail(tx.error());
    res.ok = true;

    // Open editors see the change.
    DataKVA& dk = DataKVA::instance();
    // A record set with pending changes is left as it is. A failed requery is just logged, because
    // the change is already committed.
    for (kva::Recordset* rs : {&dk.rsTimeGroup, &dk.rsTGsetting})
        if (rs->isOpen() && rs->pendingCount() == 0 && !rs->Requery())
            kva::logError(QStringLiteral("NewTimeGroup / requery"), rs->lastError());
    return res;
}

void NewTimeGroup_Click(QWidget* parent) {
    const QString answer =
        kva::InputBox(Module1::GetWord(1563), Module1::GetWord(1205), QStringLiteral("1"), parent);
    const int n = timeGroupCountOf(answer);
    const bool app = QApplication::instance() != nullptr;
    if (app) QApplication::setOverrideCursor(Qt::WaitCursor);
    const TimeGroupChange res = changeTimeGroups(DataKVA::instance().Connection1(), n);
    if (app) QApplication::restoreOverrideCursor();

    if (res.ok) {
        kva::MsgBox(Module1::GetWord(1207), kva::vbInformation, Module1::GetWord(1205), parent);
        return;
    }
    if (!res.withMembers.isEmpty()) {
        QStringList nos;
        for (int g : res.withMembers) nos << QString::number(g);
        kva::MsgBox(dialogWord(kWordGroupHasMembers) + QStringLiteral("\r") + nos.join(QStringLiteral(", ")),
                    kva::vbExclamation, Module1::GetWord(1205), parent);
        return;
    }
    kva::logError(QStringLiteral("NewTimeGroup"), res.error);
    kva::MsgBox(Module1::GetWord(314) + QStringLiteral("\r") + res.error, kva::vbExclamation,
                Module1::GetWord(1205), parent);
}

} // namespace gm
