/*
 * Supplies the built-in dialog texts in Traditional Chinese, Simplified Chinese and English,
 * looked up by word number through wordOrOwn.
 */
#include "gatemind/mainwindow/dialogwords.h"

#include "gatemind/core/words.h"

namespace gm {
namespace {

// The %1 of kWordPollingOff is still in the text dialogWord passes on; the caller fills it.
const OwnWord kTexts[] = {
    {kWordGroupHasMembers, "下列群組仍有成員，請先將成員移出群組：", "下列群组仍有成员，请先将成员移出群组：",
     "These groups still have members; move the members to another group first:"},
    {kWordMinutes0059, "數值必須為 00~59。", "数值必须为 00~59。", "The value must be 00~59."},
    {kWordCodeExists, "此代號已存在。", "此代号已存在。", "This code already exists."},
    {kWordValue1To9999, "數值必須為 1~9999。", "数值必须为 1~9999。", "The value must be 1~9999."},
    {kWordValue1To31, "數值必須為 1~31。", "数值必须为 1~31。", "The value must be 1~31."},
    {kWordPollingOff, "未自動收集資料（開啟：%1）", "未自动收集资料（开启：%1）",
     "Continuous polling is off (turned on in %1)"},
};

} // namespace

QString dialogWord(int n) { return wordOrOwn(n, kTexts); }

} // namespace gm
