#include "gatemind/reports/recordfilewords.h"

#include "gatemind/core/words.h"

namespace gm::reports {

namespace {

const OwnWord kTexts[] = {
    {kWordColumnOutside, "欄位超出 200 字元的記錄行：%1", "字段超出 200 字符的记录行：%1",
     "A field does not fit the 200-character line: %1"},
    {kWordChooseRange, "請選擇依日期或依時段。", "请选择依日期或依时段。", "Choose by date or by period."},
    {kWordFolderUnusable, "資料夾不存在或無法寫入：%1", "文件夹不存在或无法写入：%1",
     "The folder does not exist or cannot be written: %1"},
    {kWordStopped, "已中斷。", "已中断。", "Stopped."},
    {kWordRowsWritten, "%1：已寫入 %2 筆", "%1：已写入 %2 笔", "%1: %2 rows written"},
    {kWordImported, "%1：新增 %2 筆，已有 %3 筆，拒絕 %4 筆", "%1：新增 %2 笔，已有 %3 笔，拒绝 %4 笔",
     "%1: %2 added, %3 held already, %4 refused"},
    {kWordImportedAdded, "%1：新增 %2 筆，拒絕 %3 筆", "%1：新增 %2 笔，拒绝 %3 笔", "%1: %2 added, %3 refused"},
    {kWordRefusedLines, "拒絕的資料：", "拒绝的资料：", "Refused:"},
    {kWordCommaValues, "有 %1 筆讀回時不會是原樣（匯入會拒絕或改變）：", "有 %1 笔读回时不会是原样（导入会拒绝或改变）：",
     "%1 rows will not read back as they are (the import refuses or changes them):"},
    {kWordWithoutPin, "沒有密碼的人員：", "没有密码的人员：", "People without a PIN:"},
    {kWordRejectedRecords, "拒絕 %1 筆", "拒绝 %1 笔", "%1 refused"},
    {kWordRolledBack, "已中斷，此資料表未作任何變更。", "已中断，此数据表未作任何变更。",
     "Stopped: nothing of this table was kept."},
    {kWordConverted, "%1：新增 %2 筆，更新 %3 筆，略過 %4 筆，拒絕 %5 筆",
     "%1：新增 %2 笔，更新 %3 笔，略过 %4 笔，拒绝 %5 笔", "%1: %2 added, %3 updated, %4 skipped, %5 refused"},
    {kWordBusy, "作業進行中，請先中斷。", "作业进行中，请先中断。", "A run is still going; stop it first."},
    {kWordNotDone, "未完成：", "未完成：", "Not done: "},
    {kWordLegacyFile, "匯出檔使用舊編碼（%1）", "导出文件使用旧编码（%1）", "Write the export in the legacy code page (%1)"},
    {kWordDamagedTable, "%1 已損壞：讀到 %2 筆，資料表記載 %3 筆", "%1 已损坏：读到 %2 笔，数据表记载 %3 笔",
     "%1 is damaged: %2 rows read, the table declares %3"},
    {kWordTakeDamaged, "是否仍要轉換損壞的資料表中讀得到的資料？", "是否仍要转换损坏的数据表中读得到的资料？",
     "Convert the rows that could be read from the damaged tables anyway?"},
    {kWordHeldBack, "未轉換：舊資料庫的資料表已損壞。", "未转换：旧数据库的数据表已损坏。",
     "Nothing converted: a table of the older database is damaged."},
    {kWordTakenDamaged, "已損壞、依讀到的資料轉換的資料表：", "已损坏、依读到的资料转换的数据表：",
     "Damaged tables, converted as far as they could be read:"},
    {kWordMoreRefused, "……另有 %1 筆被拒絕", "……另有 %1 笔被拒绝", "... and %1 more refused"},
    {kWordUnreadableRows, "有 %1 筆資料的欄位無法讀取：", "有 %1 笔资料的字段无法读取：",
     "%1 rows hold fields that could not be read:"},
    {kWordMoreRows, "……另有 %1 筆", "……另有 %1 笔", "... and %1 more rows"},
    {kWordWentOn, "自第 %1 行之後繼續（先前中斷的匯入已存入 %2 筆）", "自第 %1 行之后继续（先前中断的导入已存入 %2 笔）",
     "Went on after line %1, where an earlier run of this file stopped (it had stored %2 records)"},
    {kWordAlreadyHeld, "已有的 %1 筆未再存入：", "已有的 %1 笔未再存入：",
     "%1 records held already, not stored again:"},
};

} // namespace

QString recordWord(int n) { return wordOrOwn(n, kTexts); }

} // namespace gm::reports
