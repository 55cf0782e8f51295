/*
 * Supplies the person uploads with their own wording, the settings one job reads, and the refusal
 * of a door whose card digits give no card number. The refusal takes its reason from the word
 * table here, logs it and adds a failed result row.
 */
#include "gatemind/commands/personenv.h"

#include "common/codepage.h"
#include "gatemind/collection/enrolment.h"
#include "gatemind/core/words.h"
#include "gatemind/link/commandlog.h"
#include "platform/errorlog.h"

namespace gm::ViewJobs {

namespace {

const OwnWord kPersonWords[] = {
    {kWordNotThisModel, "此型號不支援", "此型号不支持", "not supported by this model"},
    {kWordNoAddress, "控制器沒有位址，未傳送", "控制器没有地址，未传送", "the controller has no address; nothing sent"},
    {kWordNoGroupRights, "群組 %1 在此控制器沒有權限設定", "群组 %1 在此控制器没有权限设置",
     "group %1 has no rights at this controller"},
    {kWordNotEmployee, "已不是人員，從重傳清單移除", "已不是人员，从重传清单移除",
     "no longer an employee: taken off the retry list"},
    {kWordNoCardLength, "控制器的卡號位數「%1」無法組成卡號，未傳送", "控制器的卡号位数“%1”无法组成卡号，未传送",
     "the controller's card digits \"%1\" give no card number; nothing sent"},
};

} // namespace

QString personWord(int n) { return wordOrOwn(n, kPersonWords); }

void RefuseCardDigits(JobContext& ctx, const QString& event, const QString& doorNo, const QString& id,
                      const QString& cardDigits, const char* place) {
    // The sentence carries the card digits as stored, so the setting can be read off both the
    // error log and the result row.
    const QString why = personWord(kWordNoCardLength).arg(cardDigits);
    kva::logError(QString::fromLatin1(place), doorNo + " " + id + ": " + why);
    Module1::AddResult(ctx, event, Verdict::Failed, doorNo, id, why);
}

PersonEnv PersonEnv::fromSettings() {
    PersonEnv e;
    e.codePage = kva::legacyCodePage();
    // Trimmed, so a default PIN made of blanks only ends up empty.
    e.defaultPin = Module1::DefaultEnrolPin().trimmed();
    return e;
}

} // namespace gm::ViewJobs
