#include "gatemind/records/saverecord.h"

#include "common/schema.h"
#include "common/wordtable.h"
#include "gatemind/core/conversions.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkobserver.h"
#include "gatemind/core/consolesettings.h"
#include "gatemind/records/doorstate.h"
#include "gatemind/records/swipebatch.h"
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
#include <QHash>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <optional>
#include <span>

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

namespace {

std::atomic<int> g_recCount{0};

// The live panel's count label: it keeps the last count shown, which a
// record without a count reports again.
QMutex g_countMutex;
QString g_lastCount;

QString (&text)(const QVariant&) = Module1::StoredText;

// The number a record's text holds (a count, a reader's number): blanks are
// passed over wherever they stand, digits are read up to the first other
// character (none read: 0), and a number too large for an int stays at the
// largest one.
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

struct Employee {
    bool found = false;
    QString id, name, empId, department, photoPath;
};

template <typename Row>
Employee employeeFrom(const Row& r) {
    Employee e;
    e.found = true;
    e.id = text(r.value(0));
    e.name = text(r.value(1));
    e.empId = text(r.value(2));
    e.department = text(r.value(3));
    e.photoPath = text(r.value(4));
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
// taken and the ambiguity is logged. A key of at least the indexed card end's
// length reads only the cards that end as it does (by that index), then
// matches them as every card would be matched: a card no employee holds
// costs a few rows, not the whole table.
Employee findEmployee(const QSqlDatabase& db, const QString& card, const QString& kind, int cardLen,
                      QStringList& problems) {
    static const QString cols = "SELECT ID, Name, EmpID, Department, PhotoPath FROM Employee WHERE ";
    static const QString byCard = cols + "ID = ?";
    static const QString bySuffix = cols + "ID LIKE ? ESCAPE '\\' LIMIT 2";
    static const QString byTail = cols + kva::schema::cardTailSql() + " = ? AND ID LIKE ? ESCAPE '\\' LIMIT 2";
    QString err;
    const QString padded = Module1::ZeroPad(card, cardLen);
    if (!padded.isEmpty()) {
        QVariantList r;
        bool found = false;
        if (!kva::db::selectValuesCached(db, byCard, {padded}, 5, &r, &found, &err)) {
            problems << "employee " + padded + ": " + err;
            return {};
        }
        if (found) return employeeFrom(r);
    }
    const QString key = (kind == QLatin1String("k") && cardLen == 6) ? card.mid(2, 4)
                        : cardLen > 0                                  ? card.right(cardLen)
                                                                       : card;
    if (key.isEmpty()) return {};
    // Two rows tell an ambiguous suffix; more are never read.
    QList<QSqlRecord> rows;
    const QList<uint> chars = key.toUcs4();  // as the engine counts them
    const bool byItsTail = chars.size() >= kva::schema::kCardTail;
    QVariantList values;
    if (byItsTail)
        values << QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + chars.size() -
                                        kva::schema::kCardTail,
                                    kva::schema::kCardTail);
    values << "%" + likeEscaped(key);
    if (!kva::db::selectRowsCached(db, byItsTail ? byTail : bySuffix, values, &rows, &err)) {
        problems << "employee *" + key + ": " + err;
        return {};
    }
    if (rows.isEmpty()) return {};
    Employee e = employeeFrom(rows[0]);
    if (rows.size() > 1) {
        kva::logError("SaveRecord / employee look-up",
                      QStringLiteral("card %1: employees %2, %3 and maybe more end in %4; the record keeps its own card")
                          .arg(card, e.id, text(rows[1].value(0)), key));
        return {};
    }
    return e;
}

QString dutyWord(QChar digit) {
    switch (digit.unicode()) {
    case '1': return Module1::GetWord(1377);
    case '2': return Module1::GetWord(1378);
    case '3': return Module1::GetWord(1379);
    case '5': return Module1::GetWord(1380);
    case '6': return Module1::GetWord(1381);
    case '7': return Module1::GetWord(1382);
    default: return QString();
    }
}

const QString kHistorySql = "INSERT INTO History (History, \"Time\") VALUES (?, ?)";
const QString kAccessSql = "INSERT INTO Access (ID, Name, DoorNo, EmpID, DoorDsc, \"Date\", Status, in_out, AnT, "
                           "CarNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The record a swipe's row is stored from, kept beside the row by its
// serial (in place of one left under that serial by a row deleted since):
// what tells a record the site holds from a second swipe of the card
// within the minute, whatever becomes of the event log.
const QString kRecordSql = "INSERT INTO AccessRecord (serial, DoorNo, \"Date\", Record) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT (serial) DO UPDATE SET DoorNo = excluded.DoorNo, \"Date\" = "
                           "excluded.\"Date\", Record = excluded.Record";

bool insertRows(const QSqlDatabase& db, const QString& record, const QString& stamp,
                std::span<const QVariant> access, QString* error) {
    const QVariant text = Module1::CapLine(record);
    const QVariant history[] = {text, stamp};
    QVariant serial;
    if (!kva::db::execCachedIn(db, kHistorySql, history, error) ||
        !kva::db::execCachedIn(db, kAccessSql, access, error, nullptr, &serial))
        return false;
    const QVariant kept[] = {serial, access[2], stamp, text};
    return kva::db::execCachedIn(db, kRecordSql, kept, error);
}

// The connection a swipe's statements run on: the collector's batch's (its
// transaction's), or this thread's.
QSqlDatabase swipeDatabase(const SwipeContext& sc) {
    return sc.batch && sc.batch->active() ? sc.batch->database() : kva::db::connection();
}

// History and Access rows of one swipe: both or neither. Inside the
// collector's batch they join its transaction (which the collector rolls
// back when this fails); otherwise they get one of their own.
bool storeRows(SwipeContext& sc, const QString& doorNo, const QString& record, const QString& stamp,
               std::span<const QVariant> access, QString* error) {
    const QSqlDatabase db = swipeDatabase(sc);
    if (sc.batch) {
        SwipeBatch::at(SwipeBatch::Point::BeforeInsert, doorNo, sc.batch->count());
        return insertRows(db, record, stamp, access, error);
    }
    kva::db::Transaction tx(db, sc.storeWait);
    if (!tx.ok()) {
        if (!tx.error().contains(QLatin1String("within a transaction"))) {
            if (error) *error = tx.error();
            return false;
        }
        // Inside a transaction of the caller: a savepoint keeps the two together.
        if (!kva::db::exec(db, "SAVEPOINT save_record", {}, error)) return false;
        if (insertRows(db, record, stamp, access, error) && (!sc.alsoWrite || sc.alsoWrite(db, error)))
            return kva::db::exec(db, "RELEASE SAVEPOINT save_record", {}, error);
        kva::db::exec(db, "ROLLBACK TO SAVEPOINT save_record");
        kva::db::exec(db, "RELEASE SAVEPOINT save_record");
        return false;
    }
    if (!insertRows(db, record, stamp, access, error)) return false;
    if (sc.alsoWrite && !sc.alsoWrite(db, error)) return false;
    if (tx.commit()) return true;
    if (error) *error = tx.error();
    return false;
}

void saveZero(const QString& key, const QString& doorNo) { kva::SaveSetting("DI-Roriz", "Rev", key + doorNo, "0"); }

// What a stored record does outside the database once its rows are in:
// its counters and record files, then its live row. A batch keeps this much
// of a swipe until its commit, not the whole swipe and its context.
struct AfterStore {
    RecordFileSettings files;
    LineFiles* open = nullptr;
    QString doorNo, address, card, duty, dataNum;
    QByteArray raw;
    QDateTime when;
    bool attendance = false;
    LinkObserver* observer = nullptr;
    SwipeRow row;
};

AfterStore afterStore(const SwipeContext& sc, const Swipe& s) {
    AfterStore a;
    a.files = sc.settings.files;
    a.open = sc.files;
    a.doorNo = s.doorNo;
    a.address = s.address;
    a.card = s.card;
    a.duty = s.f.status;
    if (s.countStart > 0) a.dataNum = s.record.mid(s.countStart - 1, 4);
    a.raw = s.raw;
    a.when = s.when;
    a.attendance = s.door.antZero;
    return a;
}

void countStored(const AfterStore& a) {
    int expected = g_recCount.load();
    while (expected < 32767 && !g_recCount.compare_exchange_weak(expected, expected + 1)) {
    }
    // A stored record restarts the door's go-back count; the settings
    // mirror is written only when there was one to restart.
    bool hadGoBack = false;
    doorStates().modify(a.doorNo.toInt(), [&](DoorState& d) {
        hadGoBack = d.GoBackCounter != 0 || d.GoBackTimes != 0;
        d.GoBackCounter = 0;
        d.GoBackTimes = 0;
    });
    if (hadGoBack) {
        saveZero("GoBackCounter", a.doorNo);
        saveZero("GoBackTimes", a.doorNo);
    }
    Module1::WriteRecordFiles(a.files, a.attendance, a.address, a.card, a.when, a.duty, a.dataNum, a.raw, a.open);
}

LinkObserver* observerOf(const SwipeContext& sc) {
    return sc.observer ? sc.observer : (sc.job ? &sc.job->observer : nullptr);
}

SwipeRow rowOf(const Swipe& s) {
    SwipeRow row;
    row.card = s.card;
    row.empId = s.empId;
    row.name = s.name;
    row.door = s.doorDsc;
    row.status = s.status;
    row.inOut = s.inOut;
    row.dateText = s.dateText();
    row.color = s.color;
    row.recordsLeft = s.countText;
    row.countless = s.countStart <= 0;
    // The stored path: the window that shows the photo finds the file.
    if (s.employeeFound) row.photoPath = s.photoPath;
    return row;
}

// A card that asks to pass gets its answer from the job that received it.
bool asksToPass(const SwipeContext& sc, const Swipe& s) {
    const QString& kind = s.f.kind;
    return (kind == QLatin1String("I") || kind == QLatin1String("K")) &&
           (sc.settings.Online || s.door.readerType == 11);
}
bool answersOnline(const SwipeContext& sc, const Swipe& s) { return asksToPass(sc, s) && sc.job; }

// Cards answered as their records came, before the records were stored (a
// download of another door on the line read them): what the answer made
// of the status, kept until the record is stored, so that no second
// answer goes out. By door and record; the oldest go beyond kMaxAnswered.
struct Answered {
    QString status;
    quint32 color = 0;
    bool late = false;  // none went out: its controller waited no more (named when it is stored)
};
constexpr int kMaxAnswered = 256;
QMutex g_answeredMutex;
QHash<QString, Answered> g_answered;
QStringList g_answeredOrder;
QString answeredKey(const Swipe& s) { return s.doorNo + QLatin1Char(' ') + QString::fromLatin1(s.raw); }
void rememberAnswer(const Swipe& s) {
    QMutexLocker l(&g_answeredMutex);
    const QString key = answeredKey(s);
    if (!g_answered.contains(key)) g_answeredOrder << key;
    g_answered.insert(key, {s.status, s.color, s.late});
    while (g_answeredOrder.size() > kMaxAnswered) g_answered.remove(g_answeredOrder.takeFirst());
}
bool answeredBefore(const Swipe& s) {
    QMutexLocker l(&g_answeredMutex);
    return g_answered.contains(answeredKey(s));
}
std::optional<Answered> takeAnswer(const Swipe& s) {
    QMutexLocker l(&g_answeredMutex);
    const QString key = answeredKey(s);
    if (!g_answered.contains(key)) return std::nullopt;
    g_answeredOrder.removeOne(key);
    return g_answered.take(key);
}

} // namespace

// ------------------------------------------------------------------ steps

namespace SwipeSteps {

bool decode(SwipeContext& sc, Swipe& s, const QString& doorNo, const QString& address, const QString& record) {
    s.doorNo = doorNo;
    s.address = address;
    s.record = record;
    s.raw = record.toLatin1();
    s.now = kva::appClock().now();
    s.door = sc.door && sc.door->doorNo == doorNo ? *sc.door : Module1::ReadSwipeDoor(doorNo, &s.problems);
    if (sc.job) {
        sc.job->cardLen = s.door.cardLen;
        sc.job->readerType = s.door.readerType;
    }
    s.f = DecodeSwipe(record, s.door.cardLen, s.door.readerType, sc.settings.Online, s.now);
    s.decodedDate = s.f.dateText();
    s.problems += s.f.errors;
    if (s.f.skipped) {
        // Too short to read: nothing is stored, but it is not lost unseen.
        s.problems << QStringLiteral("record of %1 characters too short to read (card length %2, reader type %3): %4")
                          .arg(record.size())
                          .arg(s.door.cardLen)
                          .arg(s.door.readerType)
                          .arg(QString::fromLatin1(Module1::CapLine(s.raw)));
        Module1::AppendMonthErrData(s.raw);
        return false;
    }
    if (s.f.alarmRecord) Module1::AppendMonthErrData(s.raw);

    // In or out: the card length's rule, or the multi-reader's flag.
    const SwipeFields& f = s.f;
    bool in;
    if (s.door.cardLen == 4) in = f.inOutDigit == QLatin1String("1");
    else if (f.status == QLatin1String("91") || f.status == QLatin1String("92")) in = true;
    else in = !f.status.contains(u'9');
    if (sc.settings.InoutSetting != 0) in = !in;
    s.inOut = in ? QStringLiteral("in") : QStringLiteral("exit");
    if (f.multiReader) s.inOut = f.inOutFlag == QLatin1String("0") ? QStringLiteral("in") : QStringLiteral("exit");
    return true;
}

void classify(SwipeContext& sc, Swipe& s) {
    const SwipeFields& f = s.f;
    const int n = s.door.cardLen;
    const int type = s.door.readerType;
    const SwipeSettings& set = sc.settings;

    const Employee emp = findEmployee(swipeDatabase(sc), f.card, f.kind, n, s.problems);
    s.employeeFound = emp.found;
    s.card = emp.found ? emp.id : Module1::ZeroPad(f.card, n);
    s.name = emp.found && !emp.name.trimmed().isEmpty() ? emp.name : QString();
    s.empId = emp.found && !emp.empId.trimmed().isEmpty() ? emp.empId : QString();
    s.department = emp.department;
    s.photoPath = emp.photoPath;

    s.color = kSwipeDefault;
    s.status = Module1::GetStatusText(f.kind, f.status, f.findText, s.record, s.color, f.statusIsLetter);

    // Duty words of the controllers with duty codes.
    if (set.CpuType == -1) {
        if (type != 10 && n == 4)
            s.inOut = f.inOutDigit == QLatin1String("1") ? QStringLiteral("in") : QStringLiteral("exit");
    } else if (set.CpuType == 0) {
        if (type == 4 && f.kind == QLatin1String("E")) {
            s.inOut = QStringLiteral("Error");
        } else {
            const QString digit = (type == 4 && set.DutyR520Fmt != 0) ? s.record.mid(5, 1) : f.status.right(1);
            const QString word = digit.isEmpty() ? QString() : dutyWord(digit[0]);
            if (!word.isEmpty()) {
                s.inOut = word;
                s.color = kSwipeBlue;
            } else if (type == 4) {
                s.inOut = QStringLiteral("in");
            }
        }
    }

    // Door description: only for the controller's own reader address.
    s.doorDsc = s.address == f.address ? s.door.description : QString();
    // An answered request shows and writes no count. A count field that is
    // there but empty (a short record) shows as empty and counts 0; a record
    // without one leaves the last count shown.
    s.countStart = answersOnline(sc, s) || (asksToPass(sc, s) && answeredBefore(s)) ? 0 : f.countStart;
    QMutexLocker lock(&g_countMutex);
    if (s.countStart > 0) {
        const int width = (type == 8 || type == 9 || type == 12) ? 5 : 4;
        g_lastCount = s.record.mid(s.countStart - 1, width);
    }
    s.countText = g_lastCount;
    s.recordsLeft = countValue(g_lastCount);
}

void answer(SwipeContext& sc, Swipe& s) {
    if (!asksToPass(sc, s)) return;
    if (const std::optional<Answered> a = takeAnswer(s)) {
        s.status = a->status;
        s.color = a->color;
        s.unanswered = s.late = a->late;
        return;
    }
    if (!sc.job) {
        s.unanswered = true;
        return;
    }
    s.late = sc.lastRequest && kva::appClock().monotonicMs() > sc.answerBy;
    if (!sc.lastRequest || s.late) {
        // Its controller was asked again since: an answer now would settle
        // the card it handed out after this one; or it waits no more. None
        // goes out, and the door stays shut for this card.
        s.unanswered = true;
        s.color = kSwipeRed;
        if (s.status == Module1::GetWord(336)) s.status = Module1::GetWord(478);
        return;
    }
    const bool open = Module1::OnlineAnswer(*sc.job, s.doorNo, s.card, s.status);
    if (open) {
        s.color = kSwipeBlue;
        s.status = Module1::GetWord(336);
    } else {
        s.color = kSwipeRed;
        if (s.status == Module1::GetWord(336)) s.status = Module1::GetWord(478);
    }
}

SaveResult store(SwipeContext& sc, Swipe& s) {
    if (!ParseSwipeDate(s.dateText(), &s.when)) {
        Module1::AppendMonthErrData(s.raw);
        return s.result = SaveResult::Refused;
    }
    if (!IsCardNumber(s.card)) {
        Module1::AppendSiteErrData(s.raw);
        return s.result = SaveResult::Refused;
    }
    s.ant = s.door.elevator ? 2 : s.door.ant;
    if (s.f.multiReader) {
        const QString rds = Module1::GetRdsNo(s.doorNo, s.f.readerNo);
        s.doorDsc = Module1::GetReaderField(rds, "Description");
        if (s.doorDsc.isEmpty())
            s.doorDsc = s.door.description + "-" + Module1::GetWord(356) + QString::number(countValue(rds) + 1);
    }
    if (s.status == Module1::GetWord(1698)) s.inOut = QStringLiteral("exit");

    const QString stamp = kva::schema::dateText(s.when);
    const QVariant access[] = {s.card, s.name,   s.doorNo, s.empId, s.doorDsc,
                               stamp,  s.status, s.inOut,  s.ant,   s.department};
    QString err;
    if (!storeRows(sc, s.doorNo, s.record, stamp, access, &err)) {
        s.problems << "record not stored (" + err + "): " + s.record.left(kMaxStoredLine);
        Module1::AppendMonthErrData(s.raw);
        return s.result = SaveResult::Failed;
    }
    return s.result = SaveResult::Stored;
}

void count(const SwipeContext& sc, const Swipe& s) { countStored(afterStore(sc, s)); }

void show(SwipeContext& sc, const Swipe& s) {
    if (LinkObserver* obs = observerOf(sc)) obs->swipe(rowOf(s));
}

} // namespace SwipeSteps

// ------------------------------------------------------------------ Module1

namespace Module1 {

SwipeDoor ReadSwipeDoor(const QString& doorNo, QStringList* problems) {
    SwipeDoor d;
    d.doorNo = doorNo;
    static const QStringList kColumns = {"CardDigits", "ReaderType", "Description", "AnT", "IsElevator"};
    static const QString kSql = "SELECT " + kColumns.join(", ") + " FROM Door WHERE DoorNo = ?";
    QVariantList v;
    QString err;
    const QSqlDatabase db = kva::db::connection();
    if (!kva::db::selectValuesCached(db, kSql, {doorNo}, int(kColumns.size()), &v, &d.found, &err)) {
        // A site not upgraded yet may lack some of the columns: its row is
        // read whole then, and what is missing reads empty.
        QSqlRecord r;
        if (!kva::db::selectFirst(db, "SELECT * FROM Door WHERE DoorNo = ?", {doorNo}, &r, &d.found, &err)) {
            if (problems) *problems << "door " + doorNo + ": " + err;
            return d;
        }
        for (const QString& c : kColumns) v << r.value(c);
    }
    if (!d.found) return d;
    d.cardLen = text(v[0]).trimmed().toInt();
    d.readerType = text(v[1]).trimmed().toInt();
    d.description = text(v[2]);
    const QString ant = text(v[3]).trimmed();
    d.ant = int(ant.toDouble());
    d.antZero = !ant.isEmpty() && ant.toDouble() == 0;
    const QString elevator = text(v[4]).trimmed();
    d.elevator = elevator.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                 (elevator.toInt() != 0 && !elevator.isEmpty());
    return d;
}

bool AsksToPass(const QByteArray& record) {
    return record.size() > 2 && (record[2] == 'I' || record[2] == 'K');
}

bool AnswerReachesCard(const QList<QByteArray>& behind, bool moreToCome) {
    if (moreToCome) return false;
    const auto readable = [](const QByteArray& r) {
        return r.size() > 2 && std::isdigit(uchar(r[0])) && std::isdigit(uchar(r[1])) && std::isalpha(uchar(r[2]));
    };
    return std::none_of(behind.begin(), behind.end(),
                        [&](const QByteArray& r) { return !readable(r) || AsksToPass(r); });
}

void AnswerAsItCame(SwipeContext& sc, const QString& doorNo, const QString& address, const QString& record) {
    if (!sc.job || !sc.lastRequest) return;
    Swipe s;
    if (!SwipeSteps::decode(sc, s, doorNo, address, record) || !answersOnline(sc, s) || answeredBefore(s)) return;
    SwipeSteps::classify(sc, s);
    SwipeSteps::answer(sc, s);
    rememberAnswer(s);
}

SwipeNovelty JudgeSwipe(SwipeContext& sc, const QString& doorNo, const QString& record, QString* key,
                        QString* error) {
    if (key) key->clear();
    QStringList problems;
    const SwipeDoor door = sc.door && sc.door->doorNo == doorNo ? *sc.door : ReadSwipeDoor(doorNo, &problems);
    const SwipeFields f =
        DecodeSwipe(record, door.cardLen, door.readerType, sc.settings.Online, kva::appClock().now());
    QDateTime when;
    const QString padded = ZeroPad(f.card, door.cardLen);
    if (f.skipped || !ParseSwipeDate(f.dateText(), &when) || !IsCardNumber(padded)) return SwipeNovelty::Unreadable;
    const QString stamp = kva::schema::dateText(when);
    if (key) *key = doorNo + ' ' + padded + ' ' + stamp;
    // A card stored under the employee it belongs to is that employee's
    // card, which ends in the card the record carries (see findEmployee).
    const QString tail = (f.kind == QLatin1String("k") && door.cardLen == 6) ? f.card.mid(2, 4)
                         : door.cardLen > 0                                   ? f.card.right(door.cardLen)
                                                                               : f.card;
    // The door's rows of that minute, each with the record it was stored
    // from where one is kept beside it.
    QList<QVariantList> rows;
    QString err;
    if (!kva::db::selectValueRowsCached(swipeDatabase(sc),
                                        QStringLiteral("SELECT a.ID, r.Record FROM Access a LEFT JOIN AccessRecord r "
                                                       "ON r.serial = a.serial AND r.DoorNo = a.DoorNo AND r.\"Date\" "
                                                       "= a.\"Date\" WHERE a.DoorNo = ? AND a.\"Date\" = ?"),
                                        {doorNo, stamp}, 2, &rows, &err)) {
        // What cannot be looked at is taken for new: when in doubt it is kept.
        if (error) *error = err;
        return SwipeNovelty::New;
    }
    // A stored swipe keeps its minute alone; the record it was stored from
    // keeps the seconds and the count of records its controller still held.
    // Only the same record handed out again repeats it: a second swipe of
    // the card within the minute is a swipe of its own.
    const QByteArray raw = record.toLatin1();
    bool withoutRecord = false;
    for (const QVariantList& r : std::as_const(rows)) {
        const QString id = text(r[0]).trimmed();
        if (id != padded && (tail.isEmpty() || !id.endsWith(tail))) continue;
        if (r[1].isNull()) withoutRecord = true;
        else if (SameHandout(text(r[1]).toLatin1(), raw)) return SwipeNovelty::Stored;
    }
    if (!withoutRecord) return SwipeNovelty::New;
    // A row of the card kept without its record (stored before records were
    // kept beside their rows): the event log's rows of that minute tell,
    // where they are kept.
    QList<QSqlRecord> texts;
    if (!kva::db::selectRowsCached(swipeDatabase(sc), "SELECT History FROM History WHERE \"Time\" = ?", {stamp},
                                   &texts, &err)) {
        if (error) *error = err;
        return SwipeNovelty::New;
    }
    // None kept of that minute (deleted since): the minute is all that can tell.
    if (texts.isEmpty()) return SwipeNovelty::Stored;
    for (const QSqlRecord& r : std::as_const(texts))
        if (SameHandout(text(r.value(0)).toLatin1(), raw)) return SwipeNovelty::Stored;
    return SwipeNovelty::New;
}

bool SameHandout(const QByteArray& a, const QByteArray& b) {
    const qsizetype n = qMin(a.size(), b.size());
    return n > 0 && a.left(n) == b.left(n);
}

int RecCount() { return g_recCount.load(); }
void ResetRecCount() { g_recCount.store(0); }

bool AddHistory(const QString& textValue, const QDateTime& when) {
    if (textValue.isEmpty()) return true;
    const QDateTime at = when.isValid() ? when : kva::appClock().now();
    QString err;
    if (kva::db::execCached(kva::db::connection(), kHistorySql, {CapLine(textValue), kva::schema::dateText(at)},
                            &err))
        return true;
    ReportError(QString(), err, "AddHistory");
    return false;
}

QString GetPhotoPath(const QString& id) {
    return text(kva::db::scalar(kva::db::connection(), "SELECT PhotoPath FROM Employee WHERE ID = ?", {id}));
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

SaveOutcome SaveRecord(SwipeContext& sc, const QString& doorNo, const QString& address, const QString& record,
                       QString& dateText, int& recordsLeft) {
    const kva::WordScope words;
    Swipe s;
    auto reportProblems = [&] {
        if (!s.problems.isEmpty()) ReportError(QString(), s.problems.join("; "), "SaveRecord / door " + doorNo);
    };
    if (!SwipeSteps::decode(sc, s, doorNo, address, record)) {
        reportProblems();
        return {SaveResult::Skipped};
    }
    dateText = s.dateText();
    SwipeSteps::classify(sc, s);
    SwipeSteps::answer(sc, s);
    const SaveResult result = SwipeSteps::store(sc, s);
    recordsLeft = s.recordsLeft;
    reportProblems();
    if (result == SaveResult::Stored) {
        if (sc.batch) {
            AfterStore a = afterStore(sc, s);
            a.observer = observerOf(sc);
            if (a.observer) a.row = rowOf(s);
            sc.batch->afterCommit([a = std::move(a)] {
                countStored(a);
                if (a.observer) a.observer->swipe(a.row);
            });
        } else {
            SwipeSteps::count(sc, s);
            SwipeSteps::show(sc, s);
        }
    } else {
        SwipeSteps::show(sc, s);
    }
    return {result, s.unanswered, s.card, s.dateText(), s.late};
}

} // namespace Module1
} // namespace gm
