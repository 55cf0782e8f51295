#include "gatemind/core/words.h"

#include "common/codepage.h"
#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/sitefolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <exception>

// The word table lives in a static library; pull its resource in explicitly.
static void initGatemindWords() { Q_INIT_RESOURCE(gmwords); }

namespace gm {

const kva::WordTable& words() {
    static const kva::WordTable table = [] {
        initGatemindWords();
        return kva::WordTable(QStringLiteral(":/gatemind/words.tsv"), 0, QStringLiteral("Gatemind"));
    }();
    return table;
}

int LoadWord() {
    const QString place = QStringLiteral("frmLogin.LoadWord");
    const QString path = kva::findSiteFile("Language.txt");
    if (!QFileInfo(path).isFile()) return 0;

    QSqlDatabase db = kva::db::connection();
    QString error;
    {
        QSqlQuery q(db);
        if (!kva::db::exec(q, "SELECT COUNT(*) FROM Lang", {}, &error) || !q.next()) {
            kva::logError(place, "table Lang cannot be read: " + error);
            return 0;
        }
        if (q.value(0).toLongLong() > 0) return 0;
    }

    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        kva::logError(place, "Language.txt cannot be opened: " + f.errorString());
        return 0;
    }
    const QString text = kva::decodeImported(f.readAll());
    f.close();

    QList<QPair<QString, QString>> rows;
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        // The line break after the last line leaves one empty piece; that is
        // no line of the file.
        if (line.isEmpty() && i == lines.size() - 1) continue;
        const int c1 = line.indexOf(',');
        if (c1 < 0) {
            kva::logError(place, QString("Language.txt line %1 has no comma; skipped").arg(i + 1));
            continue;
        }
        const int c2 = line.indexOf(',', c1 + 1);
        // Non-null even when empty, so an empty word is stored as "" and not NULL.
        QString key = line.left(c1);
        if (key.isNull()) key = QLatin1String("");
        QString word = c2 < 0 ? line.mid(c1 + 1) : line.mid(c1 + 1, c2 - c1 - 1);
        if (word.isNull()) word = QLatin1String("");
        if (key.size() > 50 || word.size() > 200) {
            kva::logError(place, QString("Language.txt line %1 is longer than Lang allows (key 50, word 200); skipped")
                                     .arg(i + 1));
            continue;
        }
        rows.append({key, word});
    }
    if (rows.isEmpty()) return 0;

    kva::db::Transaction tx(db);
    if (!tx.ok()) {
        kva::logError(place, "no transaction for filling Lang: " + tx.error());
        return 0;
    }
    QSqlQuery ins(db);
    if (!ins.prepare("INSERT INTO Lang (LagNo, LagWord) VALUES (?, ?)")) {
        kva::logError(place, "Lang cannot be filled: " + ins.lastError().text());
        return 0;
    }
    for (const auto& [key, word] : rows) {
        ins.bindValue(0, key);
        ins.bindValue(1, word);
        if (!ins.exec()) {
            kva::logError(place, "Lang cannot be filled (key " + key + "): " + ins.lastError().text());
            return 0;
        }
    }
    if (!tx.commit()) {
        kva::logError(place, "filling Lang could not be committed: " + tx.error());
        return 0;
    }
    return int(rows.size());
}

} // namespace gm

namespace gm::Module1 {

QString GetWord(int n) {
    return words().word(n);
}

QString MenuPath(std::initializer_list<int> captionWords) {
    QStringList parts;
    for (int n : captionWords) parts << GetWord(n).remove(QLatin1Char('&')).trimmed();
    return parts.join(QStringLiteral(" > "));
}

} // namespace gm::Module1

namespace gm {

QString wordOrOwn(int n, const OwnWord* own, int count) {
    if (words().contains(n)) return Module1::GetWord(n);
    QString replaced;
    if (words().langOverride(n, &replaced)) return replaced;
    for (int i = 0; i < count; ++i) {
        const OwnWord& t = own[i];
        if (t.n != n) continue;
        switch (kva::currentLanguage()) {
        case kva::Language::Traditional: return QString::fromUtf8(t.zht);
        case kva::Language::Simplified: return QString::fromUtf8(t.zhs);
        case kva::Language::English: return QString::fromUtf8(t.en);
        }
    }
    return Module1::GetWord(n);
}

} // namespace gm
