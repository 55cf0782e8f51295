#include "gatemind/collection/answercredit.h"

namespace gm::older {

namespace {
bool digit(QChar c) { return c >= u'0' && c <= u'9'; }
} // namespace

QString recordAddress(const QByteArray& record) {
    if (record.size() < 2 || !digit(QLatin1Char(record[0])) || !digit(QLatin1Char(record[1]))) return QString();
    return QString::fromLatin1(record.left(2));
}

QString answerAddress(const Answer& a) {
    switch (a.kind) {
    case Answer::Record: return recordAddress(a.bytes);
    case Answer::NoMore:
    case Answer::Garbled: return wireAddress(a.address);
    case Answer::Unread:
    case Answer::Aside: return QString();
    }
    return QString();
}

Credit credit(const Answer& a, const QList<LineDoor>& doors, const QString& asker) {
    Credit c;
    c.doorNo = asker;
    c.address = answerAddress(a);
    if (c.address.isEmpty()) return c;
    QStringList others;
    bool askersOwn = false;
    for (const LineDoor& d : doors) {
        if (wireAddress(d.address) != c.address) continue;
        if (d.doorNo == asker) askersOwn = true;
        else others << d.doorNo;
    }
    // The door asked keeps what carries its address, even where another
    // door on the line has it too: that was so before answers were told by
    // their address.
    if (askersOwn) return c;
    if (others.size() == 1) {
        c.to = Credit::Door;
        c.doorNo = others.first();
        return c;
    }
    c.to = Credit::Apart;
    c.doorNo.clear();
    return c;
}

} // namespace gm::older
