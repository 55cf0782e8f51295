/*
 * Keeps, in process-wide tables behind one mutex, what there is to say about doors, the serial
 * line and missing door locks, and builds the status panel's text and note from them. The Show
 * functions store an entry and the End functions take it out; most return whether that changed
 * anything, so the caller can decide on a log line or a redraw. Storing an entry redraws nothing:
 * somebody must call CollectingText and pass the result on, as NameUnanswered does here. Entries
 * with an end time are dropped while that text is built; the others stay until ended, replaced or
 * forgotten.
 */
#include "gatemind/collection/collectpanel.h"

#include "gatemind/core/errorhook.h"
#include "gatemind/core/words.h"
#include "platform/clock.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace gm::Module1 {

namespace {

// %1 a record file whose path leads to the database's files, %2 the menu command that chooses another
constexpr int kWordRecordFileRefused = 2091;
constexpr int kWordWaitsShort = 2092;              // %1 the door that waits for the database, said short
constexpr int kWordRecordFileRefusedShort = 2093;  // kWordRecordFileRefused said short: %1 the record file
constexpr int kWordNoDoorLocksShort = 2461;        // doors collected without their locks, said short
constexpr int kWordNoDoorLocks = 2462;             // the same in full: %1 why no lock could be had
// The texts of one entry carry the same markers in every language, because a single arg() call
// fills whichever is chosen.
const OwnWord kPanelWords[] = {
    {kWordRecordFileRefused, "記錄檔 %1 是資料庫本身的檔案，不予寫入（刷卡照常存入資料庫）；請在 %2 另選記錄檔",
     "记录文件 %1 是数据库本身的文件，不予写入（刷卡照常存入数据库）；请在 %2 另选记录文件",
     "Record file %1 is the database's own file and is not written (swipes are still stored in the database); "
     "choose another in %2"},
    {kWordWaitsShort, "門 %1 等待資料庫", "门 %1 等待数据库", "Door %1 waits for the database"},
    {kWordRecordFileRefusedShort, "記錄檔 %1 不予寫入（資料庫本身的檔案）", "记录文件 %1 不予写入（数据库本身的文件）",
     "Record file %1 not written (the database's own file)"},
    {kWordNoDoorLocksShort, "此場所無法鎖定門：只可由一部工作站收集", "此场所无法锁定门：只可由一部工作站收集",
     "No door locks on this site: only one workstation may collect it"},
    {kWordNoDoorLocks,
     "此場所的檔案系統不提供門的收集鎖（%1）：各門照常收集，但兩部工作站不可同時收集此場所，否則同一筆刷卡可能存入兩次；"
     "請只讓一部工作站收集",
     "此场所的文件系统不提供门的收集锁（%1）：各门照常收集，但两部工作站不可同时收集此场所，否则同一笔刷卡可能存入两次；"
     "请只让一部工作站收集",
     "The site's file system gives no door collection locks (%1): the doors are collected all the same, but no two "
     "workstations may collect this site at once, or a swipe may be stored twice; let one workstation collect it"},
};

// One thing the panel says: its line on the panel, and the whole of it for
// the panel's note.
struct Said {
    QString line, whole;
};

// Guards the tables and strings below. It is not recursive, so code that runs while it is held
// must not call a function here that locks it again.
QMutex g_panelMutex;
QMap<QString, Said> g_waitsShown;                     // door: its wait
QMap<QString, std::pair<Said, qint64>> g_lossesShown;  // door: what may be lost or was kept apart, and until when
// The doors are kept beside the text so that EndSharedAddress can find a sharing by one of its
// doors without taking the key apart.
struct Sharing {
    QStringList doors;
    Said said;
};
QMap<QString, Sharing> g_sharedShown;  // doors that share an address on a line, by the sharing
QMap<QString, Said> g_unreadable;  // door: none of its records can be read
QMap<QString, QString> g_unwrittenNotes;  // door: why its note of record requests out cannot be written
QString g_noDoorLocks;  // why doors are collected without their locks (empty: they are not)
Said g_lineTrouble;  // what keeps the serial line closed

// The notes that cannot be written, one for each reason with its doors.
QList<Said> unwrittenNotes() {
    // Turns door-to-reason into reason-to-doors: doors 1 and 3 failing for X and door 2 for Y give
    // two entries, "1, 3" under X and "2" under Y. The caller must hold g_panelMutex, as nothing
    // here locks it.
    QMap<QString, QStringList> byWhy;
    for (auto it = g_unwrittenNotes.cbegin(); it != g_unwrittenNotes.cend(); ++it) byWhy[it.value()] << it.key();
    QList<Said> out;
    for (auto it = byWhy.cbegin(); it != byWhy.cend(); ++it) {
        const QString doors = it.value().join(", ");
        // Both values go in through one arg() call, so a percent marker inside a reason stays as
        // it is instead of being filled in.
        out << Said{QString("Record requests of door(s) %1 not noted: %2").arg(doors, it.key()),
                    QString("The notes of record requests out of door(s) %1 cannot be written (%2): their requests "
                            "are counted beside their counters in the database instead, and a door whose count "
                            "cannot be written either is asked for no record until one of them can")
                        .arg(doors, it.key())};
    }
    return out;
}

QString mayBeLostLine(const QString& doorNo, int records) {
    // The count goes in first, since a number cannot bring a marker of its own into the text.
    return QString("Up to %1 record(s) may be lost at door %2").arg(records).arg(doorNo);
}

} // namespace

PanelText CollectingText(const RecordFileSettings& files) {
    QList<Said> said;
    bool waits = false;
    QString noLocks;
    {
        // The end times handed to the Show functions must come from this same monotonic clock;
        // setting the time of day neither lengthens nor shortens an entry.
        const qint64 now = kva::appClock().monotonicMs();
        QMutexLocker l(&g_panelMutex);
        if (!g_lineTrouble.line.isEmpty()) said << g_lineTrouble;
        for (auto it = g_lossesShown.begin(); it != g_lossesShown.end();) {
            // An entry that ends at 5000 is said at 4999 and dropped at 5000. No timer removes it,
            // so a lapsed entry stays on a panel until the text is built again.
            if (it->second <= now) {
                it = g_lossesShown.erase(it);
                continue;
            }
            said << it->first;
            ++it;
        }
        // Read under the same lock as the waits themselves, so that word 369 and the wait lines
        // cannot contradict each other.
        waits = !g_waitsShown.isEmpty();
        said << g_waitsShown.values();
        said << g_unreadable.values();
        for (const Sharing& sh : std::as_const(g_sharedShown)) said << sh.said;
        said << unwrittenNotes();
        // Copied out so that the word lookups and the check of the record files below run without
        // the lock.
        noLocks = g_noDoorLocks;
    }
    if (!noLocks.isEmpty()) said << Said{wordOrOwn(kWordNoDoorLocksShort, kPanelWords), NoDoorLocksText(noLocks)};
    for (const RefusedRecordFile& r : RefusedRecordFiles(files))
        said << Said{wordOrOwn(kWordRecordFileRefusedShort, kPanelWords).arg(r.path),
                     wordOrOwn(kWordRecordFileRefused, kPanelWords)
                         .arg(r.path, MenuPath({156, r.attendance ? 1397 : 157}))};
    // Either a wait has put in its line or this word is added, so the text has at least one line.
    if (!waits) said << Said{GetWord(369), GetWord(369)};
    QStringList lines, whole;
    for (const Said& s : std::as_const(said)) {
        lines << s.line;
        whole << s.whole;
    }
    // The note is left empty when it would only repeat the lines, as when word 369 stands alone.
    // Once one entry has a longer text, the note gives every entry, in the panel's order.
    return {lines.join(QLatin1Char('\n')), whole == lines ? QString() : whole.join(QLatin1Char('\n'))};
}

void ShowLineTrouble(const PanelText& trouble) {
    QMutexLocker l(&g_panelMutex);
    g_lineTrouble = {trouble.text, trouble.note};
}

void ShowWaitingDoor(const QString& doorNo, const QString& text) {
    QMutexLocker l(&g_panelMutex);
    // Ending a wait that was not shown does nothing, so a caller need not ask first.
    if (text.isEmpty()) g_waitsShown.remove(doorNo);
    else g_waitsShown.insert(doorNo, {wordOrOwn(kWordWaitsShort, kPanelWords).arg(doorNo), text});
}

QString MayBeLostNote(const QString& doorNo, int records, const QString& cause) {
    return mayBeLostLine(doorNo, records) + ": " + cause;
}

void ShowMayBeLost(const QString& doorNo, int records, const QString& cause, qint64 untilMs) {
    const Said said{mayBeLostLine(doorNo, records), MayBeLostNote(doorNo, records, cause)};
    QMutexLocker l(&g_panelMutex);
    // Under the bare door number a later loss replaces the earlier one, count and end time
    // included: 3 records and then 2 are said as up to 2, not 5.
    g_lossesShown.insert(doorNo, {said, untilMs});
}

void ShowKeptApart(const QString& doorNo, int records, const QString& text, qint64 untilMs) {
    const Said said{QString("%1 record(s) on door %2's line not stored").arg(records).arg(doorNo), text};
    QMutexLocker l(&g_panelMutex);
    // The suffix gives this entry a key of its own, so a door can show a possible loss, records
    // kept apart and an unanswered card at once, each with its own end time.
    g_lossesShown.insert(doorNo + QStringLiteral(" apart"), {said, untilMs});
}

void ShowUnanswered(const QString& doorNo, const QString& card, const QString& when, const QString& text,
                    qint64 untilMs) {
    const Said said{QString("Card %1 not answered at door %2 (%3)").arg(card, doorNo, when), text};
    QMutexLocker l(&g_panelMutex);
    g_lossesShown.insert(doorNo + QStringLiteral(" unanswered"), {said, untilMs});
}

void NameUnanswered(LinkObserver& observer, const RecordFileSettings& files, const QString& doorNo,
                    const QString& card, const QString& when, const QString& why, const QString& where) {
    constexpr qint64 kShownMs = 10 * 60 * 1000;
    const QString text =
        QString("door %1: card %2, swiped %3, asked to pass and was not answered: %4").arg(doorNo, card, when, why);
    ReportError(QString(), text, where);
    // Must come before CollectingText is called, or the new text would lack this card.
    ShowUnanswered(doorNo, card, when, text, kva::appClock().monotonicMs() + kShownMs);
    observer.status(1, CollectingText(files));
}

bool ShowSharedAddress(const QString& key, const QStringList& doors, const QString& address, const QString& text) {
    const Said said{QString("Doors %1 share the address %2").arg(doors.join(", "), address), text};
    QMutexLocker l(&g_panelMutex);
    // Asked before the insert, which would make the answer always false. A sharing already shown
    // still gets its doors and text renewed.
    const bool fresh = !g_sharedShown.contains(key);
    g_sharedShown.insert(key, {doors, said});
    return fresh;
}

bool EndSharedAddress(const QString& doorNo, const QString& key) {
    QMutexLocker l(&g_panelMutex);
    bool ended = false;
    for (auto it = g_sharedShown.begin(); it != g_sharedShown.end();) {
        // The whole sharing goes, not just this door's part in it. With door 2 in sharing A (doors
        // 1, 2) and B (doors 2, 3), ending door 2 with key B drops A, keeps B and returns true.
        if (it.key() != key && it->doors.contains(doorNo)) {
            it = g_sharedShown.erase(it);
            ended = true;
        } else {
            ++it;
        }
    }
    return ended;
}

bool ShowUnwrittenNote(const QString& doorNo, const QString& why, bool* fresh) {
    QMutexLocker l(&g_panelMutex);
    *fresh = std::find(g_unwrittenNotes.cbegin(), g_unwrittenNotes.cend(), why) == g_unwrittenNotes.cend();
    const auto it = g_unwrittenNotes.constFind(doorNo);
    // The same door failing again for the same reason is no news. A second door failing for a
    // known reason returns true but leaves *fresh false: a new panel text, but no new log entry.
    if (it != g_unwrittenNotes.cend() && *it == why) return false;
    g_unwrittenNotes.insert(doorNo, why);
    return true;
}

bool EndUnwrittenNote(const QString& doorNo, QString* over) {
    QMutexLocker l(&g_panelMutex);
    over->clear();
    const QString why = g_unwrittenNotes.take(doorNo);
    if (why.isEmpty()) return false;
    // The door's own entry is already taken out, so a match here is another door. If doors 1 and 2
    // fail for X, ending door 1 leaves *over empty and ending door 2 sets it to X.
    if (std::find(g_unwrittenNotes.cbegin(), g_unwrittenNotes.cend(), why) == g_unwrittenNotes.cend()) *over = why;
    return true;
}

bool ShowUnreadableDoor(const QString& doorNo, const QString& text) {
    QMutexLocker l(&g_panelMutex);
    const bool fresh = !g_unreadable.contains(doorNo);
    g_unreadable.insert(doorNo, {QString("Door %1: none of its records can be read").arg(doorNo), text});
    return fresh;
}

bool EndUnreadableDoor(const QString& doorNo) {
    QMutexLocker l(&g_panelMutex);
    return g_unreadable.remove(doorNo) > 0;
}

QString NoDoorLocksText(const QString& why) { return wordOrOwn(kWordNoDoorLocks, kPanelWords).arg(why); }

bool ShowNoDoorLocks(const QString& why) {
    QMutexLocker l(&g_panelMutex);
    // Stores the new reason and compares it with the old one in one step under the lock, so of two
    // threads bringing the same new reason only one gets true.
    return std::exchange(g_noDoorLocks, why) != why;
}

bool EndNoDoorLocks() {
    QMutexLocker l(&g_panelMutex);
    return !std::exchange(g_noDoorLocks, QString()).isEmpty();
}

// Refused record files need no clearing here: CollectingText works them out afresh from the
// settings it is given.
void ForgetPanelTexts() {
    QMutexLocker l(&g_panelMutex);
    g_noDoorLocks.clear();
    g_unwrittenNotes.clear();
    g_unreadable.clear();
    g_lineTrouble = {};
    g_waitsShown.clear();
    g_lossesShown.clear();
    g_sharedShown.clear();
}

} // namespace gm::Module1
