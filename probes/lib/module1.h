#pragma once
// The terminals' own copy of the shared padding routine.
#include <QString>

namespace probes::Module1 {

// Pads text on the left with "0" up to width, or keeps its rightmost width
// characters when it is as long or longer; a width of 0 or less leaves it as
// it is. A null value (null QString) gives the empty text.
QString ZeroPad(const QString& value, int width);

} // namespace probes::Module1
