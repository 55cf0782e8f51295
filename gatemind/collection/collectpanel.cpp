#include "gatemind/collection/collectpanel.h"

#include "gatemind/core/words.h"
#include "platform/clock.h"

#include <QMap>
#include <QMutex>
#include <QStringList>
#include <utility>

namespace gm::Module1 {

namespace {

// %1 a record file whose path leads to the database's files, %2 the menu command that chooses another
constexpr int kWordRecordFileRefused = 2091;
const OwnWord kPanelWords[] = {
    {kWordRecordFileRefused, "記錄檔 %1 是資料庫本身的檔案，不予寫入（刷卡照常存入資料庫）；請在 %2 另選記錄檔",
     "记录文件 %1 是数据库本身的文件，不予写入（刷卡照常存入数据库）；请在 %2 另选记录文件",
     "Record file %1 is the database's own file and is not written (swipes are still stored in the database); "
     "choose another in %2"},
};

QMutex g_panelMutex;
QMap<QString, QString> g_waitsShown;                     // door: its wait
QMap<QString, std::pair<QString, qint64>> g_lossesShown;  // door: what may be lost, and until when
struct Sharing {
    QStringList doors;
    QString text;
};
QMap<QString, Sharing> g_sharedShown;  // doors that share an address on a line, by the sharing

} // namespace

QString CollectingText(const RecordFileSettings& files) {
    QStringList waiting, lost, shared;
    {
        const qint64 now = kva::appClock().monotonicMs();
        QMutexLocker l(&g_panelMutex);
        waiting = g_waitsShown.values();
        for (auto it = g_lossesShown.begin(); it != g_lossesShown.end();) {
            if (it->second <= now) {
                it = g_lossesShown.erase(it);
                continue;
            }
            lost << it->first;
            ++it;
        }
        for (const Sharing& sh : std::as_const(g_sharedShown)) shared << sh.text;
    }
    QString text = waiting.isEmpty() ? GetWord(369) : waiting.join("; ");
    for (const QString& l : std::as_const(lost)) text += "; " + l;
    for (const QString& sh : std::as_const(shared)) text += "; " + sh;
    for (const RefusedRecordFile& r : RefusedRecordFiles(files))
        text += "; " + wordOrOwn(kWordRecordFileRefused, kPanelWords)
                           .arg(r.path, MenuPath({156, r.attendance ? 1397 : 157}));
    return text;
}

void ShowWaitingDoor(const QString& doorNo, const QString& text) {
    QMutexLocker l(&g_panelMutex);
    if (text.isEmpty()) g_waitsShown.remove(doorNo);
    else g_waitsShown.insert(doorNo, text);
}

QString MayBeLostNote(const QString& doorNo, int records, const QString& cause) {
    return QString("Up to %1 record(s) may be lost at door %2: %3").arg(records).arg(doorNo, cause);
}

void ShowMayBeLost(const QString& doorNo, int records, const QString& cause, qint64 untilMs) {
    const QString text = MayBeLostNote(doorNo, records, cause);
    QMutexLocker l(&g_panelMutex);
    g_lossesShown.insert(doorNo, {text, untilMs});
}

void ShowKeptApart(const QString& doorNo, const QString& text, qint64 untilMs) {
    QMutexLocker l(&g_panelMutex);
    g_lossesShown.insert(doorNo + QStringLiteral(" apart"), {text, untilMs});
}

bool ShowSharedAddress(const QString& key, const QStringList& doors, const QString& text) {
    QMutexLocker l(&g_panelMutex);
    const bool fresh = !g_sharedShown.contains(key);
    g_sharedShown.insert(key, {doors, text});
    return fresh;
}

bool EndSharedAddress(const QString& doorNo, const QString& key) {
    QMutexLocker l(&g_panelMutex);
    bool ended = false;
    for (auto it = g_sharedShown.begin(); it != g_sharedShown.end();) {
        if (it.key() != key && it->doors.contains(doorNo)) {
            it = g_sharedShown.erase(it);
            ended = true;
        } else {
            ++it;
        }
    }
    return ended;
}

void ForgetPanelTexts() {
    QMutexLocker l(&g_panelMutex);
    g_waitsShown.clear();
    g_lossesShown.clear();
    g_sharedShown.clear();
}

} // namespace gm::Module1
