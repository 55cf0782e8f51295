/*
 * Keeps the last record number per door and, when the caller already counts the sequence as
 * broken, logs the record and sends the controller a "BC" frame with the number expected. One
 * mutex guards the table that all three functions share.
 */
#include "gatemind/collection/sequence.h"

#include "gatemind/link/connect.h"
#include "gatemind/link/link.h"
#include "gatemind/link/linktrace.h"
#include "platform/clock.h"
#include "platform/sitefolder.h"

#include <QHash>
#include <QMutex>

namespace gm::Module1 {

namespace {

struct SeqState {
    bool started = false;
    int last = 0;
};

// One sequence per door: the records of two controllers never mix.
QMutex g_mutex;
QHash<QString, SeqState> g_seq;

} // namespace

void CheckSequence(JobContext& ctx, const QString& doorNo, const QString& address, const QString& record, int seq,
                   bool& seqInOrder, int socketIndex) {
    int expected = 0;
    {
        QMutexLocker l(&g_mutex);
        SeqState& s = g_seq[doorNo];
        if (!s.started) {
            s.started = true;
            s.last = seq;
        }
        if (seq == s.last + 1 && seq != 0) {
            s.last = seq;
            seqInOrder = true;
            return;
        }
        // A gap seen while the caller is still in order leaves last untouched: after 10, a 15
        // changes nothing.
        if (seqInOrder) return;
        expected = s.last + 1;
        // With last 10 and seq 15, the frame asks for 11 and last becomes 14, so a repeated 15
        // passes as the next number.
        s.last = seq - 1;
    }
    const QString month = kva::appClock().now().toString("yyyyMM");
    linktrace::appendLine(kva::sitePath(month + "/ErrLog.txt"), record.toUtf8());
    const QByteArray frame = "\x07" "BC" + address.toLatin1() + "R" +
                             QByteArray::number(expected).rightJustified(5, '0').right(5) + "GGG\r\n";
    Connect(ctx).SendCommand(frame, address, 500, socketIndex);
    seqInOrder = false;
}

int LastSequence(const QString& doorNo) {
    QMutexLocker l(&g_mutex);
    return g_seq.value(doorNo).last;
}

void ResetSequences() {
    QMutexLocker l(&g_mutex);
    g_seq.clear();
}

} // namespace gm::Module1
