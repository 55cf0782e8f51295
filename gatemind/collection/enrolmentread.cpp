#include "gatemind/collection/enrolmentread.h"

#include "gatemind/core/errorhook.h"
#include "gatemind/records/recordfiles.h"

#include <QHash>
#include <QMutex>
#include <algorithm>
#include <cctype>

namespace gm::Module1 {

namespace {

// The cards presented for enrolment that the download of a door an
// enrolment run holds met, by door, for that run; at most kMaxMet a door.
constexpr int kMaxMet = 64;
QMutex g_metMutex;
QHash<QString, QStringList> g_met;

} // namespace

QString EnrolCardOf(const QByteArray& reply, int cardLen, QString& kind) {
    if (reply.size() >= 3) kind = QString::fromLatin1(reply.mid(3, 1));
    const QString r = QString::fromLatin1(reply);
    if (cardLen == 6) {
        if (kind == "D" || kind == "k") return r.mid(4, 6);
        if (kind == "I") return r.mid(5, 6);
        if (kind == "K") return r.mid(6, 6);
        return QString();
    }
    if (cardLen == 8 || cardLen == 10) {
        if (kind == "D" || kind == "E") return r.mid(13, cardLen);
        if (kind == "k") return r.mid(4, cardLen);
    }
    return QString();
}

QString EnrolmentReadCard(const QByteArray& answer, int cardLen) {
    QByteArray text = answer.startsWith('\x02') ? answer.mid(1) : answer;
    while (text.endsWith('\r') || text.endsWith('\n')) text.chop(1);
    if (text.size() < 4 || !text.endsWith('G') || text[2] != 'D' || !std::isdigit(uchar(text[0])) ||
        !std::isdigit(uchar(text[1])))
        return QString();
    QString kind;
    const QString card = EnrolCardOf('\x02' + text, cardLen, kind);
    if (card.size() != cardLen || !std::all_of(card.begin(), card.end(), [](QChar c) { return c.isDigit(); }))
        return QString();
    // Nothing past the card but fill: the card's place in the text (after
    // STX, the address and the kind) and its length give the longest.
    const int place = cardLen == 6 ? 3 : 12;
    const int longest = qMax(20, place + cardLen);
    if (text.size() - 1 > longest) return QString();
    return card;
}

void MetEnrolmentRead(const QString& doorNo, const QString& card, const QByteArray& read) {
    {
        QMutexLocker l(&g_metMutex);
        const auto it = g_met.find(doorNo);
        if (it != g_met.end() && it->size() < kMaxMet) {
            *it << card;
            return;
        }
    }
    ReportError(QString(),
                QString("door %1: card %2 was presented for enrolment and came in a record download while no "
                        "enrolment ran at the door; it is not enrolled: present it again in \"Add person by card\": %3")
                    .arg(doorNo, card, QString::fromLatin1(CapLine(read.mid(read.startsWith('\x02') ? 1 : 0)))),
                "Module1.ReceiveOld");
}

void ExpectEnrolmentReads(const QString& doorNo) {
    QMutexLocker l(&g_metMutex);
    g_met.insert(doorNo, {});
}

QStringList TakeEnrolmentReads(const QString& doorNo) {
    QMutexLocker l(&g_metMutex);
    return g_met.take(doorNo);
}

} // namespace gm::Module1
