#include "gatemind/collection/owedledger.h"

#include "platform/clock.h"

#include <QDateTime>
#include <QMutex>

namespace gm::older {

namespace {

QMutex g_ledgerMutex;
QHash<QString, QList<OwedNote>> g_ledger;  // by lineKey
QHash<QString, qint64> g_ledgerLastAnswer;     // by door
bool g_ledgerLoaded = false;                   // what the counters kept from before was read
QHash<QString, int> g_ledgerKept;              // by door: what its counter keeps now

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
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        if (!DoorCounter::setOwedAnswers(it.key(), {}, &err) && errors) *errors << err;
    return kept;
}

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

void putLine(const QString& line, const QString& kept, const QList<OwedNote>& left, const QSet<QString>& touched,
             QStringList* errors) {
    QHash<QString, OwedNote> byDoor;
    for (const OwedNote& n : left) byDoor.insert(n.door, n);
    QHash<QString, int> write;
    {
        QMutexLocker l(&g_ledgerMutex);
        if (left.isEmpty()) g_ledger.remove(line);
        else g_ledger.insert(line, left);
        for (const QString& door : touched) {
            const int answers = byDoor.contains(door) ? byDoor.value(door).answers : 0;
            if (g_ledgerKept.value(door, 0) != answers) write.insert(door, answers);
        }
    }
    const QDateTime wall = kva::appClock().now();
    const qint64 now = kva::appClock().monotonicMs();
    for (auto it = write.cbegin(); it != write.cend(); ++it) {
        DoorCounter::OwedAnswers o;
        o.answers = it.value();
        o.on = kept;
        if (o.answers > 0) o.until = wall.addMSecs(qMax<qint64>(0, byDoor.value(it.key()).until - now));
        QString err;
        if (!DoorCounter::setOwedAnswers(it.key(), o, &err)) {
            if (errors) *errors << "door " + it.key() + ": " + err;
            continue;
        }
        QMutexLocker l(&g_ledgerMutex);
        g_ledgerKept.insert(it.key(), o.answers);
    }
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
        QMutexLocker l(&g_ledgerMutex);
        g_ledgerKept.insert(n.door, 0);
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
