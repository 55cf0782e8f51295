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

} // namespace

QString CollectingText(const RecordFileSettings& files) {
    QStringList waiting, lost;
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
    }
    QString text = waiting.isEmpty() ? GetWord(369) : waiting.join("; ");
    for (const QString& l : std::as_const(lost)) text += "; " + l;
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

void ShowMayBeLost(const QString& doorNo, const QString& text, qint64 untilMs) {
    QMutexLocker l(&g_panelMutex);
    g_lossesShown.insert(doorNo, {text, untilMs});
}

void ShowKeptApart(const QString& doorNo, const QString& text, qint64 untilMs) {
    QMutexLocker l(&g_panelMutex);
    g_lossesShown.insert(doorNo + QStringLiteral(" apart"), {text, untilMs});
}

void ForgetPanelTexts() {
    QMutexLocker l(&g_panelMutex);
    g_waitsShown.clear();
    g_lossesShown.clear();
}

} // namespace gm::Module1
