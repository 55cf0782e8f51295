#include "gatemind/records/saverecord.h"

#include "common/schema.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/records/onlineanswer.h"
#include "gatemind/records/statustext.h"
#include "gatemind/records/swipedecode.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>

namespace gm {

SwipeSettings SwipeSettings::fromSettings(const ConsoleSettings& s) {
    SwipeSettings w;
    w.Online = s.Online;
    w.InoutSetting = s.InoutSetting;
    w.CpuType = s.CpuType;
    w.DutyR520Fmt = s.DutyR520Fmt;
    w.files = RecordFileSettings::fromSettings(s);
    return w;
}

namespace Module1 {

namespace {

std::atomic<int> g_recCount{0};

// The live panel's count label: it keeps the last count shown, which a
// record without a count reports again.
QMutex g_countMutex;
QString g_lastCount;

QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// VB's Val on a count: leading blanks skipped, digits read up to the first
// other character.
int countValue(const QString& s) {
    qint64 v = 0;
    for (QChar c : s) {
        if (c == u' ') continue;
        if (!c.isDigit()) break;
        v = v * 10 + c.digitValue();
        if (v > 2147483647) break;
    }
    return int(qMin<qint64>(v, 2147483647));
}

struct DoorFacts {
    bool found = false;
    int cardLen = 0;
    int readerType = 0;
    QString description;
    int ant = 0;
    bool antZero = false;  // the row exists and AnT is 0 (an empty AnT is not)
    bool elevator = false;
};

DoorFacts readDoor(const QString& doorNo, QStringList& problems) {
    DoorFacts d;
    QSqlQuery q(kva::db::connection());
    QString err;
    if (!kva::db::exec(q, "SELECT * FROM Door WHERE DoorNo = ?", {doorNo}, &err)) {
        problems << "door " + doorNo + ": " + err;
        return d;
    }
    if (!q.next()) return d;
    const QSqlRecord r = q.record();
    d.found = true;
    d.cardLen = text(r.value("CardDigits")).trimmed().toInt();
    d.readerType = text(r.value("ReaderType")).trimmed().toInt();
    d.description = text(r.value("Description"));
    const QString ant = text(r.value("AnT")).trimmed();
    d.ant = int(ant.toDouble());
    d.antZero = !ant.isEmpty() && ant.toDouble() == 0;
    const QString elevator = text(r.value("IsElevator")).trimmed();
    d.elevator = elevator.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                 (elevator.toInt() != 0 && !elevator.isEmpty());
    return d;
}

struct Employee {
    bool found = false;
    QString id, name, empId, department, photoPath;
};

Employee employeeFrom(const QSqlQuery& q) {
    Employee e;
    e.found = true;
    e.id = text(q.value(0));
    e.name = text(q.value(1));
    e.empId = text(q.value(2));
    e.department = text(q.value(3));
    e.photoPath = text(q.value(4));
    return e;
}

QString likeEscaped(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c == u'%' || c == u'_' || c == u'\\') out += u'\\';
        out += c;
    }
    return out;
}

// The card's employee: the exact (padded) card first; else the one employee
// whose card ends in the record's key (the last cardLen characters, or
// characters 3-6 of a 6-digit "k" record). Several such employees: none is
// taken and the ambiguity is logged.
Employee findEmployee(const QString& card, const QString& kind, int cardLen, QStringList& problems) {
    static const QString cols = "SELECT ID, Name, EmpID, Department, PhotoPath FROM Employee WHERE ";
    const QSqlDatabase db = kva::db::connection();
    QString err;
    const QString padded = ZeroPad(card, cardLen);
    if (!padded.isEmpty()) {
        QSqlQuery q(db);
        if (!kva::db::exec(q, cols + "ID = ?", {padded}, &err)) {
            problems << "employee " + padded + ": " + err;
            return {};
        }
        if (q.next()) return employeeFrom(q);
    }
    const QString key = (kind == QLatin1String("k") && cardLen == 6) ? card.mid(2, 4)
                        : cardLen > 0                                  ? card.right(cardLen)
                                                                       : card;
    if (key.isEmpty()) return {};
    QSqlQuery q(db);
    if (!kva::db::exec(q, cols + "ID LIKE ? ESCAPE '\\'", {"%" + likeEscaped(key)}, &err)) {
        problems << "employee *" + key + ": " + err;
        return {};
    }
    if (!q.next()) return {};
    Employee e = employeeFrom(q);
    if (q.next()) {
        kva::logError("SaveRecord / employee look-up",
                      QStringLiteral("card %1: employees %2, %3 and maybe more end in %4; the record keeps its own card")
                          .arg(card, e.id, text(q.value(0)), key));
        return {};
    }
    return e;
}

QString dutyWord(QChar digit) {
    switch (digit.unicode()) {
    case '1': return GetWord(1377);
    case '2': return GetWord(1378);
    case '3': return GetWord(1379);
    case '5': return GetWord(1380);
    case '6': return GetWord(1381);
    case '7': return GetWord(1382);
    default: return QString();
    }
}

// History and Access rows of one swipe: both or neither.
bool storeRows(const QString& record, const QString& stamp, const QVariantList& access, QString* error) {
    QSqlDatabase db = kva::db::connection();
    static const QString history = "INSERT INTO History (History, \"Time\") VALUES (?, ?)";
    static const QString accessSql = "INSERT INTO Access (ID, Name, DoorNo, EmpID, DoorDsc, \"Date\", Status, in_out, "
                                     "AnT, CarNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    kva::db::Transaction tx(db);
    if (tx.ok()) {
        if (!kva::db::exec(db, history, {record, stamp}, error)) return false;
        if (!kva::db::exec(db, accessSql, access, error)) return false;
        if (tx.commit()) return true;
        if (error) *error = db.lastError().text();
        return false;
    }
    // Inside a transaction of the caller: a savepoint keeps the two together.
    if (!kva::db::exec(db, "SAVEPOINT save_record", {}, error)) return false;
    if (kva::db::exec(db, history, {record, stamp}, error) && kva::db::exec(db, accessSql, access, error))
        return kva::db::exec(db, "RELEASE SAVEPOINT save_record", {}, error);
    kva::db::exec(db, "ROLLBACK TO SAVEPOINT save_record");
    kva::db::exec(db, "RELEASE SAVEPOINT save_record");
    return false;
}

void saveCounter(const QString& key, const QString& doorNo, qint64 value, bool onlyWhenChanged) {
    const QString v = QString::number(value);
    if (onlyWhenChanged && kva::GetSetting("DI-Roriz", "Rev", key + doorNo) == v) return;
    kva::SaveSetting("DI-Roriz", "Rev", key + doorNo, v);
}

QMutex g_dirtyMutex;
QSet<QString> g_dirtyCounters;

void markCounterDirty(const QString& doorNo) {
    QMutexLocker lock(&g_dirtyMutex);
    g_dirtyCounters.insert(doorNo);
}

} // namespace

void SaveDoorCounters(const QString& doorNo) {
    {
        QMutexLocker lock(&g_dirtyMutex);
        if (!g_dirtyCounters.remove(doorNo)) return;
    }
    saveCounter("GetCounter", doorNo, doorStates().value(doorNo.toInt()).GetCounter, false);
}

int RecCount() { return g_recCount.load(); }
void ResetRecCount() { g_recCount.store(0); }

bool AddHistory(const QString& textValue, const QDateTime& when) {
    if (textValue.isEmpty()) return true;
    const QDateTime at = when.isValid() ? when : kva::appClock().now();
    QString err;
    if (kva::db::exec(kva::db::connection(), "INSERT INTO History (History, \"Time\") VALUES (?, ?)",
                      {textValue, kva::schema::dateText(at)}, &err))
        return true;
    ReportError(QString(), err, "AddHistory");
    return false;
}

QString GetPhotoPath(const QString& id) {
    QSqlQuery q(kva::db::connection());
    if (!kva::db::exec(q, "SELECT PhotoPath FROM Employee WHERE ID = ?", {id}) || !q.next()) return QString();
    return text(q.value(0));
}

QString ResolvePhotoPath(const QString& stored) {
    QString p = stored.trimmed();
    if (p.isEmpty()) return QString();
    p.replace(u'\\', u'/');
    QString file;
    if (QDir::isAbsolutePath(p)) file = p;
    else if (kva::isSafeRelativePath(p)) file = kva::findSiteFile(p);
    else return QString();
    return QFileInfo(file).isFile() ? file : QString();
}

bool SaveRecord(SwipeContext& sc, const QString& doorNo, const QString& address, const QString& record,
                QString& dateText, int& recordsLeft) {
    const SwipeSettings& set = sc.settings;
    QStringList problems;
    auto reportProblems = [&] {
        if (!problems.isEmpty()) ReportError(QString(), problems.join("; "), "SaveRecord / door " + doorNo);
    };
    const QDateTime now = kva::appClock().now();
    const QByteArray raw = record.toLatin1();

    // 1. The door's card length and reader type.
    const DoorFacts door = readDoor(doorNo, problems);
    if (sc.job) {
        sc.job->cardLen = door.cardLen;
        sc.job->readerType = door.readerType;
    }
    const int n = door.cardLen;
    const int type = door.readerType;

    // 2, 3. Decoding.
    const SwipeFields f = DecodeSwipe(record, n, type, set.Online, now);
    problems += f.errors;
    if (f.skipped) {
        reportProblems();
        return true;
    }
    if (f.alarmRecord) AppendMonthErrData(raw);

    // 4, 5. In or out: the card length's rule, or the multi-reader's flag.
    bool in;
    if (n == 4) in = f.inOutDigit == QLatin1String("1");
    else if (f.status == QLatin1String("91") || f.status == QLatin1String("92")) in = true;
    else in = !f.status.contains(u'9');
    if (set.InoutSetting != 0) in = !in;
    QString inOut = in ? QStringLiteral("in") : QStringLiteral("exit");
    if (f.multiReader) inOut = f.inOutFlag == QLatin1String("0") ? QStringLiteral("in") : QStringLiteral("exit");

    // 6. The date text.
    dateText = f.dateText();

    // Employee.
    const Employee emp = findEmployee(f.card, f.kind, n, problems);
    const QString card = emp.found ? emp.id : ZeroPad(f.card, n);
    const QString name = emp.found && !emp.name.trimmed().isEmpty() ? emp.name : QString();
    const QString empId = emp.found && !emp.empId.trimmed().isEmpty() ? emp.empId : QString();

    // Status text and colour.
    quint32 color = kSwipeDefault;
    QString status = GetStatusText(f.kind, f.status, f.findText, record, color, f.statusIsLetter);

    // Duty words of the controllers with duty codes.
    if (set.CpuType == -1) {
        if (type != 10 && n == 4) inOut = f.inOutDigit == QLatin1String("1") ? QStringLiteral("in") : QStringLiteral("exit");
    } else if (set.CpuType == 0) {
        if (type == 4 && f.kind == QLatin1String("E")) {
            inOut = QStringLiteral("Error");
        } else {
            const QString digit = (type == 4 && set.DutyR520Fmt != 0) ? record.mid(5, 1) : f.status.right(1);
            const QString word = digit.isEmpty() ? QString() : dutyWord(digit[0]);
            if (!word.isEmpty()) {
                inOut = word;
                color = kSwipeBlue;
            } else if (type == 4) {
                inOut = QStringLiteral("in");
            }
        }
    }

    // Door description: only for the controller's own reader address.
    QString doorDsc = address == f.address ? door.description : QString();

    // Online answer to a card that asks to pass.
    int countStart = f.countStart;
    if ((f.kind == QLatin1String("I") || f.kind == QLatin1String("K")) && (set.Online || type == 11) && sc.job) {
        const bool open = OnlineAnswer(*sc.job, doorNo, card, status);
        countStart = 0;
        if (open) {
            color = kSwipeBlue;
            status = GetWord(336);
        } else {
            color = kSwipeRed;
            if (status == GetWord(336)) status = GetWord(478);
        }
    }

    // Checks.
    bool result = true;
    QDateTime when;
    if (!ParseSwipeDate(dateText, &when)) {
        AppendMonthErrData(raw);
        result = false;
    } else if (!IsCardNumber(card)) {
        AppendSiteErrData(raw);
        result = false;
    }

    if (result) {
        int ant = door.ant;
        if (door.elevator) ant = 2;
        if (f.multiReader) {
            const QString rds = GetRdsNo(doorNo, f.readerNo);
            doorDsc = GetReaderField(rds, "Description");
            if (doorDsc.isEmpty())
                doorDsc = door.description + "-" + GetWord(356) + QString::number(countValue(rds) + 1);
        }
        if (status == GetWord(1698)) inOut = QStringLiteral("exit");

        const QString stamp = kva::schema::dateText(when);
        QString err;
        const QVariantList access = {card, name, doorNo, empId, doorDsc, stamp, status, inOut, ant, emp.department};
        if (!storeRows(record, stamp, access, &err)) {
            problems << "record not stored (" + err + "): " + record;
            AppendMonthErrData(raw);
            result = false;
        } else {
            int expected = g_recCount.load();
            while (expected < 32767 && !g_recCount.compare_exchange_weak(expected, expected + 1)) {
            }
            qint32 counter = 0;
            bool hadGoBack = false;
            doorStates().modify(doorNo.toInt(), [&](DoorState& s) {
                counter = ++s.GetCounter;
                hadGoBack = s.GoBackCounter != 0 || s.GoBackTimes != 0;
                s.GoBackCounter = 0;
                s.GoBackTimes = 0;
            });
            // The pointer download reads this mirror back: it is written at
            // once. For the other models nothing reads it, so the plain
            // download writes it when it ends (every write is a synced rewrite
            // of the settings file).
            if (IsPointerModel(type)) saveCounter("GetCounter", doorNo, counter, false);
            else markCounterDirty(doorNo);
            saveCounter("GoBackCounter", doorNo, 0, !hadGoBack);
            saveCounter("GoBackTimes", doorNo, 0, !hadGoBack);

            const QString dataNum = countStart > 0 ? record.mid(countStart - 1, 4) : QString();
            WriteRecordFiles(set.files, door.antZero, address, card, when, f.status, dataNum, raw);
        }
    }

    // Display: every record that was decoded, stored or not.
    SwipeRow row;
    row.card = card;
    row.empId = empId;
    row.name = name;
    row.door = doorDsc;
    row.status = status;
    row.inOut = inOut;
    row.dateText = dateText;
    row.color = color;
    {
        QMutexLocker lock(&g_countMutex);
        if (countStart > 0) {
            const int width = (type == 8 || type == 9 || type == 12) ? 5 : 4;
            g_lastCount = record.mid(countStart - 1, width);
            row.recordsLeft = g_lastCount;
        }
        recordsLeft = countValue(g_lastCount);
    }
    if (emp.found) row.photoPath = ResolvePhotoPath(emp.photoPath);
    LinkObserver* obs = sc.observer ? sc.observer : (sc.job ? &sc.job->observer : nullptr);
    if (obs) obs->swipe(row);

    reportProblems();
    return result;
}

} // namespace Module1
} // namespace gm
