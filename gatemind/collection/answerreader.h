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

// How the records of one older controller on a line are read: its address
// as its records carry it, whether it is asked with "GO" (reader types 3
// and 11: its record's text ends at its CR; the others' at the "G" that
// ends it), whether it keeps the pointer-memory models' long records, and
// its reader type and card length, which give the layout its records'
// fields stand in (ReadsByLayout; 0: none known, nothing is read of them).
struct RecordShape {
    QString address;
    bool goRequest = false;
    bool longRecords = false;
    int readerType = 0;
    int cardDigits = 0;
};

// Whether `text` (a line's characters before its CR) ends as a record of a
// model asked with "GO" whose text has no "G": at the count of records its
// controller still holds, four digits one character past the record's "*"
// (a tail cut inside the count holds those digits alone). A hub's echo of
// its channel code ("A02") does not.
bool endsAtCount(const QByteArray& text);

// Whether `line` (from its STX, without its CR LF) is a controller's
// acknowledgement: STX, the two digits of its address, "T" and a few more
// characters. No record's kind is "T": it hands nothing out.
bool isAcknowledgement(const QByteArray& line);

// Cuts an older model's answers out of what its line delivers, and counts
// them against the requests that went out: the controller answers every
// request it gets, and hands a record out with the answer. A reply is
// mostly one answer; but an answer that left the controller after the
// receive time-out comes with the answer to the request sent again, in one
// read, in a later one or after the exchange has ended (then as input left
// over before the next send), and a record may be cut between two reads:
// its start waits here for the rest.
//
// Every answer is read by the controller its address names, whichever of
// the line's controllers was asked: an answer's record is whole at the end
// that controller's records end with, however long its firmware writes
// them, and is a record when its fields stand where the layout of that
// controller's card length and reader type puts them (ReadsByLayout). One
// that does not (a byte lost or gained inside it) is garbled and carries
// its address: its fields, read by position, would be others than the
// controller wrote. (A byte lost or gained that leaves every field reading
// is told by the lengths its door writes: older::LengthBook.)
class AnswerReader {
public:
    // longRecords: the controller keeps the pointer-memory models' records
    // (41 characters; a request or alarm of 6-digit cards holds a "G" of its
    // own at 29), whose answer to "DO" runs on past that "G". The lengths of
    // its records are not known: they are cut at their end mark.
    AnswerReader(bool goRequest, const QString& address, bool longRecords = false);
    // `own`: the controller asked, its records' lengths known where its
    // reader type and card length give them.
    explicit AnswerReader(const RecordShape& own);
    // The controllers of the line (the one asked among them): each answer
    // is read by the one its address names; one whose address none of them
    // has runs to its line's end. Without it every answer is read as the
    // one asked reads its own.
    void setLine(const QList<RecordShape>& doors);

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

    // An answer is in: a record and the line break behind it (the line
    // feeds that follow are not waited for), a garbled answer that ended,
    // or the answer that none is left. The controller sends nothing after
    // it but line feeds, and a wait to the end of the time-out would only
    // widen the window in which a dying process takes the record with it.
    bool whole(const QByteArray& reply) const;
    // The same, with the answers the reply holds as take() would read them
    // now (the reader itself unchanged).
    bool whole(const QByteArray& reply, QList<Answer>* answers) const;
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
    // acknowledgement, a piece of a record with no record before it: its
    // tail, or the rest of one that lost its first bytes and no longer
    // names its controller, or is not whole by it) settles nothing either,
    // and a wait that brought only that is a silent one. A record answer
    // cut short by the answer behind it is garbled and answers nothing.
    QList<Answer> take(const QByteArray& reply, int* beyond = nullptr,
                       const std::function<bool(const Answer&)>& mine = {});
    bool begun() const { return !begun_.isEmpty(); }
    // Why a piece of a record with no record before it is set aside.
    static const QString kTail;
    // A record begun and never ended, at the download's end.
    QByteArray unfinished();

private:
    struct Scan;
    // Where the answer from `from` on ends, -1 while it has not (the end
    // mark alone: lengths not known; see the .cpp).
    qsizetype recordEndAt(const QByteArray& buf, qsizetype from, const RecordShape& shape) const;
    // The shape the address at `at` names (see setLine); null: none.
    const RecordShape* shapeOf(const QByteArray& buf, qsizetype at) const;
    // A record without its STX (`text`, up to its line's end): whether it
    // still names its controller and is whole by it.
    bool wholeWithoutStx(const QByteArray& text) const;
    // Whether a record's fields stand where its controller's layout puts them.
    static bool readsAsItsDoorWrites(const QByteArray& text, const RecordShape& shape);
    // Whether `text` ends as a record of the line ends: at its "G", or at
    // its count where a controller asked with "GO" is on the line.
    bool endsAsARecord(const QByteArray& text) const;
    // One answer from the STX at `at` (see the .cpp): where reading goes
    // on, -1 while it has not ended.
    qsizetype answerAt(const QByteArray& buf, qsizetype at, Scan& scan) const;
    bool isOwn(const Answer& a) const;

    RecordShape own_;
    QList<RecordShape> line_;
    bool lineKnown_ = false;
    const QByteArray noMore_;
    QByteArray begun_;
    QByteArray markBegun_;  // the first bytes of an answer that none is left
    bool waited_ = false;
    bool expect_ = false;
    bool asked_ = false;  // a request of this download went out
    bool ended_ = false;  // the last take() read an answer to its line's end (whole)
    int requests_ = 0, answered_ = 0, owed_ = 0, silent_ = 0;
};

} // namespace older

} // namespace gm
