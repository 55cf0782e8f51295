#pragma once
// Tallyclock's word table and the two lookups built on it: the column
// headings of exports and the names of leave kinds.
#include "common/wordtable.h"

#include <QString>

namespace tc {

// The attendance program's table. It shares table Lang with the console, so
// its Lang keys are the word number plus 2000 (word 605 is "2605").
const kva::WordTable& words();
inline constexpr int kLangKeyOffset = 2000;

// The text of word n in the user's language, or its Lang replacement while
// Language.ini lies in the site folder. An unknown number gives "" (and one
// error-log line).
QString GetWord(int n);

// The heading of a result column, from its name in any letter case ("" for a
// name it does not know). The fourteen leave columns take the current name of
// their leave kind.
QString FieldCaption(const QString& name);

// The name of leave kind code ("1" to "9", "A" to "E") from table Akind, or ""
// when no kind has that code (or its name is empty, or Akind cannot be read,
// which is logged).
QString GetKindName(const QString& code);

} // namespace tc
