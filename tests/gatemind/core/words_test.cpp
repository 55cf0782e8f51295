/*
 * Checks the word lookup and the one-time load of a word file into the Lang table. Tests that
 * depend on the language pin KVA_LANG, and results are compared with rows read back and with the
 * growth of the error log. Together they fix a chain: LoadWord fills an empty Lang from
 * Language.txt, GetWord uses Lang only once a Language.ini is in the site folder, and the built-in
 * words answer when the marker or the row is absent.
 */
#include "gatemind/core/words.h"
#include "gatemind/windows/formsetup.h"

#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/settings.h"
#include "tests/common/quotedwords.h"
#include "tests/support/testsite.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using kva::Language;

class ForcedLanguage {
public:
    explicit ForcedLanguage(const char* code) : old_(qgetenv("KVA_LANG")) { qputenv("KVA_LANG", code); }
    ~ForcedLanguage() {
        // qgetenv gives an empty array for an unset variable, so an empty old value is undone by
        // removing the variable.
        if (old_.isEmpty()) qunsetenv("KVA_LANG");
        else qputenv("KVA_LANG", old_);
    }

private:
    QByteArray old_;
};

int errorLogLines() {
    QFile f(kva::errorLogFile());
    // A log that cannot be opened counts as 0 lines; tests compare the count before and after a
    // call, so entries already there do not matter.
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().count('\n');
}

void createLang() {
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), "CREATE TABLE Lang (LagNo VARCHAR(50), LagWord VARCHAR(200))"));
}

QList<QPair<QString, QString>> langRows() {
    QList<QPair<QString, QString>> rows;
    QSqlQuery q(kva::db::connection());
    // The rowid order is the order of insertion here, so a comparison also checks that LoadWord
    // keeps the order of the file.
    kva::db::exec(q, "SELECT LagNo, LagWord FROM Lang ORDER BY rowid");
    while (q.next()) rows.append({q.value(0).toString(), q.value(1).toString()});
    return rows;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(GatemindWords, HoldEveryQuotedWordInEveryLanguage) {
    kva::test::expectEveryQuotedWord(gm::words(), KVA_QUOTED_WORDS, ":/gatemind/words.tsv", 600);
}

TEST(GatemindWords, LookUpInEachLanguage) {
    kva::test::TestSite site;
    const struct {
        const char* lang;
        int n;
        const char* text;
    } cases[] = {
        {"zht", 227, "錯誤"},  {"zhs", 227, "错误"}, {"en", 227, "Error"},
        {"en", 164, "Personal Setting  "},           {"en", 375, "Text File (.txt)|*.txt|All Files(*.*)|*.*"},
        {"en", 209, "Event       |             Time            |              Result"},
        {"zht", 464, "卡號"},  {"en", 313, "Succeed"},
    };
    for (const auto& c : cases) {
        ForcedLanguage l(c.lang);
        EXPECT_EQ(gm::Module1::GetWord(c.n), QString::fromUtf8(c.text)) << c.lang << " " << c.n;
    }
    const int before = errorLogLines();
    EXPECT_EQ(gm::Module1::GetWord(99), QString());
    EXPECT_EQ(errorLogLines(), before + 1);
}

TEST(GatemindWords, LangKeysAreThePlainNumbers) {
    kva::test::TestSite site;
    ForcedLanguage l("en");
    createLang();
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), "INSERT INTO Lang VALUES ('313', ' Done '), ('2313', 'other')"));
    // The row for 313 is ignored until language.ini exists; then ' Done ' comes back trimmed, and
    // 314, which has no row, still gets the built-in word.
    EXPECT_EQ(gm::Module1::GetWord(313), "Succeed");
    writeFile(site.path("language.ini"), "");
    EXPECT_EQ(gm::Module1::GetWord(313), "Done");
    EXPECT_EQ(gm::Module1::GetWord(314), "Failed");
}

TEST(GatemindWords, LoadWordFillsLangOnce) {
    kva::test::TestSite site;
    createLang();
    EXPECT_EQ(gm::LoadWord(), 0);  // no Language.txt: nothing happens
    writeFile(site.path("LANGUAGE.TXT"),
              "101,Yes\r\n"
              "102,No,ignored\r\n"
              "\r\n"
              "no comma here\r\n"
              "103 ,blank before the comma\r\n"
              "104,Don't stop\r\n"
              "105, padded \r\n"
              "106,\r\n");
    const int before = errorLogLines();
    // Eight lines give six rows: a third field is cut off, the blank in '103 ' stays in the key,
    // and '106,' stores an empty word.
    EXPECT_EQ(gm::LoadWord(), 6);
    EXPECT_EQ(errorLogLines(), before + 2);  // the empty line and the line without a comma
    const QList<QPair<QString, QString>> expected = {
        {"101", "Yes"}, {"102", "No"}, {"103 ", "blank before the comma"},
        {"104", "Don't stop"}, {"105", " padded "}, {"106", ""},
    };
    EXPECT_EQ(langRows(), expected);

    // A filled Lang is never filled again, whatever the file says now.
    writeFile(site.path("LANGUAGE.TXT"), "201,Other\r\n");
    EXPECT_EQ(gm::LoadWord(), 0);
    EXPECT_EQ(langRows().size(), 6);

    // The words reach the lookup once the marker is there.
    ForcedLanguage l("en");
    writeFile(site.path("Language.ini"), "");
    EXPECT_EQ(gm::Module1::GetWord(105), "padded");
}

TEST(GatemindWords, LoadWordReadsTheLegacyCodePageAndRefusesOverlongLines) {
    kva::test::TestSite site;
    createLang();
    // One byte over the 200 of LagWord, as the 51 nines are one over the 50 of LagNo: both lines
    // are dropped, and the last line counts even without a line end.
    const QByteArray longWord(201, 'x');
    writeFile(site.path("Language.txt"), QByteArray("464,\xA5\x64\xB8\xB9\n") + "465," + longWord + "\n" +
                                             QByteArray(51, '9') + ",key too long\n" + "466,Date");
    EXPECT_EQ(gm::LoadWord(), 2);
    const QList<QPair<QString, QString>> expected = {{"464", QString::fromUtf8("卡號")}, {"466", "Date"}};
    EXPECT_EQ(langRows(), expected);
}

TEST(GatemindWords, LoadWordWithoutLangTableStoresNothingAndSaysSo) {
    kva::test::TestSite site;
    writeFile(site.path("Language.txt"), "101,Yes\n");
    const int before = errorLogLines();
    EXPECT_EQ(gm::LoadWord(), 0);
    EXPECT_EQ(errorLogLines(), before + 1);
}

} // namespace
