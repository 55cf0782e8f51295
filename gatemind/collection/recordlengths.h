#pragma once
// The lengths an older door's controller writes its records in, kind by
// kind, and the records whose length its door's records have not told yet.
//
// A byte lost or gained where the layout reads mostly leaves a field that is
// no date, time or card, but now and then one that reads (a minute one
// later, another card); such a record is as long as none of the records its
// door wrote around it. A firmware writes lengths of its own, and a
// controller replaced by another writes others from its first record on.
// Neither a single record nor the lengths of records that may themselves be
// damaged prove anything; the records that come after one do:
//
// - A record as long as one of its door's last kLearned stored records of
//   its kind is stored.
// - A record of another length is held (not stored, not refused) until the
//   door's next record of its kind tells: one as long shows it is its
//   controller's (both are stored, in order); one as long as the door's
//   stored records shows it lost or gained bytes (refused: kept apart and
//   named).
// - The first record of a kind at a door that knows lengths of other kinds
//   is stored; at a door that knows none at all (its first records ever) a
//   record is held until the next record: one of its kind as long stores
//   both, one of another kind or the end of the download stores it (the
//   length most of a kind's held records share is taken; one record alone
//   is stored; a tie waits for the next record). A card that asks to pass
//   in the first record of its kind there is answered, and its record
//   stored, as before any length was known.
//
// The book is kept beside the door's counter, read and written under the
// write lock of the transaction that stores the record and moves the record
// file's mark past its line: a held record is in the database from the
// commit that passes its line, and leaves it in the commit that stores or
// refuses it, whatever process does that.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace gm::older {

class LengthBook {
public:
    // Lengths of a kind's stored records kept (its last ones).
    static constexpr int kLearned = 16;
    // Records of one kind held at most: an older one beyond them is refused.
    static constexpr int kMostHeld = 8;

    struct Verdict {
        bool store = false;           // the record judged is stored now
        bool held = false;            // it is held until its kind's next record tells
        QList<QByteArray> confirmed;  // records held before, shown whole: stored first, oldest first
        QList<QByteArray> refused;    // records held before, shown damaged (or held too long)
        qsizetype doorLength = -1;    // refused: the length the records around them share
        // Held or confirmed at a length other than its kind's known ones (a
        // door's first records are held and confirmed as a matter of course).
        bool newLength = false;
    };

    // The book as kept (empty: a door never judged). Lines that are none of
    // a book's (hand-edited, cut) are left out and give *ok false; the held
    // records and lengths it still names stay, so that no record is lost
    // with the rest.
    static LengthBook parse(const QString& text, bool* ok = nullptr);
    QString text() const;

    // The door's reader type and card length, whose layout its records are
    // read by: lengths learned at another are forgotten (the held records
    // stay, for the next records to tell).
    // Returns the records it held under the earlier layout: never judged by
    // the new one, they are let go as refused.
    QList<QByteArray> setLayout(int readerType, int cardDigits);
    // Whether the door knows no length of any kind (its first records).
    bool knowsNothing() const;
    // Judges a record of the door that reads by its layout (its kind its
    // third character), as above; the book keeps what it learned. A record
    // the door holds already (the same handout come again) is neither stored
    // nor held twice, and tells nothing of the one held.
    // `answersNow`: a card in it asks to pass and may be answered now: at a
    // door that knows no length yet, and holds none of its kind, it is
    // stored (the first record of its kind, as ever), not held.
    Verdict judge(const QByteArray& record, bool answersNow = false);
    // A record stored before the door had a book (its record file's last
    // lines): its length is its kind's.
    void learn(const QByteArray& record);
    // The door's download ended: the held records of each kind that knows
    // no length are decided by the length most of them share.
    Verdict downloadEnded();
    // The records held, oldest first within each kind.
    QList<QByteArray> held() const;
    // Those of kinds whose length the door knows nothing of.
    QList<QByteArray> heldOfUnknownKinds() const;
    // Whether `record` is one the door holds (the same handout: SameHandout).
    bool holds(const QByteArray& record) const;
    // Whether a card that asks to pass in `record` may be answered now: the
    // book would store it at once (its length is its kind's, or shown by one
    // held, or the door knows none yet), without changing the book.
    bool wouldStore(const QByteArray& record) const;

    bool operator==(const LengthBook&) const = default;

private:
    struct Kind {
        QList<qsizetype> lengths;  // of the last stored records, oldest first
        QList<QByteArray> held;
        bool operator==(const Kind&) const = default;
    };
    static void learnInto(Kind& k, qsizetype length);
    // `length` is the kind's: the held records as long are confirmed, the
    // others refused; none stays held.
    static void settle(Kind& k, qsizetype length, Verdict& v);
    // The kinds that know no length and hold records: the length most of
    // them share is taken (one alone is stored; a tie waits).
    void decideUnknownKinds(Verdict& v);
    QMap<char, Kind> kinds_;
    QByteArray layout_;  // "<reader type> <card digits>"
};

} // namespace gm::older
