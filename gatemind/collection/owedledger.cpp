#include "gatemind/collection/owedledger.h"

#include "gatemind/collection/originalfile.h"
#include "platform/db.h"
#include "platform/sitefile.h"
#include "platform/sitefolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace gm::older {

namespace {

QMutex g_ledgerMutex;
QHash<QString, QList<OwedNote>> g_ledger;  // by lineKey
QHash<QString, qint64> g_ledgerLastAnswer;     // by door
bool g_ledgerLoaded = false;                   // what the counters kept from before was read
bool g_serialTaken = false;                    // the serial line is to be taken over (serialLineTaken)
QHash<QString, int> g_ledgerKept;              // by door: what its counter keeps now
// The notes of requests out: what each door's says now, and those open for
// writing.
QMutex g_askedMutex;
QHash<QString, int> g_asked;
QSet<QString> g_unsent;  // doors whose note counts a request that has not gone out yet
struct AskedFile {
    std::unique_ptr<QFile> note;
    QByteArray record;  // the door's record file, as the system names it
    QString on;         // the line its note names
};
std::map<QString, AskedFile> g_askedFiles;
QString g_asking;  // the door whose request is about to go out (noteAsking)

// The doors this process owes answers at (a count or a note of its own):
// each door's owed lock, held from the first answer owed there to the end
// of a turn that leaves none (not let go and taken again at each answer),
// and let go by the system when the process ends however it ends. A
// console that takes a door's turn takes what another owed there only once
// that one's lock can be had: the console that owed it stopped. The
// innermost lock of the ledger's.
QMutex g_owedLockMutex;
// Never destroyed: a lock still held at the process's end is let go with it,
// after the database layer's own bookkeeping has gone.
using OwedLocks = std::map<QString, std::unique_ptr<kva::db::JobLock>>;
OwedLocks& g_owedLocks = *new OwedLocks;
QString owedLockId(const QString& door) { return QStringLiteral("owed-door-%1").arg(door.trimmed().toInt()); }

// This process owes answers at the door, or no longer does. Where the lock
// cannot be had (another console owes answers there too, or the file system
// gives no locks) it is asked for again at the next change.
void owesAt(const QString& door, bool owes) {
    QMutexLocker l(&g_owedLockMutex);
    const auto it = g_owedLocks.find(door);
    if (owes == (it != g_owedLocks.end())) return;
    if (!owes) {
        g_owedLocks.erase(it);
        return;
    }
    auto lock = std::make_unique<kva::db::JobLock>();
    bool busy = false;
    if (lock->take(kva::db::connection(), owedLockId(door), &busy, nullptr)) g_owedLocks.emplace(door, std::move(lock));
}

// Whether the console that owed answers at the door (over TCP) is gone: no
// running console holds its owed lock (this one does not, nor another).
// Where the file system gives no locks, as one workstation alone: gone.
bool ownerGone(const QString& door) {
    QMutexLocker l(&g_owedLockMutex);
    if (g_owedLocks.count(door) > 0) return false;
    kva::db::JobLock probe;
    bool busy = false;
    return probe.take(kva::db::connection(), owedLockId(door), &busy, nullptr) || !busy;
}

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

// The note of a door's requests out: "kva-asked-<door>" in the site folder,
// one line of a fixed length, written over in place: the answers owed (0:
// none; "~" before them while the last request they count has not gone out
// yet), the record file's length then, the line.
const QString kAskedPrefix = QStringLiteral("kva-asked-");
constexpr int kAskedLength = 64;
QString askedPath(const QString& door) { return kva::sitePath(kAskedPrefix + door); }

// A door's note of requests out, as it was left.
struct Note {
    int answers = 0;      // the requests out it counts
    bool unsent = false;  // the last of them had not gone out yet ("~")
    qint64 at = -1;       // the record file's length then (-1: none)
    QString on;           // the line
};
bool readNote(const QString& door, Note* n) {
    QFile note(askedPath(door));
    if (!note.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> fields = note.read(kAskedLength).trimmed().split(' ');
    QByteArray count = fields.value(0);
    n->unsent = count.startsWith('~');
    if (n->unsent) count.remove(0, 1);
    bool ok = false, okAt = false;
    n->answers = qMax(0, count.toInt(&ok));
    if (!ok) n->answers = 0;
    n->at = fields.value(1).toLongLong(&okAt);
    if (!okAt) n->at = -1;
    n->on = QString::fromUtf8(fields.mid(2).join(' '));
    return true;
}

// What a note left from before says may be lost: its answers less the
// records on the record file's lines past the length it was noted at. A
// request noted that had not gone out on a serial line is owed nothing
// (*unsure: 1 while the records since do not cover it: it may have gone
// out, and its answer is taken if it comes). Over TCP its answer can never
// come (the connection went with the process, which may have ended between
// the request's write and the note's): in doubt, it is named with the rest.
int owedByNote(const QString& door, const Note& n, int* unsure) {
    const bool mayStillCome = !n.on.startsWith(QLatin1String("tcp"));
    const int certain = n.answers - (mayStillCome && n.unsent && n.answers > 0 ? 1 : 0);
    int since = 0;
    QFile f(OriginalFile::path(door));
    if (n.at >= 0 && f.open(QIODevice::ReadOnly) && f.size() >= n.at) since = OriginalFile::recordsFrom(f, n.at);
    *unsure = mayStillCome && n.unsent && n.answers > 0 && since <= certain ? 1 : 0;
    return qMax(0, certain - since);
}

// The counts and notes of the doors `take` names (by the door and the line
// they are owed on), taken: each count less the records past the mark of
// its door's record file, and where a door has no count, what its note
// says; the counts go to 0 and the notes away. A note whose count is left
// stays with it.
QHash<QString, DoorCounter::OwedAnswers> takeDoors(const std::function<bool(const QString&, const QString&)>& take,
                                                   QStringList* errors, QHash<QString, int>* unsure) {
    QHash<QString, DoorCounter::OwedAnswers> counts;
    QString err;
    if (!DoorCounter::allOwedAnswers(&counts, &err)) {
        if (errors) *errors << err;
        return {};
    }
    QHash<QString, DoorCounter::OwedAnswers> out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (!take(it.key(), it->on)) continue;
        if (!DoorCounter::setOwedAnswers(it.key(), {}, &err) && errors) *errors << err;
        DoorCounter::OwedAnswers o = *it;
        o.answers -= recordsPastMark(it.key());
        if (o.answers > 0) out.insert(it.key(), o);
    }
    const QStringList notes = QDir(kva::siteFolder()).entryList({kAskedPrefix + "*"}, QDir::Files, QDir::Name);
    for (const QString& name : notes) {
        const QString door = name.mid(kAskedPrefix.size());
        Note n;
        if (!readNote(door, &n)) continue;
        const bool counted = counts.contains(door);
        if (!take(door, counted ? counts.value(door).on : n.on)) continue;
        if (!counted) {
            int maybe = 0;
            DoorCounter::OwedAnswers o;
            o.answers = owedByNote(door, n, &maybe);
            o.on = n.on;
            if (o.answers > 0) out.insert(door, o);
            if (maybe > 0 && unsure) (*unsure)[door] += maybe;
        }
        QFile note(kva::sitePath(name));
        if (!note.remove() && errors) *errors << note.fileName() + ": " + note.errorString();
    }
    return out;
}

bool onSerialLine(const QString& on) { return on.startsWith(QLatin1String("serial")); }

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
    {
        QMutexLocker l(&g_ledgerMutex);
        if (answers > 0) g_ledgerKept.insert(door, answers);
        else g_ledgerKept.remove(door);
    }
    // A door whose requests are being noted (its download's turn) keeps
    // its lock to the turn's end (closeAsked), however often its count
    // comes and goes meanwhile.
    bool noted = false;
    {
        QMutexLocker a(&g_askedMutex);
        noted = g_asked.contains(door) || g_askedFiles.count(door) > 0;
    }
    owesAt(door, answers > 0 || noted);
}

} // namespace

QString lineKey(bool tcp, int socket, bool hub, const QString& channel) {
    if (tcp) return QString("tcp %1").arg(socket);
    return hub ? "serial " + channel.trimmed().toUpper() : QString("serial");
}

QHash<QString, DoorCounter::OwedAnswers> takeKeptFromBefore(QStringList* errors, QHash<QString, int>* unsure,
                                                            const std::function<bool(const QString& on)>& mayTake) {
    {
        QMutexLocker l(&g_ledgerMutex);
        if (g_ledgerLoaded) return {};
        g_ledgerLoaded = true;
    }
    // What is owed over TCP stays with a console that still runs and owes
    // it (started before this one): its answers may still come to it.
    return takeDoors(
        [&](const QString& door, const QString& on) {
            return (!mayTake || mayTake(on)) && (onSerialLine(on) || ownerGone(door));
        },
        errors, unsure);
}

QHash<QString, DoorCounter::OwedAnswers> takeLeftAt(const QString& door, QStringList* errors,
                                                    QHash<QString, int>* unsure) {
    {
        QMutexLocker l(&g_ledgerMutex);
        if (!g_ledgerLoaded || g_ledgerKept.contains(door)) return {};
    }
    {
        QMutexLocker a(&g_askedMutex);
        if (g_asked.contains(door) || g_askedFiles.count(door) > 0) return {};
    }
    Note n;
    const bool noted = readNote(door, &n) && n.answers > 0;
    QHash<QString, DoorCounter::OwedAnswers> counts;
    QString err;
    if (!DoorCounter::allOwedAnswers(&counts, &err)) {
        if (errors) *errors << err;
        return {};
    }
    const auto counted = counts.constFind(door);
    const QString on = counted != counts.cend() ? counted->on : noted ? n.on : QString();
    if (on.isEmpty() || onSerialLine(on) || !ownerGone(door)) return {};
    return takeDoors([&](const QString& d, const QString&) { return d == door; }, errors, unsure);
}

void serialLineTaken() {
    QMutexLocker l(&g_ledgerMutex);
    g_serialTaken = true;
}

QHash<QString, DoorCounter::OwedAnswers> takeOverSerialLine(QStringList* errors, QHash<QString, int>* unsure,
                                                            QStringList* superseded) {
    {
        QMutexLocker l(&g_ledgerMutex);
        if (!std::exchange(g_serialTaken, false)) return {};
    }
    QHash<QString, DoorCounter::OwedAnswers> counts;
    QString err;
    if (!DoorCounter::allOwedAnswers(&counts, &err)) {
        if (errors) *errors << err;
        return {};
    }
    // The doors whose count or note is not what this process last wrote
    // there (one it is writing now excepted).
    QSet<QString> doors;
    const auto notMine = [&](const QString& door, int count, const Note& n) {
        const int kept = keptCount(door);
        QMutexLocker a(&g_askedMutex);
        if (g_askedFiles.count(door) > 0) return false;
        return count != kept || n.answers != g_asked.value(door, 0) || n.unsent != g_unsent.contains(door);
    };
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        Note n;
        readNote(it.key(), &n);
        if (onSerialLine(it->on) && notMine(it.key(), it->answers, n)) doors.insert(it.key());
    }
    for (const QString& name : QDir(kva::siteFolder()).entryList({kAskedPrefix + "*"}, QDir::Files)) {
        const QString door = name.mid(kAskedPrefix.size());
        Note n;
        if (counts.contains(door) || !readNote(door, &n) || n.answers == 0 || !onSerialLine(n.on)) continue;
        if (notMine(door, 0, n)) doors.insert(door);
    }
    const QHash<QString, DoorCounter::OwedAnswers> out =
        takeDoors([&](const QString& door, const QString&) { return doors.contains(door); }, errors, unsure);
    // What this process kept of them is another's to settle now.
    for (const QString& door : std::as_const(doors)) {
        keep(door, 0);
        QMutexLocker a(&g_askedMutex);
        g_asked.remove(door);
        g_unsent.remove(door);
        owesAt(door, false);
        if (superseded) *superseded << door;
    }
    return out;
}

void dropSerialNotes(const QString& door) {
    QMutexLocker l(&g_ledgerMutex);
    for (auto it = g_ledger.begin(); it != g_ledger.end();) {
        if (it.key().startsWith(QLatin1String("serial")))
            it->removeIf([&](const OwedNote& n) { return n.door == door; });
        it = it->isEmpty() ? g_ledger.erase(it) : std::next(it);
    }
}

namespace {
std::function<void()> g_noteWritten;  // tests: after each note written

// Writes the door's note (the lock held): `answers` owed on `on`, the last
// of them to a request not gone out yet when `unsent`.
bool writeAsked(const QString& door, int answers, bool unsent, const QString& on, QString* error) {
    // Opened once for the requests of a download, each note one write.
    AskedFile& f = g_askedFiles[door];
    if (!f.note) {
        auto note = std::make_unique<QFile>(askedPath(door));
        QString why;
        if (!kva::openSiteFile(*note, QIODevice::ReadWrite | QIODevice::Unbuffered, &why)) {
            if (error) *error = askedPath(door) + ": " + why;
            g_askedFiles.erase(door);
            return false;
        }
        f.note = std::move(note);
        f.record = QFile::encodeName(OriginalFile::path(door));
    }
    f.on = on;
    char text[kAskedLength];
    std::memset(text, ' ', sizeof text);
    text[kAskedLength - 1] = '\n';
    char* at = text;
    if (unsent && answers > 0) *at++ = '~';
    at = std::to_chars(at, text + 16, answers).ptr;
    if (answers > 0) {
        struct stat st {};
        const qint64 length = ::stat(f.record.constData(), &st) == 0 ? st.st_size : 0;
        at = std::to_chars(at + 1, at + 21, length).ptr;
        const QByteArray line = on.toUtf8().left(text + kAskedLength - 2 - at);
        std::memcpy(at + 1, line.constData(), size_t(line.size()));
    }
    if (::pwrite(f.note->handle(), text, sizeof text, 0) != qint64(sizeof text)) {
        if (error) *error = askedPath(door) + ": " + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (answers > 0) g_asked.insert(door, answers);
    else g_asked.remove(door);
    if (answers > 0) owesAt(door, true);
    if (unsent && answers > 0) g_unsent.insert(door);
    else g_unsent.remove(door);
    if (g_noteWritten) g_noteWritten();
    return true;
}
} // namespace

void setNoteWrittenHook(std::function<void()> hook) {
    QMutexLocker l(&g_askedMutex);
    g_noteWritten = std::move(hook);
}

bool noteAsked(const QString& door, int answers, const QString& on, QString* error) {
    answers = qMax(0, answers);
    QMutexLocker l(&g_askedMutex);
    if (g_asked.value(door, 0) == answers && !g_unsent.contains(door)) return true;
    return writeAsked(door, answers, false, on, error);
}

bool noteAsking(const QString& door, int answers, const QString& on, QString* error) {
    answers = qMax(0, answers);
    QMutexLocker l(&g_askedMutex);
    g_asking.clear();
    if (answers == 0) return writeAsked(door, 0, false, on, error);
    if (!writeAsked(door, answers, true, on, error)) return false;
    g_asking = door;
    return true;
}

void requestWentOut() {
    QMutexLocker l(&g_askedMutex);
    const QString door = std::exchange(g_asking, QString());
    if (door.isEmpty() || !g_unsent.contains(door)) return;
    // A note that cannot say it now keeps counting one request fewer: the
    // next note of the door says what is owed again.
    writeAsked(door, g_asked.value(door, 0), false, g_askedFiles[door].on, nullptr);
}

void notAsking() {
    QMutexLocker l(&g_askedMutex);
    g_asking.clear();
}

QString askedNotePath(const QString& door) { return askedPath(door); }

void closeAsked() {
    QMutexLocker l(&g_askedMutex);
    for (auto& [door, f] : g_askedFiles) {
        f.note->close();
        // A note of none goes, and with nothing counted the owed lock.
        if (!g_asked.contains(door)) {
            QFile::remove(askedPath(door));
            if (keptCount(door) == 0) owesAt(door, false);
        }
    }
    g_askedFiles.clear();
    g_asking.clear();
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
    g_serialTaken = false;
    g_ledgerKept.clear();
    QMutexLocker a(&g_askedMutex);
    g_asked.clear();
    g_askedFiles.clear();
    QMutexLocker o(&g_owedLockMutex);
    g_owedLocks.clear();
}

} // namespace gm::older
