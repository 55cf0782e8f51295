/*
 * Reads and writes the Reader and DoorKey tables and holds the text rules applied around a save.
 * The text rules touch no database: a free number is chosen from a list the caller passes in, and
 * names, times and PINs are judged as typed. The functions that run SQL put the reason for a
 * failure in the error pointer, which may be null. Where the result of a failure also fits a
 * success, such as an empty list, that text tells the two apart.
 */
#include "gatemind/site/readerrules.h"

#include "gatemind/core/words.h"
#include "platform/db.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace gm::site {

namespace {

// Each row gives the word number, then the Traditional Chinese, Simplified Chinese and English
// text; keep the %n places the same in all three.
const OwnWord kTexts[] = {
    {kWordNoReaderDoor, "請選擇讀頭的門（門1～門4）。", "请选择读头的门（门1～门4）。",
     "Choose the reader's door (Door 1 to Door 4)."},
    {kWordReaderDoorTaken, "%1 已由讀頭 %2（%3）使用。", "%1 已由读头 %2（%3）使用。",
     "%1 already belongs to reader %2 (%3)."},
    {kWordDeleteReader, "確定要刪除讀頭 %1（%2）嗎？", "确定要删除读头 %1（%2）吗？", "Delete reader %1 (%2)?"},
    {kWordReaderNotStored, "讀頭未儲存：", "读头未保存：", "The reader was not stored: "},
    {kWordReaderNotDeleted, "讀頭未刪除：", "读头未删除：", "The reader was not deleted: "},
    {kWordPinsNotStored, "門密碼未儲存：", "门密码未保存：", "The door PINs were not stored: "},
};

void fail(QString* error, const QString& text) {
    if (error) *error = text;
}

// A count; -1 when the statement failed.
int count(const QSqlDatabase& db, const QString& sql, const QString& value, QString* error) {
    QSqlQuery q(db);
    QString err;
    // A statement that ran but gave no row leaves err empty, hence the fixed text. Both cases
    // return -1, so callers must test for a negative result before they use it as a number.
    if (!kva::db::exec(q, sql, {value}, &err) || !q.next()) {
        fail(error, err.isEmpty() ? QStringLiteral("no count") : err);
        return -1;
    }
    return q.value(0).toInt();
}

} // namespace

QString readerWord(int n) { return wordOrOwn(n, kTexts); }

QString readerName(const QString& typed, const QString& doorNo, const QString& rdsNo) {
    const QString name = typed.trimmed();
    // The comparison is case-sensitive and made after trimming. Door "012" and reader "0003" give
    // "Reader0120003".
    if (name.isEmpty() || name == kSystemDefault) return "Reader" + doorNo + rdsNo.left(4);
    return name;
}

QString nextReaderNumber(const QStringList& numbers) {
    QList<int> taken;
    for (const QString& n : numbers) taken << n.trimmed().toInt();
    std::sort(taken.begin(), taken.end());
    int next = 1;
    // With 1, 2 and 4 taken, next goes to 2 and then 3, and 4 is greater, which ends the walk with
    // "0003". Duplicates and texts that aren't numbers (read as 0) are passed over, as they
    // neither equal nor exceed next.
    for (int t : taken) {
        if (t == next) ++next;
        else if (t > next) break;
    }
    return QString("%1").arg(next, 4, 10, QChar('0'));
}

QString halfSeconds(const QString& typed) {
    const QString t = typed.trimmed();
    bool ok = false;
    t.toDouble(&ok);
    // The text itself is returned, not the parsed number, so "5" stays "5" and isn't padded to
    // "05".
    return t.isEmpty() || !ok ? QStringLiteral("00") : t;
}

PositionHolder positionHolder(const QSqlDatabase& db, const QString& doorNo, int position,
                              const QString& exceptRdsNo, QString* error) {
    QSqlQuery q(db);
    QString err;
    if (!kva::db::exec(q, "SELECT RdsNo, Description, Address FROM Reader WHERE DoorNo = ? AND RdsNo <> ?",
                       {doorNo, exceptRdsNo}, &err)) {
        // The empty result looks like a free position, so a caller that must tell them apart has
        // to read error.
        fail(error, err);
        return {};
    }
    // The address is compared here as trimmed text, so a stored "2 " holds position 2 while "02"
    // doesn't; a Null address matches none.
    while (q.next())
        if (q.value(2).toString().trimmed() == QString::number(position))
            return {q.value(0).toString(), q.value(1).toString()};
    return {};
}

int readerCount(const QSqlDatabase& db, const QString& doorNo, QString* error) {
    return count(db, "SELECT COUNT(*) FROM Reader WHERE DoorNo = ?", doorNo, error);
}

QStringList readerNumbers(const QSqlDatabase& db, QString* error) {
    QSqlQuery q(db);
    QString err;
    QStringList out;
    if (!kva::db::exec(q, "SELECT RdsNo FROM Reader ORDER BY RdsNo", {}, &err)) {
        fail(error, err);
        return out;
    }
    while (q.next()) out << q.value(0).toString();
    return out;
}

bool saveReader(const QSqlDatabase& db, bool isNew, const QString& doorNo, const QString& rdsNo,
                const ReaderValues& v, QString* error) {
    // The order must match the columns of both statements below, since values are bound by
    // position. The door position is stored as text, the form positionHolder compares; safety and
    // watch are text "1" or "0", while free access is a number.
    const QVariantList values{QString::number(v.position),
                              v.name,
                              v.alarm,
                              v.monitor,
                              v.trialErrors,
                              v.openDoorMode,
                              v.realBatch,
                              v.release,
                              v.safety ? "1" : "0",
                              v.watch ? "1" : "0",
                              v.freeAccess ? 1 : 0,
                              v.freeAccessTz};
    QString err;
    bool ok;
    if (isNew) {
        QVariantList all{doorNo, rdsNo};
        all += values;
        ok = kva::db::exec(db,
                           "INSERT INTO Reader (DoorNo, RdsNo, Address, Description, Alarm, DoorMonitor,"
                           " TrialErrorTimes, OpenDoorMode, RealBatch, OpenDoorSec, SecurityZone, funWatch,"
                           " FreeAccess, FreeAccessTZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           all, &err);
    } else {
        QVariantList all = values;
        all << rdsNo;
        // This branch keeps its own query object because the affected row count is needed
        // afterwards.
        QSqlQuery q(db);
        ok = kva::db::exec(q,
                           "UPDATE Reader SET Address = ?, Description = ?, Alarm = ?, DoorMonitor = ?,"
                           " TrialErrorTimes = ?, OpenDoorMode = ?, RealBatch = ?, OpenDoorSec = ?,"
                           " SecurityZone = ?, funWatch = ?, FreeAccess = ?, FreeAccessTZ = ? WHERE RdsNo = ?",
                           all, &err);
        // Another workstation may have deleted the reader meanwhile: an
        // update of no row stored nothing and must not read as saved.
        if (ok && q.numRowsAffected() == 0) {
            ok = false;
            err = QStringLiteral("reader %1 no longer exists").arg(rdsNo);
        }
    }
    if (!ok) fail(error, err);
    return ok;
}

bool deleteReader(const QSqlDatabase& db, const QString& rdsNo, QString* error) {
    kva::db::Transaction tx(db);
    if (!tx.ok()) {
        fail(error, tx.error());
        return false;
    }
    QString err;
    // Deleting a number that has no row still succeeds; unlike the update in saveReader, affected
    // rows aren't counted.
    if (!kva::db::exec(db, "DELETE FROM Reader WHERE RdsNo = ?", {rdsNo}, &err)) {
        fail(error, err);
        return false;
    }
    if (!tx.commit()) {
        fail(error, tx.error());
        return false;
    }
    return true;
}

PinCheck checkPins(const QStringList& boxes) {
    for (int i = 0; i < boxes.size(); ++i) {
        const QString t = boxes.at(i).trimmed();
        if (t.isEmpty()) continue;
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok) return {i, 575};
        // The whole-number value, as the check always took it.
        const double whole = std::floor(v);
        // A PIN of 9999.5 floors to 9999 and passes; 0.5 floors to 0 and gets word 1716.
        if (whole < 1 || whole > 9999) return {i, 1716};
    }
    return {};
}

QStringList loadPins(const QSqlDatabase& db, const QString& doorNo, QString* error) {
    // Eight empty entries from the start, so callers can index 0 to 7 even after a failed query or
    // a missing row.
    QStringList pins(8);
    QSqlQuery q(db);
    QString err;
    if (!kva::db::exec(q,
                       "SELECT Pincode1, Pincode2, Pincode3, Pincode4, Pincode5, Pincode6, Pincode7, Pincode8"
                       " FROM DoorKey WHERE DoorNo = ?",
                       {doorNo}, &err)) {
        fail(error, err);
        return pins;
    }
    if (q.next())
        for (int n = 0; n < 8; ++n) pins[n] = q.value(n).isNull() ? QString() : q.value(n).toString().trimmed();
    return pins;
}

bool savePins(const QSqlDatabase& db, const QString& doorNo, const QStringList& pins, QString* error) {
    QVariantList values;
    // A shorter list is filled up with empty PINs and entries past the eighth are dropped, so the
    // values fit the placeholders.
    for (int n = 0; n < 8; ++n) values << (n < pins.size() ? pins.at(n).trimmed() : QString());
    QString err;
    const int rows = count(db, "SELECT COUNT(*) FROM DoorKey WHERE DoorNo = ?", doorNo, &err);
    // Without this test, -1 would fall into the update branch below.
    if (rows < 0) {
        fail(error, err);
        return false;
    }
    bool ok;
    if (rows == 0) {
        QVariantList all{doorNo};
        all += values;
        ok = kva::db::exec(db,
                           "INSERT INTO DoorKey (DoorNo, Pincode1, Pincode2, Pincode3, Pincode4, Pincode5, Pincode6,"
                           " Pincode7, Pincode8) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           all, &err);
    } else {
        values << doorNo;
        ok = kva::db::exec(db,
                           "UPDATE DoorKey SET Pincode1 = ?, Pincode2 = ?, Pincode3 = ?, Pincode4 = ?, Pincode5 = ?,"
                           " Pincode6 = ?, Pincode7 = ?, Pincode8 = ? WHERE DoorNo = ?",
                           values, &err);
    }
    if (!ok) fail(error, err);
    return ok;
}

} // namespace gm::site
