#pragma once
// Cuts an older controller's answers to record requests out of what its
// line delivers, and counts them against the requests that went out.
#include "gatemind/collection/answercredit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace gm {

namespace older {

// Cuts an older model's answers out of what its line delivers, and counts
// them against the requests that went out: the controller answers every
// request it gets, and hands a record out with the answer. A reply is
// mostly one answer; but an answer that left the controller after the
// receive time-out comes with the answer to the request sent again, in one
// read, in a later one or after the exchange has ended (then as input left
// over before the next send), and a record may be cut between two reads:
// its start waits here for the rest.
class AnswerReader {
public:
    // longRecords: the controller keeps the pointer-memory models' records
    // (41 characters; a request or alarm of 6-digit cards holds a "G" of its
    // own at 29), whose answer to "DO" runs on past that "G".
    AnswerReader(bool goRequest, const QString& address, bool longRecords = false);

    // A request went out: its answer is owed until one is read.
    void sent();
    // Answers owed from before this download (requests an earlier one sent
    // on the connection this one goes on with): counted as requests out.
    void owe(int answers);
    // Requests out, answers read (this controller's: a record, a garbled
    // answer, its answer that none is left), and the requests whose answers
    // have not been read.
    int requests() const { return requests_; }
    int answered() const { return answered_; }
    int owed() const { return owed_; }
    // Waits in a row that brought no answer at all (take() of a reply that
    // completes none, an empty one included); an answer starts it again.
    int silentInARow() const { return silent_; }
    // A wait for answers that starts afresh counts its silent waits from 0.
    void countSilenceAfresh() { silent_ = 0; }
    // The answers owed are not waited for any longer: what is begun of one
    // is returned.
    QByteArray giveUp();

    // The answer is in: the record's end and the CR behind it, or the
    // answer that none is left. The controller sends nothing after it but
    // line feeds, and a wait to the end of the time-out would only widen
    // the window in which a dying process takes the record with it.
    bool whole(const QByteArray& reply) const;
    // Input left over before a send that is an answer or the rest of one (a
    // record, or an answer that none is left, begun): the request is not
    // sent, and that answer is read to its end. With
    // nothing left over, the rest of a record begun is waited for once.
    // Before this download's first request nothing on the line is its own
    // unless answers are looked for there (expectAnswers): on a serial line
    // it is another door's (or one given up), and is drained.
    bool underWay(const QByteArray& leftover);
    // Answers from before this download's first request are looked for:
    // input that holds one is claimed (it is told whose at the caller).
    void expectAnswers(bool on) { expect_ = on; }
    // The answers a reply completes, in order. Each answer of this
    // controller (`mine`; without it, every one but another's answer that
    // it holds no more records) settles one owed; so does a reply that holds
    // none and begins none (an answer garbled past reading, returned as
    // Unread), line breaks alone excepted (the end of an answer read
    // before). *beyond: how many of this controller's came beyond the
    // answers owed. Another controller's answers are returned and settle
    // nothing. What is no answer at all (Aside: a controller's
    // acknowledgement, the tail of a record with none before it) settles
    // nothing either, and a wait that brought only that is a silent one.
    QList<Answer> take(const QByteArray& reply, int* beyond = nullptr,
                       const std::function<bool(const Answer&)>& mine = {});
    bool begun() const { return !begun_.isEmpty(); }
    // Why the tail of a record with no record before it is set aside.
    static const QString kTail;
    // A record's tail without its first bytes (STX, address and kind) whose
    // card, date and time came: `rebuild` makes it whole again when it can
    // tell whose it is (empty: it cannot); such a record is an answer, and
    // input left over that holds one is claimed as an answer under way.
    void setRebuild(std::function<QByteArray(const QByteArray& tail)> rebuild) { rebuild_ = std::move(rebuild); }
    // A record begun and never ended, at the download's end.
    QByteArray unfinished();

private:
    // Where the answer from `from` on ends, -1 while it has not (see the .cpp).
    qsizetype recordEndAt(const QByteArray& buf, qsizetype from) const;
    // One answer ending at a record end (see the .cpp).
    void cut(const QByteArray& frame, qsizetype end, QList<Answer>& out) const;

    const QByteArray endMark_, recordEnd_, noMore_;
    const bool endInRecord_;
    const bool longRecords_;
    QByteArray begun_;
    QByteArray markBegun_;  // the first bytes of an answer that none is left
    bool waited_ = false;
    bool expect_ = false;
    bool asked_ = false;  // a request of this download went out
    std::function<QByteArray(const QByteArray&)> rebuild_;
    int requests_ = 0, answered_ = 0, owed_ = 0, silent_ = 0;
};

} // namespace older

} // namespace gm
