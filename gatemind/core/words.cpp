#include "gatemind/core/words.h"

namespace gm::Module1 {

// Placeholder until the word table lands.
QString GetWord(int) { return QString(); }

} // namespace gm::Module1
