/*
 * Checks how the attendance program finds its texts: numbered words by language, replacements from
 * a site's Lang table, captions for database columns, and kind names from Akind. The lookup tests
 * each work on a fresh TestSite, and exec fills its tables. Where the language matters,
 * ForcedLanguage sets KVA_LANG for the length of a scope and then puts the earlier value back.
 */
#include "tallyclock/shell/words.h"

#include "common/schema.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "tests/common/quotedwords.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using kva::Language;

class ForcedLanguage {
public:
    explicit ForcedLanguage(const char* code) : old_(qgetenv("KVA_LANG")) { qputenv("KVA_LANG", code); }
    ~ForcedLanguage() {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so either
        // ends up unset.
        if (old_.isEmpty()) qunsetenv("KVA_LANG");
        else qputenv("KVA_LANG", old_);
    }

private:
    QByteArray old_;
};

void exec(const QString& sql, const QVariantList& values = {}) {
    QString error;
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), sql, values, &error)) << qPrintable(error);
}

TEST(TallyclockWords, HoldEveryQuotedWord) {
    kva::test::expectEveryQuotedWord(tc::words(), KVA_QUOTED_WORDS, ":/tallyclock/words.tsv", 240);
}

TEST(TallyclockWords, LookUpInEachLanguageWithBlanksKept) {
    kva::test::TestSite site;
    const struct {
        const char* lang;
        int n;
        const char* text;
    } cases[] = {
        {"en", 107, "Modify "},   {"en", 176, " record"},   {"zht", 163, "補刷卡"},
        {"zhs", 163, "补刷卡"},    {"en", 163, "Re-submit card "}, {"zht", 299, "錯誤 : "},
        {"zhs", 605, "权限不足,请用管理者权限登入!"},
    };
    for (const auto& c : cases) {
        ForcedLanguage l(c.lang);
        EXPECT_EQ(tc::GetWord(c.n), QString::fromUtf8(c.text)) << c.lang << " " << c.n;
    }
}

TEST(TallyclockWords, LangKeysAreTheNumberPlus2000) {
    kva::test::TestSite site;
    ForcedLanguage l("en");
    exec("CREATE TABLE Lang (LagNo VARCHAR(50), LagWord VARCHAR(200))");
    // Word 606 has the key 606 + 2000 = "2606". The row "606" is there to be ignored, and the
    // blanks around the other text must be trimmed.
    exec("INSERT INTO Lang VALUES ('606', 'console word'), ('2606', '  Wrong password  ')");
    // The marker stays empty, so its presence is all a lookup can go by.
    QFile marker(site.path("Language.ini"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    EXPECT_EQ(tc::GetWord(606), "Wrong password");
    EXPECT_EQ(tc::GetWord(605), "Please use admin level to login !");  // no row "2605"
    // No restart in between: the next lookup must already fall back to the built-in word.
    exec("DELETE FROM Lang WHERE LagNo = '2606'");
    EXPECT_EQ(tc::GetWord(606), "Password error !");  // "606" is the console's
}

TEST(TallyclockWords, FieldCaptionsAndKindNames) {
    kva::test::TestSite site;
    ForcedLanguage l("zht");
    QString error;
    ASSERT_TRUE(kva::schema::createBaseTables(kva::db::connection(), &error)) << qPrintable(error);
    exec("INSERT INTO Akind (KindNbr, KindName) VALUES ('1', ?), ('E', 'Forgot card')", {QString::fromUtf8("病假")});
    // "DEPARTMENT" and "id" show that letter case doesn't matter. Sick and ForgetCard take their
    // captions from the Akind rows '1' and 'E', and a column without a caption gives an empty
    // string.
    const struct {
        const char* column;
        const char* caption;
    } cases[] = {
        {"ProcDate", "日期"}, {"Expr1004", "日期"}, {"DEPARTMENT", "部門"}, {"id", "卡號"},
        {"KeyinName", ""},    {"Sick", "病假"},     {"ForgetCard", "Forgot card"}, {"Firm2", ""},
        {"TotalTime", "時數"}, {"cType", "出勤別"},
    };
    for (const auto& c : cases) EXPECT_EQ(tc::FieldCaption(c.column), QString::fromUtf8(c.caption)) << c.column;
    EXPECT_EQ(tc::GetKindName("Z"), QString());
    EXPECT_EQ(tc::GetKindName("e"), QString("Forgot card"));  // codes compare as the stored text does
}

TEST(TallyclockWords, KindNameWithoutAkindIsEmptyAndLogged) {
    kva::test::TestSite site;
    // No tables were created on this site, so the query fails. The caller sees only an empty name,
    // and the log gains one line.
    EXPECT_EQ(tc::GetKindName("1"), QString());
    QFile f(kva::errorLogFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count('\n'), 1);
}

} // namespace
