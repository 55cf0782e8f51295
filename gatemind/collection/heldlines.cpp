#include "gatemind/collection/heldlines.h"

#include "gatemind/collection/originalfile.h"
#include "gatemind/core/errorhook.h"
#include "gatemind/records/recordfiles.h"
#include "platform/db.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>

namespace gm::older {

using Module1::ReportError;

namespace {
QMutex g_heldMutex;
QHash<QString, QList<HeldLine>> g_heldWaiting;
QSet<QString> g_heldUnsynced;
} // namespace

QList<HeldLine> heldInMemory(const QString& door) {
    QMutexLocker l(&g_heldMutex);
    return g_heldWaiting.value(door);
}

bool keepInMemory(const QString& door, const QList<HeldLine>& lines) {
    QMutexLocker l(&g_heldMutex);
    const bool before = g_heldWaiting.contains(door);
    g_heldWaiting.insert(door, lines);
    return before;
}

bool dropFromMemory(const QString& door) {
    QMutexLocker l(&g_heldMutex);
    return g_heldWaiting.remove(door) > 0;
}

bool waitsOnDatabase(const QString& door) {
    QMutexLocker l(&g_heldMutex);
    return g_heldWaiting.contains(door);
}

bool unsynced(const QString& door) {
    QMutexLocker l(&g_heldMutex);
    return g_heldUnsynced.contains(door);
}

void setUnsynced(const QString& door, bool on) {
    QMutexLocker l(&g_heldMutex);
    if (on) g_heldUnsynced.insert(door);
    else g_heldUnsynced.remove(door);
}

void forgetHeld() {
    QMutexLocker l(&g_heldMutex);
    g_heldWaiting.clear();
    g_heldUnsynced.clear();
}

// The records the controller handed out and the database has not taken
// (a process that died in between, a database another program held),
// stored before the controller is asked for anything: that request drops
// its copy. First those that wait in memory, then the lines of the record
// file past its mark; a file that no longer holds the line its mark was
// made with was replaced, cut or edited: nothing in it is stored, and the
// mark goes to its end. A door whose file was never marked starts at its
// end: the lines there are old downloads, stored long ago. Each record
// stored is a step of the door's turn, as one downloaded is.
Held HeldRecords::store() {
    const QList<HeldLine> inMemory = heldInMemory(doorNo);
    waiting = inMemory;  // until they are stored
    if (!DoorCounter::originalAt(doorNo, &markAt, &marked, &why)) return Held::Waits;
    if (marked && ownedElsewhere(markAt, doorNo)) return Held::Elsewhere;
    QFile f(path);
    if (f.exists() && !f.open(QIODevice::ReadOnly)) {
        why = path + ": " + f.errorString();
        return Held::Waits;
    }
    const bool intact = marked && OriginalFile::holds(f, markAt);
    f.close();
    if (!inMemory.isEmpty()) {
        if (const Held h = storeFromMemory(inMemory); h != Held::Done) return h;
    }
    waiting.clear();
    if (!marked) return markEnd();
    if (inMemory.isEmpty() && !intact) {
        failures << QString("%1 no longer holds the records stored from it (the line that ended at byte %2 is "
                            "gone or changed: the file was replaced, cut or edited); nothing in it is stored, "
                            "and storing goes on from its end")
                        .arg(path)
                        .arg(markAt.at);
        return markEnd();
    }
    return storeLinesPast();
}

// The records a door waits with, from its last turn: their lines are
// written again when the record file no longer holds them where they
// were written.
Held HeldRecords::storeFromMemory(QList<HeldLine> held) {
    QFile f(path);
    if (f.exists()) f.open(QIODevice::ReadOnly);
    bool inPlace = true, lost = false;
    for (const HeldLine& h : held) {
        const bool there = h.end >= 0 && OriginalFile::holdsAt(f, h.end, h.line);
        inPlace = inPlace && there;
        lost = lost || (h.end >= 0 && !there);
    }
    f.close();
    if (!inPlace) {
        if (lost)
            failures << QString("%1 no longer holds the lines of the records door %2 waits with; they are "
                                "written there again")
                            .arg(path, doorNo);
        for (HeldLine& h : held) {
            const QByteArray record = OriginalFile::recordOf(h.line);
            h.line = OriginalFile::lineOf(record);
            QString err;
            if (!OriginalFile::append(path, record, &h.end, &err)) {
                h.end = -1;
                failures << err;
            }
        }
        QString err;
        if (!OriginalFile::sync(path, &err)) failures << err;
    }
    for (qsizetype i = 0; i < held.size(); ++i) {
        const HeldLine& h = held[i];
        bool stored = false;
        const Held got = storeHeldLine(h.line, h.end, qMax(0, markAt.own - 1), &stored);
        if (got == Held::Elsewhere) return got;
        if (got == Held::Waits) {
            waiting = held.mid(i);
            return Held::Waits;
        }
        if (stored && steps_.spend()) {
            waiting = held.mid(i + 1);
            return waiting.isEmpty() ? Held::Done : Held::TurnEnds;
        }
    }
    return Held::Done;
}

// The lines past the mark: each a record handed out and not stored. The
// first lines the mark counts as the download's own are stored whatever
// they hold (a real record can repeat an earlier one: the same card twice
// in a second, a controller whose clock stopped). Beyond them, a line
// that repeats one before it in the file, however far back, is taken for
// a copy put into the file and skipped; every other line is stored. They
// are read in batches of at most kMaxHeldBytes; a batch that holds lines
// beyond the own ones is checked against the whole file before it.
Held HeldRecords::storeLinesPast() {
    QFile f(path);
    const qint64 size = f.exists() ? f.size() : 0;
    if (size <= markAt.at) return Held::Done;
    if (!f.open(QIODevice::ReadOnly)) {
        why = path + ": " + f.errorString();
        return Held::Waits;
    }
    int own = markAt.own;  // own lines still ahead
    qint64 at = markAt.at;
    int repeats = 0;
    qint64 firstRepeat = -1;
    const auto tellRepeats = [&] {
        if (repeats > 0)
            failures << QString("%1: %2 line(s) past its stored part: each repeats a record stored from it "
                                "before (lines copied into the file) and is not stored; every other line is "
                                "(the first repeat at byte %3)")
                            .arg(path)
                            .arg(repeats)
                            .arg(firstRepeat);
    };
    // The mark past lines that store nothing, when no record's mark takes
    // it there.
    DoorCounter::OriginalMark pending;
    bool markPending = false;
    const auto settleMark = [&]() -> Held {
        if (!markPending) return Held::Done;
        markPending = false;
        return steps_.mark(pending);
    };
    while (at < size) {
        QList<HeldLine> batch;
        QSet<QByteArray> records;
        if (!f.seek(at)) {
            why = path + ": " + f.errorString();
            return Held::Waits;
        }
        for (qint64 bytes = 0, end = at; end < size && bytes < kMaxHeldBytes;) {
            // A line is one record; a longer one was never written here.
            const QByteArray l = f.readLine(kMaxStoredLine + 2);
            if (l.isEmpty()) break;
            end += l.size();
            bytes += l.size();
            if (batch.size() >= own && !OriginalFile::isNote(l)) records.insert(OriginalFile::recordOf(l));
            batch << HeldLine{l, end};
        }
        if (batch.isEmpty()) break;
        records.remove(QByteArray());
        QSet<QByteArray> seen;
        if (!records.isEmpty() && !OriginalFile::linesAmong(f, at, records, &seen, &why)) return Held::Waits;
        for (qsizetype i = 0; i < batch.size(); ++i) {
            const HeldLine& h = batch[i];
            const bool ownLine = own > 0;
            own = qMax(0, own - 1);
            const QByteArray record = OriginalFile::isNote(h.line) ? QByteArray() : OriginalFile::recordOf(h.line);
            DoorCounter::OriginalMark after = OriginalFile::markOf(h.end, h.line);
            after.own = own;
            if (!ownLine && !record.isEmpty() && seen.contains(record)) {
                if (repeats++ == 0) firstRepeat = h.end - h.line.size();
                pending = after;
                markPending = true;
                at = h.end;
                continue;
            }
            seen.insert(record);
            if (record.isEmpty()) {
                pending = after;
                markPending = true;
                at = h.end;
                continue;
            }
            bool stored = false;
            const Held got = storeHeldLine(h.line, h.end, own, &stored);
            if (got == Held::Elsewhere) {
                tellRepeats();
                return got;
            }
            if (got == Held::Waits) {
                tellRepeats();
                settleMark();
                // The rest of the batch, repeats beyond the own lines
                // left out, waits in memory as well; what lies beyond
                // waits in the file alone.
                waiting.clear();
                int ownAhead = own + 1;
                for (qsizetype j = i; j < batch.size(); ++j, --ownAhead) {
                    const QByteArray r = OriginalFile::recordOf(batch[j].line);
                    if (OriginalFile::isNote(batch[j].line) || r.isEmpty()) continue;
                    if (j > i && ownAhead <= 0 && seen.contains(r)) continue;
                    seen.insert(r);
                    waiting << batch[j];
                }
                return Held::Waits;
            }
            markPending = false;
            at = h.end;
            if (stored && steps_.spend()) {
                tellRepeats();
                return at < size ? Held::TurnEnds : Held::Done;
            }
        }
    }
    tellRepeats();
    return settleMark();
}

// One held line stored after the fact (its controller is asked nothing
// about it any more), its mark moved to the line's end (where it has
// one) with `own` lines past it still the download's own.
Held HeldRecords::storeHeldLine(const QByteArray& l, qint64 end, int own, bool* stored) {
    *stored = false;
    const QByteArray record = OriginalFile::recordOf(l);
    DoorCounter::OriginalMark after = end >= 0 ? OriginalFile::markOf(end, l) : markAt;
    after.own = own;
    if (record.isEmpty() || OriginalFile::isNote(l)) return steps_.mark(after);
    if (const Held h = steps_.store(record, after, stored); h != Held::Done) return h;
    if (*stored) {
        storedHeld_ = true;
        if (heldStored_++ == 0) firstHeld_ = {record, end >= 0 ? path : QString("memory")};
    }
    return Held::Done;
}

// The records stored from the file or memory, once a download.
void HeldRecords::tellStored() const {
    if (heldStored_ == 0) return;
    ReportError(QString(),
                QString("door %1: %2 record(s) it had handed out were stored from %3 (the first: %4)")
                    .arg(doorNo)
                    .arg(heldStored_)
                    .arg(firstHeld_.second, QString::fromLatin1(firstHeld_.first)),
                "Module1.ReceiveOld");
}

bool ownedElsewhere(const DoorCounter::OriginalMark& mark, const QString& doorNo) {
    if (mark.own <= 0 || mark.owner.isEmpty() || mark.owner == kva::db::thisJobOwner()) return false;
    return kva::db::jobOwnerState(mark.owner, QStringLiteral("collect-door-%1").arg(doorNo.trimmed().toInt())) ==
           kva::db::JobOwnerState::Running;
}

QString ownerText(const QString& owner) {
    const QStringList f = owner.split(QLatin1Char('|'));
    if (f.size() != 4) return owner;
    return QString("process %1 on %2").arg(f[0], f[3]);
}

// The mark at the file's end (and its last line).
Held HeldRecords::markEnd() {
    QFile f(path);
    if (f.exists()) f.open(QIODevice::ReadOnly);  // unread: the mark without its line
    return steps_.mark(OriginalFile::endMark(f));
}


} // namespace gm::older
