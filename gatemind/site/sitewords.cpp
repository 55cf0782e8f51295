#include "gatemind/site/sitewords.h"

#include "gatemind/core/words.h"

namespace gm::site {
namespace {

const OwnWord kTexts[] = {
    {kWordNumberRange, "請輸入 %1 到 %2 的數字。", "请输入 %1 到 %2 的数字。", "Enter a number from %1 to %2."},
    {kWordDoorGone, "控制器 %1 已不在資料庫中。", "控制器 %1 已不在数据库中。",
     "Controller %1 is no longer in the database."},
    {kWordNotStored, "控制器未儲存：", "控制器未保存：", "The controller was not stored: "},
    {kWordDeleteController, "確定要刪除控制器 %1（%2）嗎？", "确定要删除控制器 %1（%2）吗？",
     "Delete controller %1 (%2)?"},
    {kWordNotDeleted, "控制器未刪除：", "控制器未删除：", "The controller was not deleted: "},
    {kWordSameDescription, "下列控制器使用相同的名稱：%1", "下列控制器使用相同的名称：%1",
     "These controllers have the same description: %1"},
    {kWordNoFreeNumber, "控制器編號 001~999 都已使用。", "控制器编号 001~999 都已使用。",
     "Every controller number from 001 to 999 is in use."},
    {kWordNoRow, "控制器 %1 已不在資料庫中，請按「重新整理」。", "控制器 %1 已不在数据库中，请按“刷新”。",
     "Controller %1 is no longer in the database; refresh the tree."},
    {kWordAddressHint, "控制器的 IP 位址在此選擇：請先在「%1」選擇 TCP/IP，並以「%2」加入位址。",
     "控制器的 IP 地址在此选择：请先在“%1”选择 TCP/IP，并以“%2”加入地址。",
     "The controller's IP address is chosen here once %1 is set to TCP/IP and %2 holds the address."},
};

} // namespace

QString siteWord(int n) { return wordOrOwn(n, kTexts); }

} // namespace gm::site
