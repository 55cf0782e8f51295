#pragma once
// What the leave form and the employee finder decide, as plain functions over
// this thread's site connection: the kind rename, the finder's keys and its
// search. The windows only show what these return.
#include "common/recordset.h"

#include <QString>
#include <optional>

namespace tc {

// ---- leave kinds ----

struct KindOutcome {
    enum Kind { Done, Empty, Taken, Missing, Failed } kind = Done;
    QString message;  // for the operator ("" when done)
    bool ok() const { return kind == Done; }
};
// Stores kind `code` with its new name and remark and renames every leave
// entry that carried the kind's stored name, all in one transaction. An
// empty name (word 3432) or one another kind already bears (words 913, 914)
// is refused; a failure changes nothing.
KindOutcome renameKind(const QString& code, const QString& newName, const QString& remark);

// ---- the employee finder ----

enum class FinderColumn { Card, Staff, Name };

// What a key pressed in the search box does: the text to search (the box's
// text before the key adds its character) when the key is one that searches
// (space, Enter, a digit of the main keyboard or the keypad), nothing for
// any other key.
std::optional<QString> finderSearchText(int qtKey, const QString& textBefore);

// Opens rs on the employees (ID, EmpID, Name by card number) whose column
// holds `text` anywhere, matched literally: quotes, "%" and "_" are plain
// characters. A text of blanks only lists every employee.
bool finderSearch(kva::Recordset& rs, FinderColumn column, const QString& text);

// A LIKE pattern that finds text anywhere, with "\" as the escape.
QString containsPattern(const QString& text);

} // namespace tc
