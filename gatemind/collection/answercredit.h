#pragma once
// Whose an older controller's answer is. Every older record begins with the
// reader address of the controller that handed it out (its first two
// characters), and the controllers that share a line (the serial line, or
// one TCP converter) each have an address of their own: an answer goes to
// the door on its line whose address it carries, whichever door was being
// asked when it came. An answer whose address no door on the line has, or
// more than one besides the door asked, belongs to no door that can be
// told: it is kept apart and named, never stored under a door that did not
// send it.
#include "gatemind/link/doorlines.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace gm::older {

// One answer to a record request.
struct Answer {
    // Unread: a reply that held no answer and began none (garbled past
    // reading): it answered a request all the same.
    // Aside: what came among the answers and is none: a controller's
    // acknowledgement (of an online answer, say), the tail of a record with
    // no record before it. It answers no request and is named, not stored.
    enum Kind { Record, Garbled, NoMore, Unread, Aside };
    Kind kind = Garbled;
    QByteArray bytes;  // a record as its line holds it; garbled and aside: the bytes as they came
    // NoMore: the address the answer names. On a line shared with other
    // controllers, another's answer that it holds no more records names
    // that controller's address. Garbled: the address of the controller
    // whose record it is, damaged (it begins as a record and its line
    // ended); else "".
    QString address{};
    QString why{};  // Aside: what it is
};

// The address a record carries: its first two characters when both are
// digits, else "".
QString recordAddress(const QByteArray& record);
// The address an answer carries ("" for a garbled one that names none, or a
// record without one).
QString answerAddress(const Answer& a);

// Where an answer goes.
struct Credit {
    enum To {
        Asker,  // the door asked: it carries the asker's address, or none to go by
        Door,   // another door on the line, the one whose address it carries
        Apart,  // no door on the line has its address, or more than one besides the asker
    };
    To to = Asker;
    QString doorNo;   // Asker and Door: the door it is credited to
    QString address;  // the address it carries ("" none)
};

// Whose `a` is, when it came on the line of `doors` while `asker` was asked
// (each door's address read as its records carry it: gm::wireAddress).
Credit credit(const Answer& a, const QList<LineDoor>& doors, const QString& asker);

} // namespace gm::older
