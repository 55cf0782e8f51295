#include "gatemind/reports/reportwords.h"

#include "gatemind/core/words.h"

namespace gm::reports {

namespace {

const OwnWord kTexts[] = {
    {kWordChoosePersonColumn, "請選擇人員的查詢欄位：姓名、卡號、員工代號或部門。",
     "请选择人员的查询字段：姓名、卡号、员工代号或部门。",
     "Choose whether the person is given by name, card number, employee ID or department."},
    {kWordPdf, "匯出成 PDF", "导出成 PDF", "Save as PDF"},
    {kWordPageOf, "第 %1 頁，共 %2 頁", "第 %1 页，共 %2 页", "Page %1 of %2"},
    {kWordZoomIn, "放大", "放大", "Zoom in"},
    {kWordZoomOut, "縮小", "缩小", "Zoom out"},
    {kWordNotWritten, "未完成：", "未完成：", "Not done:"},
    {kWordReportFailed, "無法讀取報表資料：", "无法读取报表数据：", "The report's rows could not be read: "},
};

} // namespace

QString reportWord(int n) { return wordOrOwn(n, kTexts); }

} // namespace gm::reports
