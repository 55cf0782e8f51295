#include "probes/lib/module1.h"

namespace probes::Module1 {

QString ZeroPad(const QString& value, int width) {
    if (value.isNull()) return QString("");
    if (width <= 0) return value;
    if (value.size() < width) return QString(width - value.size(), QChar('0')) + value;
    return value.right(width);
}

} // namespace probes::Module1
