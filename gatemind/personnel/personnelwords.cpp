/*
 * Holds fallback texts in three languages for the personnel windows and hands one out by its
 * number, through the shared word lookup.
 */
#include "gatemind/personnel/personnelwords.h"

#include "gatemind/core/words.h"

namespace gm::personnel {
namespace {

// A row is the number, then the traditional Chinese, simplified Chinese and English text. Keep the
// %1 and %2 places alike in all three, because the same arguments are filled in whichever language
// is picked.
const OwnWord kTexts[] = {
    {kWordCardDigits, "卡號只能是數字，最多 %1 位，且不可全為 0。", "卡号只能是数字，最多 %1 位，且不可全为 0。",
     "The card number takes digits only, at most %1, not all zeros."},
    {kWordCardTaken, "卡號 %1 已屬於 %2。", "卡号 %1 已属于 %2。", "Card number %1 belongs to %2 already."},
    {kWordDatesReversed, "失效日期不可早於生效日期。", "失效日期不可早于生效日期。",
     "The invalid date must not come before the initial date."},
    {kWordDeleteEmployees, "確定要刪除 %1 位人員嗎？\n%2", "确定要删除 %1 位人员吗？\n%2", "Delete %1 employee(s)?\n%2"},
    {kWordEnrolDone, "讀卡結束：新增 %1 位人員。", "读卡结束：新增 %1 位人员。",
     "Card collection ended: %1 new employee(s)."},
    {kWordEnrolNoDoor, "請選擇讀卡的控制器。", "请选择读卡的控制器。", "Choose the controller that reads the cards."},
    {kWordEnrolRunning, "控制器 %1 讀卡中……", "控制器 %1 读卡中……", "Collecting cards at controller %1 ..."},
    {kWordSearch, "搜尋卡號、姓名、工號或部門", "搜索卡号、姓名、工号或部门", "Search card, name, number or department"},
    {kWordNoGroupItem, "（無）", "（无）", "(none)"},
    {kWordNoLink, "控制器連線未啟動。", "控制器连接未启动。", "The controller link is not running."},
};

} // namespace

QString personnelWord(int n) { return wordOrOwn(n, kTexts); }

} // namespace gm::personnel
