/*
 * Carries out the rename of a leave kind and turns the employee finder's input into a query. The
 * rename makes its checks and collects the affected entry names first, then updates Akind and
 * Keyin and commits; a return before that leaves both tables as they were. For the finder,
 * finderSearchText picks the text a key press searches for and finderSearch opens the employee
 * list on it, with containsPattern making the text literal.
 */
#include "tallyclock/leave/leavework.h"

#include "platform/db.h"
#include "tallyclock/shell/names.h"
#include "tallyclock/shell/words.h"

#include <QSqlQuery>

namespace tc {

KindOutcome renameKind(const QString& code, const QString& typed, const QString& remark) {
    // A new name is stored as the screens show it (names.h).
    QString newName = shownName(typed);
    if (newName.isEmpty()) return {KindOutcome::Empty, GetWord(3432)};
    QSqlDatabase db = kva::db::connection();
    // Opened before the first read, so that the names checked and the rows written belong to one
    // transaction.
    kva::db::Transaction tx(db, kva::db::Transaction::Write);
    if (!tx.ok()) return {KindOutcome::Failed, tx.error()};
    QString error;
    QSqlQuery q(db);
    if (!kva::db::exec(q, QStringLiteral("SELECT KindName FROM Akind WHERE KindNbr = ?"), {code}, &error))
        return {KindOutcome::Failed, error};
    if (!q.next()) return {KindOutcome::Missing, GetWord(912)};
    // The entries carry the stored name, whatever the boxes showed meanwhile.
    const QVariant oldName = q.value(0);
    // Ends the read before q is used again; oldName holds its own copy.
    q.finish();
    // A name left as it shows keeps its stored form, blanks and all: a kind
    // shown alike to another stays its own.
    const bool kept = !oldName.isNull() && shownName(oldName.toString()) == newName;
    // An unchanged name skips the check for duplicates and the update of the entries; the remark
    // is still stored.
    if (kept) newName = oldName.toString();
    // Read while the old name is still in Akind, so that resolve can lead the entries to it.
    StoredNames kinds;
    if (!kinds.read(db, "Akind", "KindName", &error)) return {KindOutcome::Failed, error};
    if (!kept) {
        if (!kva::db::exec(q, QStringLiteral("SELECT KindName FROM Akind WHERE KindNbr <> ?"), {code}, &error))
            return {KindOutcome::Failed, error};
        while (q.next())
            if (!q.value(0).isNull() && sameName(q.value(0).toString(), newName))
                return {KindOutcome::Taken, GetWord(913) + QStringLiteral("\r\n") + GetWord(914)};
        q.finish();
    }
    // Its entries go with it: those naming this kind (names.h), none of a
    // kind shown alike.
    QStringList entries;
    if (!oldName.isNull() && !sameStored(newName, oldName.toString())) {
        StoredNames named;
        if (!named.read(db, "Keyin", "LeaveName", &error)) return {KindOutcome::Failed, error};
        // An entry's spelling may differ from the stored name, so what resolve finds decides; the
        // spellings themselves are collected for the UPDATE.
        for (const QString& n : named.all())
            if (sameStored(kinds.resolve(n), oldName.toString())) entries << n;
    }
    if (!kva::db::exec(db, QStringLiteral("UPDATE Akind SET KindName = ?, KindMone = ? WHERE KindNbr = ?"),
                       {newName, remark, code}, &error))
        return {KindOutcome::Failed, error};
    // An empty list is skipped, as it would leave IN without values. The new name is bound first:
    // two entry names make three values.
    if (!entries.isEmpty() &&
        !kva::db::exec(db,
                       QStringLiteral("UPDATE Keyin SET LeaveName = ? WHERE LeaveName IN (") +
                           kva::db::placeholders(entries.size()) + QStringLiteral(")"),
                       QVariantList{newName} + kva::db::asValues(entries), &error))
        return {KindOutcome::Failed, error};
    if (!tx.commit()) return {KindOutcome::Failed, tx.error()};
    return {};
}

// Typing 3 after 12 searches for 12. An empty text is still a search, and finderSearch then lists
// everyone; nullopt means no search.
std::optional<QString> finderSearchText(int key, const QString& textBefore) {
    const bool searches = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
                          (key >= Qt::Key_0 && key <= Qt::Key_9);
    if (!searches) return std::nullopt;
    return textBefore;
}

QString containsPattern(const QString& text) {
    QString p = QStringLiteral("%");
    // The text 50% becomes %50\%%, where only the outer signs are wildcards.
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) p += QLatin1Char('\\');
        p += c;
    }
    return p + QLatin1Char('%');
}

bool finderSearch(kva::Recordset& rs, FinderColumn column, const QString& text) {
    const QString select = QStringLiteral("SELECT ID, EmpID, Name FROM Employee");
    if (text.trimmed().isEmpty()) return rs.Open(select + QStringLiteral(" ORDER BY ID"));
    // A column name cannot be bound as a value, so it comes from these fixed names; the text
    // itself is bound.
    const char* col = column == FinderColumn::Card ? "ID" : column == FinderColumn::Staff ? "EmpID" : "Name";
    return rs.Open(select + QStringLiteral(" WHERE %1 LIKE ? ESCAPE '\\' ORDER BY ID").arg(QLatin1String(col)),
                   {containsPattern(text)});
}

} // namespace tc
