#include "common/codepage.h"
#include "common/wordtable.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/settings.h"
#include "tests/support/testsite.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <thread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace {

using kva::Language;

// Sets KVA_LANG for one scope.
class ForcedLanguage {
public:
    explicit ForcedLanguage(const char* code) : old_(qgetenv("KVA_LANG")) { qputenv("KVA_LANG", code); }
    ~ForcedLanguage() {
        if (old_.isEmpty()) qunsetenv("KVA_LANG");
        else qputenv("KVA_LANG", old_);
    }

private:
    QByteArray old_;
};

int errorLogLines() {
    QFile f(kva::errorLogFile());
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().count('\n');
}

QString writeTable(const kva::test::TestSite& site, const QByteArray& content) {
    const QString path = site.path("words.tsv");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

void createLang() {
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), "CREATE TABLE Lang (LagNo VARCHAR(50), LagWord VARCHAR(200))"));
}

void addLang(const QString& key, const QVariant& word) {
    ASSERT_TRUE(kva::db::exec(kva::db::connection(), "INSERT INTO Lang (LagNo, LagWord) VALUES (?, ?)", {key, word}));
}

void putMarker(const kva::test::TestSite& site, const QString& name = "Language.ini") {
    QFile f(site.path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

const QByteArray kTable =
    "# number\tTraditional\tSimplified\tEnglish\n"
    "101\t是\t是\tYes\n"
    "164\t人員設定\t人员设置\tPersonal Setting  \n"
    "176\t記錄\t记录\t record\n"
    "209\t事件\\t時間\t事件\\t时间\tEvent\\tTime\n"
    "210\t反\\\\斜線\t\tBack\\\\slash\\nnext\r\n"
    "211\t\t\tOnly English\n"
    "\n"
    "not a word line\n";

TEST(WordTable, ReadsEscapedLinesAndKeepsBlanks) {
    kva::test::TestSite site;
    const kva::WordTable t(writeTable(site, kTable), 0, "test");
    EXPECT_EQ(t.numbers(), (QList<int>{101, 164, 176, 209, 210, 211}));
    EXPECT_EQ(t.builtIn(164, Language::English), "Personal Setting  ");
    EXPECT_EQ(t.builtIn(176, Language::English), " record");
    EXPECT_EQ(t.builtIn(209, Language::Traditional), QString::fromUtf8("事件\t時間"));
    EXPECT_EQ(t.builtIn(210, Language::English), "Back\\slash\nnext");
    EXPECT_EQ(t.builtIn(210, Language::Traditional), QString::fromUtf8("反\\斜線"));
    // An empty cell falls back to English.
    EXPECT_EQ(t.builtIn(210, Language::Simplified), "Back\\slash\nnext");
    EXPECT_EQ(t.builtIn(211, Language::Traditional), "Only English");
    // The one broken line was reported.
    EXPECT_EQ(errorLogLines(), 1);
}

TEST(WordTable, LanguageFromLocaleAndOverride) {
    const struct {
        const char* locale;
        Language lang;
    } cases[] = {
        {"zh_TW", Language::Traditional}, {"zh_HK.UTF-8", Language::Traditional},
        {"zh_CN.UTF-8", Language::Simplified}, {"zh_SG", Language::Simplified},
        {"zh-TW", Language::Traditional},  {"en_US.UTF-8", Language::English},
        {"de_DE", Language::English},      {"zh_MO", Language::English},
        {"C", Language::English},          {"", Language::English},
    };
    for (const auto& c : cases) EXPECT_EQ(kva::languageForLocale(c.locale), c.lang) << c.locale;

    kva::test::TestSite site;
    const kva::WordTable t(writeTable(site, kTable), 0, "test");
    {
        ForcedLanguage l("zht");
        EXPECT_EQ(t.word(164), QString::fromUtf8("人員設定"));
    }
    {
        ForcedLanguage l("zhs");
        EXPECT_EQ(t.word(164), QString::fromUtf8("人员设置"));
    }
    {
        ForcedLanguage l("en");
        EXPECT_EQ(t.word(164), "Personal Setting  ");
    }
}

TEST(WordTable, MissingWordGivesEmptyTextAndOneLogLine) {
    kva::test::TestSite site;
    const kva::WordTable t(writeTable(site, "101\t是\t是\tYes\n"), 0, "test");
    const int before = errorLogLines();
    EXPECT_EQ(t.word(4242), QString());
    EXPECT_EQ(errorLogLines(), before + 1);
    // A missing resource is no crash either: every word is then unknown.
    const kva::WordTable none(":/no/such/words.tsv", 0, "test");
    EXPECT_EQ(none.word(101), QString());
}

TEST(WordTable, LangReplacesWordsOnlyWhileTheMarkerIsThere) {
    kva::test::TestSite site;
    ForcedLanguage l("en");
    const kva::WordTable gm(writeTable(site, kTable), 0, "gm");
    const kva::WordTable tc(site.path("words.tsv"), 2000, "tc");
    createLang();
    addLang("101", "  Ja  ");
    addLang("101", "second row");
    addLang("2101", "\tOui ");
    addLang("164", QVariant(QMetaType(QMetaType::QString)));

    // Without the marker Lang is never read.
    EXPECT_EQ(gm.word(101), "Yes");
    putMarker(site, "LANGUAGE.INI");
    EXPECT_TRUE(kva::languageMarkerPresent());
    EXPECT_EQ(gm.word(101), "Ja");    // trimmed, first row wins
    EXPECT_EQ(tc.word(101), "Oui");   // Tallyclock asks for 2101
    EXPECT_EQ(gm.word(176), " record");  // no row: the built-in text, blanks kept
    EXPECT_EQ(gm.word(164), "Personal Setting  ");  // a NULL word falls back
    EXPECT_EQ(gm.allTexts(101), (QStringList{QString::fromUtf8("是"), "Yes", "Ja"}));
    EXPECT_TRUE(gm.matches("Yes", 101));
    EXPECT_TRUE(gm.matches("Ja", 101));
    EXPECT_FALSE(gm.matches("No", 101));

    // A folder counts as the marker too.
    QFile::remove(site.path("LANGUAGE.INI"));
    EXPECT_EQ(gm.word(101), "Yes");
    ASSERT_TRUE(QDir(site.folder()).mkdir("language.ini"));
    EXPECT_EQ(gm.word(101), "Ja");
}

// A download holds one scope: its words come from one look, and what
// changes meanwhile shows from the next scope on, on that thread only.
TEST(WordTable, ScopeHoldsItsWordsUntilItEnds) {
    kva::test::TestSite site;
    ForcedLanguage l("en");
    const kva::WordTable gm(writeTable(site, kTable), 0, "gm");
    createLang();
    addLang("101", "Ja");
    {
        const kva::WordScope outer;
        EXPECT_EQ(gm.word(101), "Yes");
        putMarker(site);
        addLang("176", "Satz");
        {
            const kva::WordScope inner;  // nested: the outer one decides
            EXPECT_FALSE(kva::languageMarkerPresent());
            EXPECT_EQ(gm.word(101), "Yes");
            EXPECT_EQ(gm.word(176), " record");
        }
        ForcedLanguage zh("zht");
        EXPECT_EQ(gm.word(101), "Yes");
        // Another thread is not held by this one's scope.
        QString there;
        std::thread([&] {
            there = gm.word(101);
            kva::db::closeThreadConnection();
        }).join();
        EXPECT_EQ(there, "Ja");
    }
    EXPECT_EQ(gm.word(101), "Ja");
    EXPECT_EQ(gm.word(176), "Satz");
    {
        const kva::WordScope again;
        EXPECT_EQ(gm.word(101), "Ja");
        QSqlQuery(kva::db::connection()).exec("UPDATE Lang SET LagWord = 'Jawohl' WHERE LagNo = '101'");
        EXPECT_EQ(gm.word(101), "Ja");  // as the scope first read it
    }
    EXPECT_EQ(gm.word(101), "Jawohl");
}

TEST(WordTable, FailingLangQueryFallsBackAndLogsOnce) {
    kva::test::TestSite site;
    ForcedLanguage l("en");
    const kva::WordTable t(writeTable(site, kTable), 0, "test");
    putMarker(site);
    ASSERT_TRUE(t.contains(101));  // loaded (and its broken line logged) before counting
    const int before = errorLogLines();
    EXPECT_EQ(t.word(101), "Yes");  // no table Lang at all
    EXPECT_EQ(t.word(164), "Personal Setting  ");
    EXPECT_EQ(errorLogLines(), before + 1);
}

TEST(CodePage, Big5AndUtf8) {
    kva::test::TestSite site;
    const QString card = QString::fromUtf8("卡號");
    const QByteArray big5("\xA5\x64\xB8\xB9");
    EXPECT_EQ(kva::legacyCodePage(), "BIG5");
    EXPECT_EQ(kva::encodeLegacy(card), big5);
    EXPECT_EQ(kva::decodeLegacy(big5), card);
    EXPECT_EQ(kva::decodeImported(big5), card);
    EXPECT_EQ(kva::decodeImported(card.toUtf8()), card);
    EXPECT_EQ(kva::decodeImported("\xEF\xBB\xBF" + card.toUtf8()), card);
    // A byte that starts no Big5 character becomes U+FFFD; the rest survives.
    EXPECT_EQ(kva::decodeLegacy(QByteArray("A\xFF") + big5), "A" + QString(QChar(0xFFFD)) + card);
    // A character Big5 lacks is written as "?".
    EXPECT_EQ(kva::encodeLegacy(QString::fromUtf8("A한B")), "A?B");
    // The code page is a setting.
    kva::SaveSetting("DI-Roriz", "Startup", "CodePage", "GB2312");
    EXPECT_EQ(kva::decodeLegacy(QByteArray("\xBF\xA8")), QString::fromUtf8("卡"));
    // An unknown code page keeps the bytes as Latin-1 and says so.
    const int before = errorLogLines();
    EXPECT_EQ(kva::decodeLegacy("ab\xE9", "NO-SUCH-CODEPAGE"), QString::fromLatin1("ab\xE9"));
    EXPECT_EQ(errorLogLines(), before + 1);
}

} // namespace

// The marker's presence is kept as of the site folder's change time: with a
// folder left alone for long (the lookups then use what they found), a
// Language.ini put there after start-up still takes effect at the next
// lookup, and its removal too.
TEST(WordTable, AMarkerPutThereLaterCountsAtTheNextLookup) {
    kva::test::TestSite site;
    ForcedLanguage l("en");
    const kva::WordTable gm(writeTable(site, kTable), 0, "gm");
    createLang();
    addLang("101", "Ja");
    const auto age = [&] {
        const struct timespec longAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(site.folder()).constData(), longAgo, 0), 0);
    };
    age();
    EXPECT_EQ(gm.word(101), "Yes");
    EXPECT_EQ(gm.word(101), "Yes");
    putMarker(site);
    EXPECT_EQ(gm.word(101), "Ja");
    age();
    EXPECT_EQ(gm.word(101), "Ja");
    ASSERT_TRUE(QFile::remove(site.path("Language.ini")));
    EXPECT_EQ(gm.word(101), "Yes");
}
