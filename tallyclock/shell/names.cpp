/*
 * Compares names at two strengths and builds everything else on that. The strict key folds A-Z
 * only and keeps blanks; the loose key trims and folds the case of every letter. StoredNames
 * indexes a column's values under both, and a lookup tries the strict key before the loose one.
 * CalendarNames adds the default calendar, known by several names, on top of such an index. The
 * free functions at the end read the database afresh on each call.
 */
#include "tallyclock/shell/names.h"

#include "platform/db.h"
#include "platform/errorlog.h"
#include "platform/msgbox.h"
#include "tallyclock/shell/seeding.h"
#include "tallyclock/shell/words.h"

#include <QSqlQuery>

#include <algorithm>

namespace tc {

namespace {

// The key of a stored name: A-Z folded as the database folds them.
QString storedKey(const QString& s) {
    // Without a capital A-Z the text is its own key, so no copy is changed. "Ä" is left alone:
    // "ÄB" gives "Äb", whereas nameKey folds both letters.
    const bool lower = std::none_of(s.cbegin(), s.cend(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
    if (lower) return s;
    QString k = s;
    for (QChar& c : k)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    return k;
}

} // namespace

QString shownName(const QString& stored) { return stored.trimmed(); }

QString nameKey(const QString& stored) { return shownName(stored).toCaseFolded(); }

bool sameName(const QString& a, const QString& b) { return nameKey(a) == nameKey(b); }

bool sameStored(const QString& a, const QString& b) { return a.size() == b.size() && storedKey(a) == storedKey(b); }

StoredNames::StoredNames(const QStringList& stored) {
    for (const QString& s : stored) add(s);
}

bool StoredNames::add(const QString& s) {
    // Null is refused, so a null from resolve() can only mean none or several. Of "Night" and
    // "NIGHT" the first added stays; "Night " is a name of its own, filed with "Night" under the
    // loose key "night".
    if (s.isNull() || byStored_.contains(storedKey(s))) return false;
    names_ << s;
    byStored_.insert(storedKey(s), s);
    byKey_[nameKey(s)] << s;
    return true;
}

bool StoredNames::read(const QSqlDatabase& db, const char* table, const char* column, QString* error) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!kva::db::exec(q,
                       QStringLiteral("SELECT DISTINCT %1 FROM %2")
                           .arg(kva::db::quoteIdent(QLatin1String(column)), kva::db::quoteIdent(QLatin1String(table))),
                       {}, error))
        return false;
    // Collected aside and assigned only at the end, so a failed read leaves the names held before.
    QStringList stored;
    while (q.next())
        if (!q.value(0).isNull()) stored << q.value(0).toString();
    // next() gives false at the end of the rows and on an error alike; without this test a list
    // cut short would pass as complete.
    if (q.lastError().isValid()) {
        if (error) *error = q.lastError().text();
        return false;
    }
    *this = StoredNames(stored);
    return true;
}

QString StoredNames::resolve(const QString& name, bool* several) const {
    if (several) *several = false;
    // The strict match comes first so that a name with twins still finds itself. With "Night" and
    // "Night " stored, "NIGHT" gives "Night", while " Night" matches two loosely and gives null
    // with *several set.
    if (const auto it = byStored_.constFind(storedKey(name)); it != byStored_.constEnd()) return *it;
    const auto it = byKey_.constFind(nameKey(name));
    if (it == byKey_.constEnd()) return QString();
    if (it->size() == 1) return it->first();
    if (several) *several = true;
    return QString();
}

QStringList StoredNames::alike(const QString& name) const { return byKey_.value(nameKey(name)); }

bool StoredNames::hasTwin(const QString& stored) const { return byKey_.value(nameKey(stored)).size() > 1; }

QList<QStringList> StoredNames::twins() const {
    QList<QStringList> out;
    QStringList seen;
    for (const QString& n : names_) {
        const QString k = nameKey(n);
        if (seen.contains(k)) continue;
        seen << k;
        const QStringList& group = byKey_[k];
        if (group.size() > 1) out << group;
    }
    return out;
}

QString StoredNames::label(const QString& stored) const {
    return hasTwin(stored) ? visibleBlanks(stored) : shownName(stored);
}

QString visibleBlanks(const QString& stored) {
    const QString inner = shownName(stored);
    if (inner.isEmpty() && stored.isEmpty()) return stored;
    // The trimmed text starts with a non-blank, so its first occurrence lies right after the
    // leading blanks. A name of blanks alone counts wholly as lead: two spaces read "[ ][ ]".
    const qsizetype lead = inner.isEmpty() ? stored.size() : stored.indexOf(inner);
    auto mark = [](QChar c) {
        if (c == u' ') return QStringLiteral("[ ]");
        return QStringLiteral("[U+%1]").arg(
            QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    };
    QString out;
    for (qsizetype i = 0; i < lead; ++i) out += mark(stored[i]);
    out += inner;
    for (qsizetype i = lead + inner.size(); i < stored.size() && !inner.isEmpty(); ++i) out += mark(stored[i]);
    return out;
}

bool CalendarNames::read(const QSqlDatabase& db, QString* error) {
    if (!stored_.read(db, "ClassType", "ID", error)) return false;
    QString err;
    const QString def = defaultCalendarName(db, &err);
    if (def.isEmpty()) {
        if (error) *error = err;
        return false;
    }
    // The default calendar as stored, when it is.
    const QString stored = stored_.resolve(def);
    // The stored spelling is preferred, so that what of() returns matches the table's text.
    // resolve() gives null for none and for several alike; the current language's name then stands
    // in.
    default_ = stored.isNull() ? def : stored;
    defaultNames_ = words().allTexts(168);
    if (!defaultNames_.contains(def)) defaultNames_ << def;
    return true;
}

// The order of the tests decides: blank, a default name, a stored name, and only then the names
// shown alike.
QString CalendarNames::of(const QString& classId, bool* several) const {
    if (several) *several = false;
    if (shownName(classId).isEmpty()) return default_;
    for (const QString& n : defaultNames_)
        if (sameStored(n, classId)) return default_;
    QStringList candidates = stored_.alike(classId);
    for (const QString& c : candidates)
        if (sameStored(c, classId)) return c;
    const bool defaultAlike =
        std::any_of(defaultNames_.cbegin(), defaultNames_.cend(), [&](const QString& n) { return sameName(n, classId); });
    // The default joins as one more candidate unless it is there already, so it is not counted
    // twice. Suppose it is stored as "Normal" and "Standard" is its name in another language: with
    // "Standard " stored too, " Standard" finds that one, gains "Normal", and the two make it
    // ambiguous.
    if (defaultAlike &&
        std::none_of(candidates.cbegin(), candidates.cend(), [&](const QString& c) { return isDefault(c); }))
        candidates << default_;
    if (candidates.size() == 1) return candidates.first();
    if (candidates.isEmpty()) return classId;
    if (several) *several = true;
    return QString();
}

bool calendarId(const QSqlDatabase& db, const QString& name, QString* id, QString* error) {
    CalendarNames names;
    if (!names.read(db, error)) return false;
    bool several = false;
    *id = names.of(name, &several);
    // By now *id has been overwritten with null, while a failed read leaves it untouched; callers
    // must go by the result.
    if (several) {
        if (error)
            *error = QStringLiteral("calendar \"%1\" is shown alike by %2")
                         .arg(name, names.stored().alike(name).join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

bool calendarIds(const QSqlDatabase& db, QStringList* ids, QString* error) {
    StoredNames names;
    if (!names.read(db, "ClassType", "ID", error)) return false;
    *ids = names.all();
    return true;
}

void nameTwinsAtStart(const QSqlDatabase& db, const QString& place, bool box) {
    StoredNames calendars, kinds;
    QString error;
    // A failed read is only logged, without a box, and neither list is then reported.
    if (!calendars.read(db, "ClassType", "ID", &error) || !kinds.read(db, "Akind", "KindName", &error)) {
        kva::logError(place, error);
        return;
    }
    QStringList lines;
    auto list = [](const StoredNames& names) {
        QStringList groups;
        for (const QStringList& group : names.twins()) {
            QStringList shown;
            // Every name here has a twin, so label() marks its blanks: "Night" and "Night " are
            // listed as "Night / Night[ ]".
            for (const QString& n : group) shown << names.label(n);
            groups << shown.join(QStringLiteral(" / "));
        }
        return groups.join(QStringLiteral("; "));
    };
    if (!calendars.twins().isEmpty()) lines << GetWord(3511).arg(list(calendars));
    if (!kinds.twins().isEmpty()) lines << GetWord(3512).arg(list(kinds));
    if (lines.isEmpty()) return;
    kva::logErrors(place, QStringList{GetWord(3510)} + lines);
    if (box)
        kva::MsgBox(GetWord(3510) + QStringLiteral("\r\n") + lines.join(QStringLiteral("\r\n")), kva::vbExclamation,
                    GetWord(402));
}

} // namespace tc
