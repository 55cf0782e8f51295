#pragma once
// Enrolment of cards swiped at a reader: the employee screen starts a run
// for one door and every card the controller reports becomes an employee
// (named by the card number, the default PIN, valid from today to
// 2199-12-31) in rights group 1. A card that is already an employee is left
// as it is. The run ends when the controller acknowledges ("T"), after six
// polls without a reply, when the screen's stop clears `addCardOn`, or on a
// stop flag.
#include "gatemind/records/saverecord.h"

#include <QString>
#include <atomic>

namespace gm {

struct JobContext;

namespace Module1 {

// The PIN enrolled employees get: DI-Roriz\Startup\DefaultPin, by default
// the system's "7395".
QString DefaultEnrolPin();

struct EnrolResult {
    int added = 0;     // employees made
    int existing = 0;  // cards that were employees already
    int polls = 0;     // receive requests sent
};

// One collection run for one door, as a job on the link. cardLen is the
// door's CardDigits (4, 6, 8 or 10; the card's place in a reply depends on
// it). `addCardOn` is the screen's flag: it must live until the job has
// ended; clearing it on the UI thread ends the run after the poll at hand.
// A door the link kind in force does not reach is asked nothing (one red row).
//
// The records the controller still holds when the run starts are swipes
// made before it: the door is first downloaded as a polling pass downloads
// it (CollectDoor, with `settings`: the record file, the stored swipes, the
// cards that ask to pass answered), and only then is it polled for the
// cards presented; a card presented before the run or during that download
// comes out of the download and is enrolled all the same (MetEnrolmentRead).
// The run holds the door's collection lock from before that download to its
// last poll, so no other console's download comes in between. A door another console collects, a download stopped part-way,
// or a door whose download left a record it handed out waiting for the
// database is not polled (its records would be read as cards presented),
// and the error log says why.
EnrolResult AddPersonByCard(JobContext& ctx, const QString& doorNo, const QString& address, int socketIndex,
                            int cardLen, const std::atomic<bool>& addCardOn, const SwipeSettings& settings = {});

// The card number a reply carries for this card length (empty: none; the
// run then takes the previous reply's card again). `kind` is the reply's
// record kind (character 4), updated from every reply of 3 characters or more.
QString EnrolCardOf(const QByteArray& reply, int cardLen, QString& kind);

// A card presented for enrolment, as a controller hands it out in answer to
// a record request (ahead of the records it holds): STX, its address, kind
// "D", the card where EnrolCardOf reads it and "G", with nothing past the
// card but fill (20 characters, or up to the card's end) and so shorter
// than any record of the door's (reader type `readerType`, `cardLen`
// digits). The card it carries; "" when `answer` (from its STX or its
// address on, line breaks after it or not) is none.
QString EnrolmentReadCard(const QByteArray& answer, int readerType, int cardLen);
// A record download of door `doorNo` met a card presented for enrolment: it
// belongs to the enrolment, never to the door's records. While an
// enrolment run holds the door (AddPersonByCard, whose download met it) it
// is enrolled by that run; otherwise none asked for it, and it is named (it
// is not enrolled: the card is to be presented again in "Add person by card"),
// with the text it came as (`read`).
void MetEnrolmentRead(const QString& doorNo, const QString& card, const QByteArray& read);

} // namespace Module1
} // namespace gm
