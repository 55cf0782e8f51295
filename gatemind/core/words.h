#pragma once
// Gatemind's word table: every caption and message is a numbered word.
#include <QString>

class QWidget;

namespace gm::Module1 {

// The text of word n in the user's language (or from table Lang when
// Language.ini exists in the site folder). An unknown number gives "".
QString GetWord(int n);

} // namespace gm::Module1
