#include "gatemind/collection/owedledger.h"

#include "gatemind/collection/originalfile.h"
#include "platform/db.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <functional>

namespace gm::older {

namespace {

QMutex g_ledgerMutex;
QHash<QString, QList<OwedNote>> g_ledger;  // by lineKey
QHash<QString, qint64> g_ledgerLastAnswer;     // by door
bool g_ledgerLoaded = false;                   // what the counters kept from before was read
QHash<QString, int> g_ledgerKept;              // by door: what its counter keeps now

// The records on lines past the mark of the door's record file, which its
// next download stores: none where the file no longer holds the line its
// mark was made with, or was never marked (nothing in it is stored then).
int recordsPastMark(const QString& door) {
    DoorCounter::OriginalMark m;
    bool marked = false;
    if (!DoorCounter::originalAt(door, &m, &marked) || !marked) return 0;
    QFile f(OriginalFile::path(door));
    if (!f.exists() || !f.open(QIODevice::ReadOnly) || !OriginalFile::holds(f, m)) return 0;
    return OriginalFile::recordsFrom(f, m.at);
}

// How long a count waits at most for another program's write: a request is
// not held up long for it (without it the request goes out uncounted, as
// the error says).
constexpr qint64 kCountLockWaitMs = 1000;

// `write` in a transaction of its own.
bool writeCount(const std::function<bool(QString*)>& write, QString* error) {
    kva::db::LockWait wait;
    wait.maxMs = kCountLockWaitMs;
    kva::db::Transaction tx(kva::db::connection(), wait);
    if (tx.ok() && write(error) && tx.commit()) return true;
    if (error && !tx.error().isEmpty()) *error = tx.error();
    return false;
}

// The door's count is now `answers` (the caller wrote it).
void keep(const QString& door, int answers) {
    QMutexLocker l(&g_ledgerMutex);
    if (answers > 0) g_ledgerKept.insert(door, answers);
    else g_ledgerKept.remove(door);
}

} // namespace

QString lineKey(bool tcp, int socket, bool hub, const QString& channel) {
    if (tcp) return QString("tcp %1").arg(socket);
    return hub ? "serial " + channel.trimmed().toUpper() : QString("serial");
}

QHash<QString, DoorCounter::OwedAnswers> takeKeptFromBefore(QStringList* errors) {
    {
        QMutexLocker l(&g_ledgerMutex);
        if (g_ledgerLoaded) return {};
        g_ledgerLoaded = true;
    }
    QHash<QString, DoorCounter::OwedAnswers> kept;
    QString err;
    if (!DoorCounter::allOwedAnswers(&kept, &err)) {
        if (errors) *errors << err;
        return {};
    }
    for (auto it = kept.begin(); it != kept.end();) {
        if (!DoorCounter::setOwedAnswers(it.key(), {}, &err) && errors) *errors << err;
        it->answers -= recordsPastMark(it.key());
        it = it->answers > 0 ? std::next(it) : kept.erase(it);
    }
    return kept;
}

int keptCount(const QString& door) {
    QMutexLocker l(&g_ledgerMutex);
    return g_ledgerKept.value(door, 0);
}

bool countMore(const QString& door, int answers, const QString& on, const QDateTime& until, QString* error) {
    if (answers <= 0) return true;
    DoorCounter::OwedAnswers o;
    o.answers = keptCount(door) + answers;
    o.on = on;
    o.until = until;
    if (!writeCount([&](QString* e) { return DoorCounter::setOwedAnswers(door, o, e); }, error)) return false;
    keep(door, o.answers);
    return true;
}

bool countLess(const QString& door, int answers, QString* error) {
    const int now = keptCount(door);
    if (answers <= 0 || now <= 0) return true;
    const int left = qMax(0, now - answers);
    if (!writeCount([&](QString* e) { return DoorCounter::writeOwedCount(kva::db::connection(), door, left, e); },
                    error))
        return false;
    keep(door, left);
    return true;
}

bool settleIn(SwipeBatch& batch, const QString& door) {
    const int now = keptCount(door);
    if (now <= 0) return false;
    batch.alsoWrite([door, now](const QSqlDatabase& db, QString* e) {
        return DoorCounter::writeOwedCount(db, door, now - 1, e);
    });
    return true;
}

void settled(const QString& door) { keep(door, keptCount(door) - 1); }

QList<OwedNote> takeLine(const QString& line) {
    QMutexLocker l(&g_ledgerMutex);
    return g_ledger.take(line);
}

QList<OwedNote> lineNotes(const QString& line) {
    QMutexLocker l(&g_ledgerMutex);
    return g_ledger.value(line);
}

bool lineOwes(const QString& line) {
    QMutexLocker l(&g_ledgerMutex);
    return g_ledger.contains(line);
}

QStringList owingLines() {
    QMutexLocker l(&g_ledgerMutex);
    return g_ledger.keys();
}

void putLine(const QString& line, const QList<OwedNote>& left) {
    QMutexLocker l(&g_ledgerMutex);
    if (left.isEmpty()) g_ledger.remove(line);
    else g_ledger.insert(line, left);
}

int answersOwed(const QString& door) {
    QMutexLocker l(&g_ledgerMutex);
    int n = 0;
    for (const QList<OwedNote>& notes : std::as_const(g_ledger))
        for (const OwedNote& o : notes)
            if (o.door == door) n += o.answers;
    return n;
}

QList<OwedNote> takeUnpolled(const QStringList& polled, QSet<int>* closing, QStringList* errors) {
    QList<OwedNote> given;
    {
        QMutexLocker l(&g_ledgerMutex);
        for (auto it = g_ledger.begin(); it != g_ledger.end();) {
            QList<OwedNote>& notes = it.value();
            for (qsizetype i = notes.size() - 1; i >= 0; --i)
                if (!polled.contains(notes[i].door)) given << notes.takeAt(i);
            // A connection kept for doors that are no longer asked closes.
            if (notes.isEmpty()) {
                if (closing && it.key().startsWith(QLatin1String("tcp "))) closing->insert(it.key().mid(4).toInt());
                it = g_ledger.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const OwedNote& n : std::as_const(given)) {
        QString err;
        if (!DoorCounter::setOwedAnswers(n.door, {}, &err)) {
            if (errors) *errors << "door " + n.door + ": " + err;
            continue;
        }
        keep(n.door, 0);
    }
    return given;
}

void noteAnswer(const QString& door, qint64 at) {
    QMutexLocker l(&g_ledgerMutex);
    g_ledgerLastAnswer.insert(door, at);
}

qint64 lastAnswer(const QString& door) {
    QMutexLocker l(&g_ledgerMutex);
    return g_ledgerLastAnswer.value(door, -1);
}

void forget() {
    QMutexLocker l(&g_ledgerMutex);
    g_ledger.clear();
    g_ledgerLastAnswer.clear();
    g_ledgerLoaded = false;
    g_ledgerKept.clear();
}

} // namespace gm::older
