#pragma once
// Enrolment of cards swiped at a reader: the employee screen starts a run
// for one door and every card the controller reports becomes an employee
// (named by the card number, the default PIN, valid from today to
// 2199-12-31) in rights group 1. A card that is already an employee is left
// as it is. The run ends when the controller acknowledges ("T"), after six
// polls without a reply, when the screen's stop clears `addCardOn`, or on a
// stop flag.
#include "gatemind/collection/enrolmentread.h"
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


} // namespace Module1
} // namespace gm
