#pragma once
// Connect: the one command transport. Every frame the console sends to a
// controller goes through SendCommand, on the link thread, inside a job.
//
// It does not interpret the reply; callers read it by substring, most of
// them through Module1::ReplyVerdict. Frames and replies are bytes.
#include "gatemind/link/linktrace.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

namespace gm {

class LinkSession;
struct JobContext;

class Connect {
public:
    explicit Connect(LinkSession& link) : link_(&link) {}
    explicit Connect(JobContext& ctx);

    // Writes the frame to the serial line (CommMode other than 3) or to the
    // controller's socket (CommMode 3, socketIndex from GetSocketIndex),
    // traces it, waits the whole timeout and returns what that line or
    // socket delivered meanwhile. Input left over from before is drained and
    // traced first, so the reply is this frame's alone.
    //   address   the frame's controller address (not used: the frame holds it)
    //   waitEnd, receive   kept for the callers; every wait reads everything
    //                      that arrives and never ends early
    //   mask      byte ranges (a PIN) kept out of the trace; without it the
    //             person and door-PIN frames are masked by their layout
    // Over TCP, index 0 (a door without a socket) returns an empty reply at
    // once; a socket that is not connected is reopened and the frame goes
    // out as soon as it connects within the timeout.
    QByteArray SendCommand(const QByteArray& command, const QString& address, qint64 timeout,
                           int socketIndex = 0, bool waitEnd = false, bool receive = false,
                           const TraceMask& mask = {});

    // An exchange whose wait ends early: as soon as what arrived satisfies
    // `complete` (else after the whole timeout). For the pointer query that
    // decides a memory clear, so the clear follows the reply at once and no
    // swipe taken meanwhile is wiped unread; and for an older model's record
    // request, so the record is put away as soon as it is in.
    // With `claim`: input left over from before that claim(leftover) takes
    // for the start of the reply (an answer that came late) is returned
    // with the rest of it instead of being dropped, and the frame is not sent
    // (LinkSession::exchange).
    // And for a card's frame (a person upload, its group's rights, a
    // deletion), so that doors that answer go at the pace of their
    // acknowledgements (Module1::SendCardFrame). `mask`: as SendCommand's.
    QByteArray SendQuery(const QByteArray& command, const QString& address, qint64 timeout, int socketIndex,
                         const std::function<bool(const QByteArray&)>& complete,
                         const std::function<bool(const QByteArray&)>& claim = {}, const TraceMask& mask = {});

    // "AY" alone, 1000 ms, socket index 0.
    QByteArray AY(const QString& address);

    // Mode 1: BEL "WS" address "W0HHmm" (weekday 1..7, Sunday 1) "Q" CR LF;
    // any other mode: BEL "YS" address "YYMMDD" "Q" CR LF. 1000 ms, socket 0,
    // reply ignored. Returns the formatted time text.
    QString SetTime(const QDateTime& timeValue, int mode, const QString& address);

    // Kept for the callers; nothing reads them.
    int ConnectMode() const { return connectMode_; }
    void setConnectMode(int v) { connectMode_ = v; }
    int MultiModem() const { return multiModem_; }
    void setMultiModem(int v) { multiModem_ = v; }
    QString ZeroRecord() const { return zeroRecord_; }
    void setZeroRecord(const QString& v) { zeroRecord_ = v; }

private:
    LinkSession* link_;
    JobContext* job_ = nullptr;  // the job that sends, when known
    int connectMode_ = 0;
    int multiModem_ = 0;
    QString zeroRecord_;
};

} // namespace gm
