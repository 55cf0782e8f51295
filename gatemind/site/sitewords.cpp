/*
 * Holds the built-in wording of the site windows' own questions and refusals and hands it out by
 * number. siteWord is the one way in: it passes the number and the whole table to wordOrOwn, which
 * settles the text to show. The table is constant and file-local, so windows depend only on the
 * numbers in the header.
 */
#include "gatemind/site/sitewords.h"

#include "gatemind/core/words.h"

namespace gm::site {
namespace {

// Each entry is a number and its text in Traditional Chinese, Simplified Chinese and English, in
// that order. QString::arg fills the lowest-numbered mark left, so all three texts of an entry
// must carry the same marks: "007" and "Gate" turn kWordDeleteController into "Delete controller
// 007 (Gate)?". The two shared-address entries differ only in English, "has" against "have".
// kWordDoorOwes spells out what Yes and No do, so the buttons' effects and this text must change
// together.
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
    {kWordDoorOwes,
     "控制器 %1（%2）尚未確認刪除這些卡號：\n%3\n\n刪除控制器之前，是否先傳送這些刪除？\n"
     "「是」先傳送，「否」直接刪除控制器（控制器仍保留這些卡號）。",
     "控制器 %1（%2）尚未确认删除这些卡号：\n%3\n\n删除控制器之前，是否先发送这些删除？\n"
     "“是”先发送，“否”直接删除控制器（控制器仍保留这些卡号）。",
     "Controller %1 (%2) has not confirmed the deletion of these cards:\n%3\n\n"
     "Send these deletions before the controller is deleted?\n"
     "Yes sends them first; No deletes the controller now, and it keeps these cards."},
    {kWordDoorStillOwes,
     "控制器 %1（%2）仍未確認刪除這些卡號：\n%3\n\n仍要刪除控制器嗎？控制器會保留這些卡號。",
     "控制器 %1（%2）仍未确认删除这些卡号：\n%3\n\n仍要删除控制器吗？控制器会保留这些卡号。",
     "Controller %1 (%2) has still not confirmed the deletion of these cards:\n%3\n\n"
     "Delete the controller anyway? It keeps these cards."},
    {kWordDoorKeepsCards,
     "控制器 %1（%2）已刪除。控制器本身從未確認刪除這些卡號，可能仍讓它們通行，主控台也不再記得：\n%3",
     "控制器 %1（%2）已删除。控制器本身从未确认删除这些卡号，可能仍让它们通行，主控台也不再记得：\n%3",
     "Controller %1 (%2) is deleted. The controller itself never confirmed the deletion of these cards and may "
     "still let them pass; the console no longer keeps them owed:\n%3"},
    {kWordSharedAddress,
     "同一線路上的%1也使用位址 %2：主控台無法分辨它們的記錄；請讓同一線路上的每台控制器使用各自的位址。",
     "同一线路上的%1也使用地址 %2：主控台无法分辨它们的记录；请让同一线路上的每台控制器使用各自的地址。",
     "%1 on the same line has address %2 too: the console cannot tell their records apart; give each controller "
     "on a line an address of its own."},
    {kWordSharedAddressMany,
     "同一線路上的%1也使用位址 %2：主控台無法分辨它們的記錄；請讓同一線路上的每台控制器使用各自的位址。",
     "同一线路上的%1也使用地址 %2：主控台无法分辨它们的记录；请让同一线路上的每台控制器使用各自的地址。",
     "%1 on the same line have address %2 too: the console cannot tell their records apart; give each controller "
     "on a line an address of its own."},
    {kWordDoorNamed, "%1（%2）", "%1（%2）", "%1 (%2)"},
    {kWordSaveSharedAddress, "仍要以此位址儲存控制器嗎？", "仍要以此地址保存控制器吗？",
     "Store the controller with this address anyway?"},
};

} // namespace

// A number added to the header needs its entry in kTexts too, since this lookup has no other
// wording of its own to offer.
QString siteWord(int n) { return wordOrOwn(n, kTexts); }

} // namespace gm::site
