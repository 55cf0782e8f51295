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

Language currentLanguage() {
    const QString forced = qEnvironmentVariable("KVA_LANG").trimmed().toLower();
    if (forced == "zht") return Language::Traditional;
    if (forced == "zhs") return Language::Simplified;
    if (forced == "en") return Language::English;
    return systemLanguage();
}

bool languageMarkerPresent() {
    return QFileInfo::exists(findSiteFile("Language.ini"));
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
    QSqlQuery q(db::connection());
    QString error;
    if (!db::exec(q, "SELECT LagWord FROM Lang WHERE LagNo = ?", {key}, &error)) {
        noteLangFailure(place_ + " / GetWord", "table Lang cannot be read (" + error + "); built-in words are shown");
        return false;
    }
    noteLangSuccess();
    if (!q.next()) return false;
    const QVariant v = q.value(0);
    if (v.isNull()) {
        logError(place_ + " / GetWord", "the Lang row " + key + " has no text; the built-in word is shown");
        return false;
    }
    *text = v.toString().trimmed();
    return true;
}

QString WordTable::word(int n) const {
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
