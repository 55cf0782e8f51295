#pragma once
// The numbered words of a program: every caption, heading, status word and
// message text. The built-in table is a tab-separated data file compiled in as
// a Qt resource, one line per word:
//
//     number <TAB> Traditional Chinese <TAB> Simplified Chinese <TAB> English
//
// with "\t", "\n" and "\\" standing for a tab, a line break and a backslash,
// so blanks inside and around a word survive exactly. Lines that are empty or
// start with "#" are skipped.
//
// The language comes from the user's locale (zh_TW and zh_HK Traditional,
// zh_CN and zh_SG Simplified, anything else English); KVA_LANG = zht, zhs or en
// overrides it for tests and screenshots.
//
// An installation can replace words through table Lang (LagNo, LagWord) of the
// site database: while an entry named Language.ini (any letter case, file or
// folder) lies in the site folder, every lookup asks Lang for the row whose
// LagNo is the word number plus the program's key offset, written in decimal.
// Its LagWord, without leading and trailing blanks, wins over the built-in
// text; no row means the built-in text. Nothing of Lang is cached outside a
// WordScope (below), so a change shows at the next lookup; the marker's
// presence is kept as of the site folder's change time, so a marker put there
// or taken away shows at the next lookup too, without a listing of the folder
// per lookup.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <mutex>

namespace kva {

enum class Language { Traditional = 0, Simplified = 1, English = 2 };

// The language of a locale name such as "zh_TW" or "en_US.UTF-8".
Language languageForLocale(const QString& localeName);
// KVA_LANG when it holds zht, zhs or en; else the system locale's language.
Language currentLanguage();

class WordTable {
public:
    // resource: the TSV file (for example ":/gatemind/words.tsv");
    // langKeyOffset: added to the word number to form the key of table Lang;
    // place: the name used in error-log lines.
    WordTable(QString resource, int langKeyOffset, QString place);

    // Word n in the current language, or its replacement from Lang. A number
    // that has no text anywhere gives "" and one error-log line.
    QString word(int n) const;
    // The built-in text of word n in one language ("" when it has none; an
    // empty cell falls back to English, then to Traditional Chinese).
    QString builtIn(int n, Language lang) const;
    // Every text word n may carry: the built-in text in each language (in the
    // order Traditional, Simplified, English, duplicates dropped), followed by
    // its Lang replacement while one is in force. For comparing texts stored
    // under another language with a word.
    QStringList allTexts(int n) const;
    // True when text equals one of allTexts(n).
    bool matches(const QString& text, int n) const;

    bool contains(int n) const;
    QList<int> numbers() const;
    int langKeyOffset() const { return offset_; }
    // The Lang replacement of word n: true and *text when the marker is present
    // and a row exists (a failing query counts as no row and is logged).
    bool langOverride(int n, QString* text) const;

private:
    void load() const;
    // word(n) without the scope's memory.
    QString fresh(int n) const;

    QString resource_;
    int offset_;
    QString place_;
    mutable std::once_flag loaded_;
    mutable QHash<int, std::array<QString, 3>> words_;
};

// True while an entry named Language.ini lies in the site folder.
bool languageMarkerPresent();

// While one lives on a thread, that thread's words come from one look at the
// site folder and the language, and each word from one read of table Lang:
// a download asks for the same few words for every record it stores. A
// marker, language or Lang row changed meanwhile shows from the next scope
// on. Scopes nest; the outermost one decides.
class WordScope {
public:
    WordScope();
    ~WordScope();
    WordScope(const WordScope&) = delete;
    WordScope& operator=(const WordScope&) = delete;
};

// Reads one TSV line into its number and three texts; false for a line that
// does not hold a number and three fields. Exposed for tests.
bool parseWordLine(const QString& line, int* number, std::array<QString, 3>* texts);
// Undoes the escaping of one field ("\t", "\n", "\r", "\\").
QString unescapeWordField(const QString& field);

} // namespace kva
