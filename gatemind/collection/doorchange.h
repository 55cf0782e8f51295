#pragma once
// What a door's counter row holds undecided when the door's own row changes.
//
// An older door keeps beside its counter the records its controller handed
// out whose fate its next records decide: those held for their length
// (older::LengthBook) and the repeats that wait for its next answer. Only
// that controller's records, read by the layout it writes, can decide
// them. A change of the door's row after which none will come (the door
// deleted, or added anew over a row an earlier door of its number left, or
// set to another address, reader type or card length) lets them go: each is
// kept in the door's damaged.txt, on disk before the change commits, and
// named once it has. None is judged by a layout or controller it did not
// come from, and none is lost with the row.
//
// Every change of a door's row runs through here, whatever window or
// console makes it (site/doorrecord, through which the controller tree and
// the property sheet write and delete Door rows, calls it in the
// transaction that writes the row); a download that finds its door set to
// another layout by other means lets what it held go as well, named in the
// same words.
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace gm::older {

enum class DoorChange {
    Layout,   // another reader type or card length
    Address,  // another controller address
    Deleted,  // the door is deleted
    Added,    // a door is added where an earlier one of its number left its counter row
};

struct LetGo {
    QList<QByteArray> held;     // held for their length
    QList<QByteArray> repeats;  // repeats that waited for their controller's next answer
    QString file;               // the damaged.txt they are kept in
    bool isEmpty() const { return held.isEmpty() && repeats.isEmpty(); }
};

// Within the caller's open transaction on `db` (its write lock held): the
// records the door's counter row holds undecided are kept in the door's
// damaged.txt and taken off the row. Deleted and Added: the row goes; its
// repeats go with it. Layout and Address: the door's book of lengths starts
// again at `readerType` and `cardDigits` (the door's after the change; the
// lengths learned from another controller prove nothing of the one now
// there), and its repeats stay for the answers they wait on. False (and
// *error) when one could not be kept: nothing of the change may then be
// committed.
bool letGoOf(const QSqlDatabase& db, const QString& doorNo, DoorChange change, int readerType, int cardDigits,
             LetGo* out, QString* error);

// Names each record let go, in the error log, once the change committed.
void nameLetGo(const QString& doorNo, DoorChange change, const LetGo& letGo);

} // namespace gm::older
