/*
 * Holds the built-in wording of the rights windows in three languages and hands out one text by
 * its number. rightsWord passes the number and this table to wordOrOwn, so callers never read the
 * table themselves.
 */
#include "gatemind/rights/rightswords.h"

#include "gatemind/core/words.h"

namespace gm::rights {
namespace {

// Each entry is a number, then Traditional Chinese, Simplified Chinese and English. A %1 stays in
// the returned text for the caller to fill, so all three languages must keep it.
const OwnWord kTexts[] = {
    {kWordZoneExists, "時區 %1 已存在。", "时区 %1 已存在。", "Time zone %1 exists already."},
    {kWordBadTime, "時段 %1：請輸入 0000 到 2359 的時間。", "时段 %1：请输入 0000 到 2359 的时间。",
     "Period %1: enter times from 0000 to 2359."},
    {kWordNoGroup, "請先選擇門禁群組。", "请先选择门禁群组。", "Choose an access group first."},
    {kWordBadDutyLines, "AutoClass.txt 第 %1 行無法讀取，以空白顯示。", "AutoClass.txt 第 %1 行无法读取，以空白显示。",
     "AutoClass.txt: line(s) %1 could not be read and are shown empty."},
    {kWordNoDepartment, "（無部門）", "（无部门）", "(No department)"},
    {kWordFreeAccess, "自由通行時段設定", "自由通行时段设置", "Free Access Periods"},
    {kWordMembers, "群組成員", "群组成员", "Members"},
    {kWordNoEmployee, "請選擇卡號。", "请选择卡号。", "Choose a card number."},
    {kWordNoDoor, "請選擇控制器。", "请选择控制器。", "Choose a controller."},
    {kWordLegal, "可通行", "可通行", "Allowed"},
    {kWordLimits, "不限時段", "不限时段", "Any time"},
    {kWordPickMembers, "選擇成員", "选择成员", "Choose Members"},
    {kWordRemoveMembers, "移除勾選成員", "移除勾选成员", "Remove Ticked Members"},
    {kWordMonthFull, "%1 月", "%1 月", "Month %1"},
    {kWordFloorGroupColumn, "樓層群組", "楼层群组", "Floor group"},
    {kWordFloorGroupNone, "（無樓層群組）", "（无楼层群组）", "(no floor group)"},
    {kWordFloorGroupMissing, "%1（已刪除）", "%1（已删除）", "%1 (deleted)"},
};

} // namespace

QString rightsWord(int n) { return wordOrOwn(n, kTexts); }

} // namespace gm::rights
