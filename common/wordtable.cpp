#include "common/wordtable.h"

#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/sitefolder.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSqlRecord>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

namespace kva {
namespace {

// A failing Lang query fails the same way for every caption of a form; one
// log line until a query succeeds again is enough to tell the operator.
QMutex g_failMutex;
QString g_lastFailure;

void noteLangFailure(const QString& place, const QString& text) {
    {
        QMutexLocker l(&g_failMutex);
        if (g_lastFailure == text) return;
        g_lastFailure = text;
    }
    logError(place, text);
}

void noteLangSuccess() {
    QMutexLocker l(&g_failMutex);
    g_lastFailure.clear();
}

Language systemLanguage() {
    static const Language lang = [] {
        // LC_ALL and LC_MESSAGES come before LANG, as they do for any program
        // that chooses its message language.
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const QString v = qEnvironmentVariable(var);
            if (!v.isEmpty()) return languageForLocale(v);
        }
        return languageForLocale(QLocale::system().name());
    }();
    return lang;
}

} // namespace

Language languageForLocale(const QString& localeName) {
    QString n = localeName;
    const int cut = n.indexOf(QRegularExpression("[.@]"));
    if (cut >= 0) n.truncate(cut);
    n.replace('-', '_');
    if (n.compare("zh_TW", Qt::CaseInsensitive) == 0 || n.compare("zh_HK", Qt::CaseInsensitive) == 0)
        return Language::Traditional;
    if (n.compare("zh_CN", Qt::CaseInsensitive) == 0 || n.compare("zh_SG", Qt::CaseInsensitive) == 0)
        return Language::Simplified;
    return Language::English;
}

namespace {

// The words of a thread's open WordScope.
struct ScopedWords {
    int depth = 0;
    bool marker = false;
    Language language = Language::English;
    QHash<const void*, QHash<int, QString>> texts;  // per word table
};
thread_local ScopedWords t_scoped;

} // namespace

Language currentLanguage() {
    if (t_scoped.depth > 0) return t_scoped.language;
    const QString forced = qEnvironmentVariable("KVA_LANG").trimmed().toLower();
    if (forced == "zht") return Language::Traditional;
    if (forced == "zhs") return Language::Simplified;
    if (forced == "en") return Language::English;
    return systemLanguage();
}

namespace {

// The marker's presence, as of the site folder's change time: adding,
// removing or renaming an entry changes the folder's time, so one stat of
// the folder per lookup replaces a listing of it. The file system stamps
// changes with a coarse clock (a tick of a few milliseconds): a change time
// less than kSettleNs (a few ticks) before the listing may be shared by a
// change still to come in the same tick, so it is not trusted and the folder
// is listed again.
constexpr qint64 kSettleNs = 20 * 1000 * 1000;

struct MarkerCache {
    QMutex mutex;
    QString folder;
    qint64 changedNs = -1;
    bool present = false;
};

MarkerCache& markerCache() {
    static MarkerCache c;
    return c;
}

qint64 changeTimeNs(const QString& folder) {
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// An entry named Language.ini in any letter case, read straight from the
// folder (a site folder may hold thousands of pictures).
bool markerListed(const QString& folder) {
    static const char kName[] = "language.ini";
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (!d) return false;
    QString found;
    while (const struct dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, kName) == 0) {
            found = QFile::decodeName(e->d_name);
            break;
        }
    }
    ::closedir(d);
    return !found.isEmpty() && QFileInfo::exists(folder + "/" + found);
}

qint64 wallNs() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

bool languageMarkerPresent() {
    if (t_scoped.depth > 0) return t_scoped.marker;
    const QString folder = siteFolder();
    const qint64 changed = changeTimeNs(folder);
    MarkerCache& c = markerCache();
    QMutexLocker l(&c.mutex);
    if (changed >= 0 && changed == c.changedNs && folder == c.folder) return c.present;
    const bool present = markerListed(folder);
    const bool settled = changed >= 0 && wallNs() - changed > kSettleNs;
    c.folder = folder;
    c.changedNs = settled ? changed : -1;
    c.present = present;
    return present;
}

QString unescapeWordField(const QString& field) {
    if (!field.contains('\\')) return field;
    QString out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        if (c != '\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const QChar e = field[++i];
        if (e == 't') out += '\t';
        else if (e == 'n') out += '\n';
        else if (e == 'r') out += '\r';
        else if (e == '\\') out += '\\';
        else {
            // Unknown escape: keep both characters rather than lose one.
            out += '\\';
            out += e;
        }
    }
    return out;
}

bool parseWordLine(const QString& line, int* number, std::array<QString, 3>* texts) {
    const QStringList f = line.split('\t');
    if (f.size() != 4) return false;
    bool ok = false;
    const int n = f[0].toInt(&ok);
    if (!ok) return false;
    *number = n;
    for (int i = 0; i < 3; ++i) (*texts)[i] = unescapeWordField(f[i + 1]);
    return true;
}

WordTable::WordTable(QString resource, int langKeyOffset, QString place)
    : resource_(std::move(resource)), offset_(langKeyOffset), place_(std::move(place)) {}

void WordTable::load() const {
    std::call_once(loaded_, [this] {
        QFile f(resource_);
        if (!f.open(QIODevice::ReadOnly)) {
            logError(place_ + " / load words", "the word table " + resource_ + " cannot be read");
            return;
        }
        const QString all = QString::fromUtf8(f.readAll());
        int lineNo = 0;
        for (QStringView raw : QStringView(all).split('\n')) {
            ++lineNo;
            QString line = raw.toString();
            if (line.endsWith('\r')) line.chop(1);
            if (line.isEmpty() || line.startsWith('#')) continue;
            int n = 0;
            std::array<QString, 3> t;
            if (!parseWordLine(line, &n, &t)) {
                logError(place_ + " / load words", QString("line %1 of %2 is not a word line").arg(lineNo).arg(resource_));
                continue;
            }
            words_.insert(n, t);
        }
    });
}

bool WordTable::contains(int n) const {
    load();
    return words_.contains(n);
}

QList<int> WordTable::numbers() const {
    load();
    QList<int> out = words_.keys();
    std::sort(out.begin(), out.end());
    return out;
}

QString WordTable::builtIn(int n, Language lang) const {
    load();
    const auto it = words_.constFind(n);
    if (it == words_.constEnd()) return QString();
    const std::array<QString, 3>& t = it.value();
    const QString& mine = t[static_cast<int>(lang)];
    if (!mine.isEmpty()) return mine;
    if (!t[2].isEmpty()) return t[2];
    return t[0];
}

bool WordTable::langOverride(int n, QString* text) const {
    if (!languageMarkerPresent()) return false;
    const QString key = QString::number(qint64(n) + offset_);
    QSqlRecord row;
    bool found = false;
    QString error;
    if (!db::selectFirstCached(db::connection(), "SELECT LagWord FROM Lang WHERE LagNo = ?", {key}, &row, &found,
                               &error)) {
        noteLangFailure(place_ + " / GetWord", "table Lang cannot be read (" + error + "); built-in words are shown");
        return false;
    }
    noteLangSuccess();
    if (!found) return false;
    const QVariant v = row.value(0);
    if (v.isNull()) {
        logError(place_ + " / GetWord", "the Lang row " + key + " has no text; the built-in word is shown");
        return false;
    }
    *text = v.toString().trimmed();
    return true;
}

WordScope::WordScope() {
    if (t_scoped.depth == 0) {
        t_scoped.marker = languageMarkerPresent();
        t_scoped.language = currentLanguage();
    }
    ++t_scoped.depth;
}

WordScope::~WordScope() {
    if (--t_scoped.depth == 0) t_scoped.texts.clear();
}

QString WordTable::word(int n) const {
    if (t_scoped.depth == 0) return fresh(n);
    QHash<int, QString>& mine = t_scoped.texts[this];
    const auto it = mine.constFind(n);
    if (it != mine.constEnd()) return *it;
    return *mine.insert(n, fresh(n));
}

QString WordTable::fresh(int n) const {
    QString replaced;
    if (langOverride(n, &replaced)) return replaced;
    if (!contains(n)) {
        logError(place_ + " / GetWord", QString("word %1 has no text").arg(n));
        return QString();
    }
    return builtIn(n, currentLanguage());
}

QStringList WordTable::allTexts(int n) const {
    QStringList out;
    for (Language l : {Language::Traditional, Language::Simplified, Language::English}) {
        const QString t = builtIn(n, l);
        if (!t.isEmpty() && !out.contains(t)) out << t;
    }
    QString replaced;
    if (langOverride(n, &replaced) && !replaced.isEmpty() && !out.contains(replaced)) out << replaced;
    return out;
}

bool WordTable::matches(const QString& text, int n) const {
    return allTexts(n).contains(text);
}

} // namespace kva
