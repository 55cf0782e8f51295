#pragma once
// Cards presented for enrolment as a controller hands them out, in answer
// to a record request: read by "Add person by card" (AddPersonByCard), and
// met by the record downloads, which hand them to the enrolment run that
// holds the door.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace gm::Module1 {

// The card number a reply carries for this card length (empty: none; the
// run then takes the previous reply's card again). `kind` is the reply's
// record kind (character 4), updated from every reply of 3 characters or more.
QString EnrolCardOf(const QByteArray& reply, int cardLen, QString& kind);

// A card presented for enrolment, as a controller hands it out in answer to
// a record request (ahead of the records it holds): STX, its address, kind
// "D", the card where EnrolCardOf reads it and "G", with nothing past the
// card but fill (20 characters, or up to the card's end, for `cardLen`
// digits): shorter than a record of its kind, whose date and time follow
// the card. The card it carries; "" when `answer` (from its STX or its
// address on, line breaks after it or not) is none.
QString EnrolmentReadCard(const QByteArray& answer, int cardLen);
// A record download of door `doorNo` met a card presented for enrolment: it
// belongs to the enrolment, never to the door's records. While an
// enrolment run holds the door (AddPersonByCard, whose download met it) it
// is enrolled by that run; otherwise none asked for it, and it is named (it
// is not enrolled: the card is to be presented again in "Add person by card"),
// with the text it came as (`read`).
void MetEnrolmentRead(const QString& doorNo, const QString& card, const QByteArray& read);
// An enrolment run holds the door from now on: the cards its downloads meet
// are kept for it (at most 64), until it takes them.
void ExpectEnrolmentReads(const QString& doorNo);
// The cards met for the run, in the order they came; the door is no longer
// held for one.
QStringList TakeEnrolmentReads(const QString& doorNo);

} // namespace gm::Module1
