#include "gatemind/collection/olderdownload.h"

#include "gatemind/core/errorhook.h"
#include "gatemind/core/framebuilder.h"
#include "gatemind/core/lookups.h"
#include "gatemind/core/words.h"
#include "gatemind/collection/capacity.h"
#include "gatemind/collection/collect.h"
#include "gatemind/collection/originalfile.h"
#include "gatemind/collection/recordsondisk.h"
#include "gatemind/collection/sequence.h"
#include "gatemind/link/commandlog.h"
#include "gatemind/link/connect.h"
#include "gatemind/link/doorlinkstate.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linkops.h"
#include "gatemind/link/linksession.h"
#include "gatemind/records/doorcounter.h"
#include "gatemind/records/recordfiles.h"
#include "gatemind/records/swipebatch.h"
#include "gatemind/records/swipedecode.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "platform/sitefolder.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <exception>
#include <utility>

namespace gm {


namespace Module1 {

namespace {

using older::Answer;
using older::AnswerReader;

// Replies in a row without a stored record after which an older controller
// gives the link to the next door.
constexpr int kIdleReplyLimit = 10;

constexpr int kWordWaitsOnDatabase = 2090;  // %1 the door: its handed-out record waits for the database
const OwnWord kOlderWords[] = {
    {kWordWaitsOnDatabase, "門 %1 等待資料庫儲存控制器已交出的記錄，在此之前不再向它索取記錄",
     "门 %1 等待数据库存储控制器已交出的记录，在此之前不再向它索取记录",
     "Door %1 waits for the database to store the record its controller handed out, and is asked for no other "
     "until then"},
};

// A record the controller handed out that the database has not taken yet:
// its line as the record file holds it, and where that line ends there (-1:
// it could not be written).
struct HeldLine {
    QByteArray line;
    qint64 end = -1;
};

// Doors whose handed-out records wait for the database (told once a wait),
// with those records: they stay in memory until they are stored, whatever
// becomes of their lines in the record file meanwhile. And doors whose
// stored records could not be put on disk: they are put there before the
// door is asked for anything.
QMutex g_waitingMutex;
QHash<QString, QList<HeldLine>> g_waiting;
QSet<QString> g_unsynced;
// What the status panel says of each waiting door.
QMap<QString, QString> g_waitShown;

// What a door keeps in memory of its held records at most; the rest waits
// in its record file alone.
constexpr qsizetype kMaxHeldBytes = 64 * 1024;

bool stopped(const JobContext& ctx) { return ctx.stop.StopRev.load() || ctx.stop.StopFlag.load(); }

enum class Held {
    Done,   // stored, or refused by the decoder: its line is marked
    Waits,  // the database did not take it: its line stays unmarked
};

// One download of an older controller, step by step as its protocol goes:
// what it handed out before is stored first, then it is asked for one record
// at a time, each answer's record put on its line and stored before the next
// request (which makes the controller drop it), until it has none left,
// stops answering, or the database makes it wait.
class OlderDownload {
public:
    OlderDownload(JobContext& c, const SwipeContext& base, const QString& door, const QString& adr, int socket,
                  int readerType)
        : ctx(c), doorNo(door), address(adr), socketIndex(socket), type(readerType),
          path(OriginalFile::path(door)), swipeDoor(ReadSwipeDoor(door)), sc(base),
          reader(readerType == 3 || readerType == 11, adr) {
        sc.files = &files;
        sc.door = &swipeDoor;
    }
    OlderDownload(const OlderDownload&) = delete;
    OlderDownload& operator=(const OlderDownload&) = delete;

    void run() {
        recordsLeft = kva::GetSetting("DI-Roriz", "Startup", "LastNum" + doorNo, "1").trimmed().toInt();
        if (storeHeld() == Held::Waits) {
            waits();
            return endTurn();
        }
        if (!heldOnDisk()) return endTurn();
        doneWaiting();
        if (!connects()) return finish();
        qint64 timeout = GetDoorTimeout(doorNo, "RevTimeOut");
        if (timeout <= 0) timeout = 500;
        const QByteArray frame = requestFrame();
        if (!frame.isEmpty())
            while (cycle(frame, timeout) == Turn::Goes) {
            }
        if (const QByteArray rest = reader.unfinished(); !rest.isEmpty()) garbled(rest);
        checkMemory();
        endTurn();
    }

private:
    enum class Turn { Goes, Ends };
    enum class Put { Stored, Waits, NotOnDisk };

    // ---- what was handed out before

    // The records the controller handed out and the database has not taken
    // (a process that died in between, a database another program held),
    // stored before the controller is asked for anything: that request drops
    // its copy. First those that wait in memory, then the lines of the record
    // file past its mark; a file that no longer holds the line its mark was
    // made with was replaced, cut or edited: nothing in it is stored, and the
    // mark goes to its end. A door whose file was never marked starts at its
    // end: the lines there are old downloads, stored long ago.
    Held storeHeld() {
        const QList<HeldLine> inMemory = heldRecords();
        waiting = inMemory;  // until they are stored
        if (!DoorCounter::originalAt(doorNo, &markAt, &marked, &why)) return Held::Waits;
        QFile f(path);
        if (f.exists() && !f.open(QIODevice::ReadOnly)) {
            why = path + ": " + f.errorString();
            return Held::Waits;
        }
        const bool intact = marked && OriginalFile::holds(f, markAt);
        f.close();
        if (!inMemory.isEmpty() && storeFromMemory(inMemory) == Held::Waits) return Held::Waits;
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
    Held storeFromMemory(QList<HeldLine> held) {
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
            if (storeHeldLine(h.line, h.end) == Held::Waits) {
                waiting = held.mid(i);
                return Held::Waits;
            }
        }
        return Held::Done;
    }

    // The lines past the mark: each a record handed out and not stored. A
    // line that repeats one before it in the file, however far back (lines
    // copied into the file), ends it: nothing more in it is stored, and the
    // mark goes to its end. They are read in batches of at most
    // kMaxHeldBytes, each checked against the whole file before it.
    Held storeLinesPast() {
        QFile f(path);
        const qint64 size = f.exists() ? f.size() : 0;
        if (size <= markAt.at) return Held::Done;
        if (!f.open(QIODevice::ReadOnly)) {
            why = path + ": " + f.errorString();
            return Held::Waits;
        }
        qint64 at = markAt.at;
        while (at < size) {
            QList<HeldLine> batch;
            QSet<QByteArray> records;
            if (!f.seek(at)) {
                why = path + ": " + f.errorString();
                return Held::Waits;
            }
            for (qint64 bytes = 0, end = at; end < size && bytes < kMaxHeldBytes;) {
                // A line is one record; a longer one was never written here.
                const QByteArray line = f.readLine(kMaxStoredLine + 2);
                if (line.isEmpty()) break;
                end += line.size();
                bytes += line.size();
                batch << HeldLine{line, end};
                records.insert(OriginalFile::recordOf(line));
            }
            if (batch.isEmpty()) break;
            records.remove(QByteArray());
            QSet<QByteArray> seen;
            if (!OriginalFile::linesAmong(f, at, records, &seen, &why)) return Held::Waits;
            for (qsizetype i = 0; i < batch.size(); ++i) {
                const HeldLine& h = batch[i];
                const QByteArray record = OriginalFile::recordOf(h.line);
                if (!record.isEmpty() && seen.contains(record)) {
                    failures << QString("%1: the line at byte %2 repeats a record stored from it before (lines "
                                        "copied into the file); nothing more in it is stored, and storing goes on "
                                        "from its end")
                                    .arg(path)
                                    .arg(h.end - h.line.size());
                    return markEnd();
                }
                seen.insert(record);
                if (storeHeldLine(h.line, h.end) == Held::Waits) {
                    // The rest of the batch, up to a repeat, waits in memory
                    // as well; what lies beyond waits in the file alone.
                    waiting.clear();
                    for (qsizetype j = i; j < batch.size(); ++j) {
                        const QByteArray r = OriginalFile::recordOf(batch[j].line);
                        if (j > i && !r.isEmpty() && seen.contains(r)) break;
                        seen.insert(r);
                        if (j == i || !r.isEmpty()) waiting << batch[j];
                    }
                    return Held::Waits;
                }
                at = h.end;
            }
        }
        return Held::Done;
    }

    // One held line stored after the fact (its controller is asked nothing
    // about it any more), its mark moved to the line's end (where it has
    // one); an empty line just moves the mark.
    Held storeHeldLine(const QByteArray& line, qint64 end) {
        const QByteArray record = OriginalFile::recordOf(line);
        const DoorCounter::OriginalMark after = end >= 0 ? OriginalFile::markOf(end, line) : markAt;
        if (record.isEmpty()) return mark(after);
        bool stored = false;
        if (store(record, after, false, &stored) == Held::Waits) return Held::Waits;
        if (stored) {
            storedHeld = true;
            ++heldStored;
            ReportError(QString(),
                        QString("door %1: a record it had handed out was stored from %2: %3")
                            .arg(doorNo, end >= 0 ? path : QString("memory"), QString::fromLatin1(record)),
                        "Module1.ReceiveOld");
        }
        return Held::Done;
    }

    // The mark at the file's end (and its last line).
    Held markEnd() {
        QFile f(path);
        if (f.exists()) f.open(QIODevice::ReadOnly);  // unread: the mark without its line
        return mark(OriginalFile::endMark(f));
    }

    // Records stored before the first request are on disk before it goes
    // out, their lines and then their commits: that request drops the
    // controller's copy. So is a door whose last stored records could not be
    // put there.
    bool heldOnDisk() {
        if (!storedHeld && !unsynced()) return true;
        QString err;
        if (storedHeld && !OriginalFile::sync(path, &err)) failures << err;
        const bool onDisk = RecordsOnDisk("door " + doorNo + ": not asked for more records");
        setUnsynced(!onDisk);
        return onDisk;
    }

    // ---- one record in the database

    // One record in one transaction: its rows, the door's count and the mark
    // of its line in the record file (`after`). live: it came just now (a
    // card that asks to pass is answered, its sequence followed); otherwise
    // a line stored after the fact. *stored: its rows are in.
    Held store(const QByteArray& record, const DoorCounter::OriginalMark& after, bool live, bool* stored) {
        *stored = false;
        SwipeBatch batch(doorNo, false);
        if (!begin(batch)) return Held::Waits;
        SwipeContext rsc = sc;
        rsc.batch = &batch;
        if (!live) {
            // Its controller is asked nothing about it any more.
            rsc.job = nullptr;
            rsc.observer = &ctx.observer;
        }
        QString dateText;
        const SaveOutcome out = SaveRecord(rsc, doorNo, address, QString::fromLatin1(record), dateText, recordsLeft);
        if (out.result == SaveResult::Failed) {
            batch.rollback();
            why = "its rows were not written";
            return Held::Waits;
        }
        if (out.stored()) batch.countRecord();
        markIn(batch, after);
        if (!batch.commit(&why)) return Held::Waits;
        markAt = after;
        marked = true;
        *stored = out.stored();
        if (live && out.result != SaveResult::Skipped) {
            bool seqInOrder = true;
            for (int i = 0; i < 4 && (i == 0 || !seqInOrder); ++i)
                CheckSequence(ctx, doorNo, address, QString::fromLatin1(record), recordsLeft, seqInOrder, socketIndex);
        }
        return Held::Done;
    }

    // Another program's long write is waited for a moment at most: the
    // door's turn ends while it lasts, and the rest of the link goes on.
    bool begin(SwipeBatch& batch) {
        kva::db::LockWait wait;
        wait.maxMs = kHeldRecordLockWaitMs;
        wait.stop = [this] {
            ctx.link.pump();
            return stopped(ctx);
        };
        return batch.begin(&why, wait);
    }

    // The mark moves to `after` with the batch's commit.
    void markIn(SwipeBatch& batch, const DoorCounter::OriginalMark& after) const {
        batch.alsoWrite([door = doorNo, after, pointer = batch.startPointer()](const QSqlDatabase& db, QString* e) {
            return DoorCounter::writeOriginalAt(db, door, after, pointer, e);
        });
    }

    // Moves the mark without a record.
    Held mark(const DoorCounter::OriginalMark& after) {
        SwipeBatch batch(doorNo, false);
        if (!begin(batch)) return Held::Waits;
        markIn(batch, after);
        if (!batch.commit(&why)) return Held::Waits;
        markAt = after;
        marked = true;
        return Held::Done;
    }

    // ---- the requests

    // Reader type 11 is asked only while its door is set to connect.
    bool connects() const {
        if (type != 11) return true;
        const QString mode = GetDoorField(doorNo, "ConnectMode").trimmed();
        return mode.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0 && mode != QLatin1String("0");
    }

    // ENQ "GO" and the address for reader types 3 and 11, the frame
    // library's ENQ "DO" for the others; empty (and noted) without it.
    QByteArray requestFrame() {
        if (type == 3 || type == 11) return QByteArray("\x05GO") + address.toLatin1();
        const kva::wire::IPotocol* codec = FrameBuilder();
        if (!codec) {
            failures << "no frame builder";
            return {};
        }
        try {
            return codec->ReceiverData(address);
        } catch (const std::exception& e) {
            failures << QString::fromLocal8Bit(e.what());
            return {};
        }
    }

    // A record of the answers and where its line ended up in the record file.
    struct Line {
        Answer answer;
        qint64 end = -1;  // -1: the line could not be written
        QString error;
    };

    struct Asked {
        QList<Answer> answers;
        QByteArray reply;  // the last reply as it came
    };

    // Asks: up to six passes of up to four sends, until an answer is in; a
    // pass ends early on any reply (reader type 11: the first pass ends the
    // asking). An answer that came late is read before the request is sent
    // again, and then the request is not sent.
    Asked ask(const QByteArray& frame, qint64 timeout) {
        Asked a;
        for (int pass = 0; pass < 6; ++pass) {
            for (int send = 0; send < 4 && a.answers.isEmpty(); ++send) {
                ctx.link.pump();
                if (ctx.stop.StopRev.load()) return a;
                a.reply = exchange(frame, timeout, false, &a.answers);
                if (type == 11 && !a.reply.isEmpty()) break;
            }
            if (type == 11 || !a.reply.isEmpty() || !a.answers.isEmpty()) break;
        }
        return a;
    }

    // One exchange of the request (or, `sendNothing`, a wait for an answer
    // owed), its answers added to *answers; the reply as it came.
    QByteArray exchange(const QByteArray& frame, qint64 timeout, bool sendNothing, QList<Answer>* answers) {
        const auto whole = [this](const QByteArray& r) { return reader.whole(r); };
        const auto claim = [this, sendNothing](const QByteArray& leftover) {
            return sendNothing || reader.underWay(leftover);
        };
        const quint64 framesBefore = ctx.link.framesWritten();
        const QByteArray reply = Connect(ctx).SendQuery(frame, address, timeout, socketIndex, whole, claim);
        if (ctx.link.framesWritten() != framesBefore) reader.sent();
        if (!reply.isEmpty()) *answers += reader.take(reply);
        return reply;
    }

    // The waits an owed answer gets, as many as the asking for one record
    // may spend on a silent controller.
    int owedWaits() const { return type == 11 ? 4 : 24; }

    // The answers still owed once an answer is in: the requests sent again
    // while an answer was late are answered too, each with a record the
    // controller hands out. They are read before anything else goes to the
    // door (a frame sent now would drain them unread) and before its turn
    // ends, its socket closes or the next door on the line is asked: nothing
    // is sent meanwhile, each record goes to its line as it comes, and a
    // wait ends as soon as an answer is in. As many waits of the receive
    // time-out as the asking allows (owedWaits) may pass without an answer,
    // none once the controller's socket has closed (nothing more can come
    // on it); then the rest is given up, the error log says so, and false.
    bool readOwed(const QByteArray& frame, qint64 timeout, QList<Line>& lines) {
        int emptyWaits = 0;
        while (reader.owed() > 0 || reader.begun()) {
            if (emptyWaits > 0 && ctx.link.tcp() && !ctx.link.socketConnected(socketIndex))
                emptyWaits = owedWaits();
            if (emptyWaits >= owedWaits()) {
                const int owed = reader.owed();
                if (const QByteArray rest = reader.giveUp(); !rest.isEmpty()) garbled(rest);
                ReportError(QString(),
                            QString("door %1: %2 answer(s) to its record requests did not come within %3 waits of "
                                    "%4 ms (or its connection closed); a record its controller handed out with them "
                                    "is not stored, and the door is asked again at its next download")
                                .arg(doorNo)
                                .arg(owed)
                                .arg(owedWaits())
                                .arg(timeout),
                            "Module1.ReceiveOld");
                return false;
            }
            const int before = reader.owed();
            QList<Answer> answers;
            const QByteArray reply = exchange(frame, timeout, true, &answers);
            if (reader.owed() >= before) ++emptyWaits;
            lines += onLines(answers);
            if (answers.isEmpty() && !reader.begun() && reader.owed() < before) garbled(reply);
        }
        return true;
    }

    // Answers on their lines: each record goes to its line before anything
    // else is done with it, in the order they came.
    QList<Line> onLines(const QList<Answer>& answers) const {
        QList<Line> lines;
        for (const Answer& a : answers) {
            Line l{.answer = a, .end = -1, .error = {}};
            if (a.kind == Answer::Record && !OriginalFile::append(path, a.bytes, &l.end, &l.error)) l.end = -1;
            lines << l;
        }
        return lines;
    }

    // One request and its answers, with those owed. Each record goes to its
    // line as it comes, then they are stored in the order they came; garbled
    // answers go to the month's errData.log and the History table. An answer
    // that none is left, or no answer, ends the download; so does a record
    // that must wait for the database, and owed answers that do not come.
    // A controller silent through the whole asking owes nothing that is
    // waited for: it is given up as disconnected.
    Turn cycle(const QByteArray& frame, qint64 timeout) {
        const Asked asked = ask(frame, timeout);
        const bool garbledReply = !asked.reply.isEmpty() && asked.answers.isEmpty() && !reader.begun();
        QList<Line> lines = onLines(asked.answers);
        const bool owedRead = asked.reply.isEmpty() || readOwed(frame, timeout, lines);
        if (asked.reply.isEmpty() && recordsLeft > 0 && ctx.link.tcp()) Reconnect(ctx, socketIndex, reconnects);
        ctx.link.pump();
        if (asked.reply.contains('M')) {
            for (int i = 0; i < 6; ++i) Pause(1);
        }
        if (asked.reply.isEmpty()) {
            GetDoorConnectState(ctx, doorNo);
            MarkDoorDisconnected(ctx, doorNo);
            return Turn::Ends;
        }
        const bool noneLeft = !lines.isEmpty() && lines.last().answer.kind == Answer::NoMore;
        if (noneLeft) GetDoorConnectState(ctx, doorNo);
        MarkDoorConnected(ctx, doorNo);
        bool stored = false;
        switch (putAway(lines, &stored)) {
        case Put::Waits:
            waits();
            return Turn::Ends;
        case Put::NotOnDisk:
            return Turn::Ends;
        case Put::Stored:
            break;
        }
        if (garbledReply) garbled(asked.reply);
        if (noneLeft || !owedRead) return Turn::Ends;
        ctx.link.pump();
        if (leftIdle(stored)) return Turn::Ends;
        // The door's turn may end here: the controller drops the record
        // just stored at the next request, which its next turn makes.
        return ctx.turn.spend() ? Turn::Ends : Turn::Goes;
    }

    // Stores the records in order, each in its own transaction; the next
    // request drops the last of them from the controller, so they are on
    // disk before it goes out.
    Put putAway(const QList<Line>& lines, bool* stored) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Line& l = lines[i];
            if (l.answer.kind == Answer::Garbled) garbled(l.answer.bytes);
            if (l.answer.kind != Answer::Record) continue;
            ctx.link.pump();
            // A record whose line could not be written is stored from memory.
            if (l.end < 0) failures << l.error;
            const QByteArray line = OriginalFile::lineOf(l.answer.bytes);
            bool one = false;
            if (store(l.answer.bytes, l.end >= 0 ? OriginalFile::markOf(l.end, line) : markAt, true, &one) ==
                Held::Waits) {
                // Never given up: it and the records after it wait, in memory
                // and on their lines, and the door is asked nothing more
                // until a later turn has stored them.
                for (qsizetype j = i; j < lines.size(); ++j) {
                    if (lines[j].answer.kind == Answer::Record)
                        waiting << HeldLine{OriginalFile::lineOf(lines[j].answer.bytes), lines[j].end};
                    else if (j > i && lines[j].answer.kind == Answer::Garbled)
                        garbled(lines[j].answer.bytes);
                }
                return Put::Waits;
            }
            *stored = *stored || one;
        }
        QString err;
        if (!files.flush(&err)) failures << err;
        if (*stored && !RecordsOnDisk("door " + doorNo + ": download stopped")) {
            setUnsynced(true);
            return Put::NotOnDisk;
        }
        return Put::Stored;
    }

    void garbled(const QByteArray& bytes) {
        AppendMonthErrData(bytes);
        AddHistory(QString::fromLatin1(CapLine(bytes)), kva::appClock().now());
    }

    // A controller that only answers garbage, half records or endless data
    // (a line on the wrong baud rate) would keep the link for ever: it waits
    // for the next pass.
    bool leftIdle(bool stored) {
        idle = stored ? 0 : idle + 1;
        if (idle < kIdleReplyLimit) return false;
        ReportError(QString(),
                    QString("door %1 sent %2 replies in a row without a record that could be stored; left for the "
                            "next pass")
                        .arg(doorNo)
                        .arg(idle),
                    "Module1.ReceiveOld");
        return true;
    }

    // ---- the end of the turn

    // Reader types 8, 9 and 12 whose memory is filling.
    void checkMemory() {
        const bool memoryModel = type == 8 || type == 9 || type == 12;
        if (memoryModel && recordsLeft >= 800 && recordsLeft >= 0.8 * DoorCapacity(ctx, doorNo)) {
            QString adr = address;
            CheckMemory(ctx, doorNo, adr, socketIndex);
        }
    }

    void finish() {
        QString err;
        if (!files.flush(&err)) failures << err;
        if (!failures.isEmpty()) {
            const QString line = QString::number(recordsLeft) + GetWord(299) + failures.join("; ") + " " +
                                 GetWord(213) + ": " + kva::appClock().now().toString("yyyy/MM/dd HH:mm:ss");
            if (!AppendRecordLine(kva::sitePath("SaveErr.TXT"), line.toUtf8(), &err))
                ReportError(QString(), err, "SaveErr.TXT");
            ReportError(QString(), failures.join("; "), "ReceiveOld / door " + doorNo);
        }
        DoorCounter::flushMirror(doorNo);
    }

    void endTurn() {
        finish();
        CloseSocket(ctx, socketIndex);
    }

    // ---- waiting for the database

    QList<HeldLine> heldRecords() const {
        QMutexLocker l(&g_waitingMutex);
        return g_waiting.value(doorNo);
    }
    bool unsynced() const {
        QMutexLocker l(&g_waitingMutex);
        return g_unsynced.contains(doorNo);
    }
    void setUnsynced(bool on) const {
        QMutexLocker l(&g_waitingMutex);
        if (on) g_unsynced.insert(doorNo);
        else g_unsynced.remove(doorNo);
    }

    // The door waits on the database with `waiting`: their lines go to disk
    // (while they wait they are the records' only copy on disk: the
    // controller drops its own at the first request after a restart), the
    // panel and the error log say so (the log once a wait).
    void waits() {
        QString err;
        if (!OriginalFile::sync(path, &err)) failures << err;
        const QString text = wordOrOwn(kWordWaitsOnDatabase, kOlderWords).arg(doorNo) + ": " + why;
        QList<HeldLine> kept;
        qsizetype bytes = 0;
        for (const HeldLine& h : std::as_const(waiting)) {
            if ((bytes += h.line.size()) > kMaxHeldBytes) break;
            kept << h;
        }
        QMutexLocker l(&g_waitingMutex);
        const bool told = g_waiting.contains(doorNo);
        g_waiting.insert(doorNo, kept);
        g_waitShown.insert(doorNo, text);
        l.unlock();
        ctx.observer.status(1, CollectingText(sc.settings.files));
        if (!told) ReportError(QString(), text, "Module1.ReceiveOld");
    }
    void doneWaiting() {
        QMutexLocker l(&g_waitingMutex);
        g_waitShown.remove(doorNo);
        if (!g_waiting.remove(doorNo)) return;
        l.unlock();
        ctx.observer.status(1, CollectingText(sc.settings.files));
        ReportError(QString(),
                    "Door " + doorNo +
                        (heldStored > 0 ? QString(": the %1 record(s) it waited with are stored").arg(heldStored)
                                        : QString(": the database takes its records again")),
                    "Module1.ReceiveOld");
    }

    JobContext& ctx;
    const QString doorNo, address;
    const int socketIndex;
    const int type;
    const QString path;  // the door's record file
    LineFiles files;
    const SwipeDoor swipeDoor;
    SwipeContext sc;  // with the door's facts and record files
    AnswerReader reader;
    int recordsLeft = 0;
    int reconnects = 0;
    int idle = 0;  // replies in a row without a stored record
    QStringList failures;
    QString why;  // why the last record waits
    DoorCounter::OriginalMark markAt;  // the mark of the record file as stored
    bool marked = false;
    QList<HeldLine> waiting;  // what the door waits with when the database makes it wait
    bool storedHeld = false;  // records stored before the first request
    int heldStored = 0;
};

} // namespace

bool IsWaitingOnDatabase(const QString& doorNo) {
    QMutexLocker l(&g_waitingMutex);
    return g_waiting.contains(doorNo);
}

void ForgetWaitingDoors() {
    QMutexLocker l(&g_waitingMutex);
    g_waiting.clear();
    g_waitShown.clear();
    g_unsynced.clear();
}

bool ReceiveOld(JobContext& ctx, SwipeContext& sc, const QString& doorNo, const QString& address, int socketIndex) {
    // One look at the words' language for the whole download.
    const kva::WordScope words;
    const int type = GetDoorField(doorNo, "ReaderType").trimmed().toInt();
    ctx.readerType = type;
    // The capacity serves only the memory check of the models that have one.
    const bool memoryModel = type == 8 || type == 9 || type == 12;
    if (memoryModel && DoorRevNum(ctx, doorNo) == 0) LoadRevNum(ctx, doorNo, true);
    ctx.link.pump();
    if (ctx.stop.StopRev.load()) return true;
    OlderDownload(ctx, sc, doorNo, address, socketIndex, type).run();
    return false;
}
QStringList WaitingOnDatabaseTexts() {
    QMutexLocker l(&g_waitingMutex);
    return g_waitShown.values();
}

} // namespace Module1
} // namespace gm
