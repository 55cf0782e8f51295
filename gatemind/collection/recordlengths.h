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
// damaged prove anything, and a line that loses bytes now and then gives
// two records of one new length in a row often enough. What such damage
// does not give alike, record after record, is a record that reads whole
// in its door's layout with its time in order among the records around it:
//
// - A record as long as one of its door's last kLearned stored records of
//   its kind is stored.
// - A record of another length is held (not stored, not refused) only when
//   it reads whole (Reading) and its time is in order: not before the
//   door's last record stored, nor before a record held before it. One that
//   does not is refused at once: kept apart and named.
// - A held record is refused when the door's next record of its kind comes
//   as long as the kind's stored records (it lost or gained bytes), and when
//   a record stored after it reads an earlier time.
// - A new length becomes its kind's only once kShown records of the kind
//   held share it; a second record of the length alone tells nothing. The
//   kind's length before is kept as its former one: a record of that length
//   that reads whole and in order undoes the change (the records that made
//   it were damaged alike), until kLearned records of the new length are
//   stored.
// - A held record as long as its kind's records (its length made its
//   kind's, or told at the door's first records) is stored once a record
//   stored after it reads no earlier time: both are stored, in order. Held
//   records whose length was just made their kind's are stored only by a
//   record of their own kind, or of a kind whose length changed too: a
//   record of a kind that kept its length shows no controller replaced.
// - The first record of a kind at a door that knows lengths of other kinds
//   is stored when it reads whole and in order, else refused; at a door
//   that knows none at all (its first records ever) a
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
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace gm::older {

// A record as its door's layout reads it.
struct Reading {
    // Every field the layout reads is as its controller writes it: the
    // door's own address, the card's digits, a real date and time not after
    // the controller's clock (a kind it reads no field of is whole).
    bool whole = false;
    // The time it reads, "yyyyMMddHHmm" (empty where the layout takes it
    // from the computer's clock, or reads none).
    QString at;
};
using Reader = std::function<Reading(const QByteArray&)>;

// How a door's layout reads `record`: its controller at `address`, `now`
// its clock (the console's, which sets it: a few minutes ahead are allowed).
Reading ReadRecord(const QByteArray& record, int cardDigits, int readerType, const QString& address,
                   const QDateTime& now);

class LengthBook {
public:
    // Lengths of a kind's stored records kept (its last ones).
    static constexpr int kLearned = 16;
    // Records of one kind held at most: an older one beyond them is refused.
    static constexpr int kMostHeld = 8;
    // Records of a kind held at one new length, each whole and in order,
    // that make it the kind's.
    static constexpr int kShown = 3;

    // Why a record is refused.
    enum class Doubt {
        Length,  // its kind's records around it are of another length (or it was held too long)
        Fields,  // of a new length (or its kind's first), and its fields do not read as its controller writes them
        Order,   // of a new length (or its kind's first), and its time is out of order with the records around it
    };
    struct Refusal {
        QByteArray record;
        Doubt why = Doubt::Length;
        qsizetype doorLength = -1;  // Length: the length the records around it share (-1: held too long)
    };

    struct Verdict {
        bool store = false;           // the record judged is stored now
        bool held = false;            // it is held until the records after it tell
        bool again = false;           // the door holds it already (the same handout): nothing changes
        QList<QByteArray> confirmed;  // records held before, shown whole and in order: stored first, oldest first
        QList<Refusal> refused;       // records held before (or the one judged), shown damaged or held too long
        // The record judged is held at a length its kind's stored records do
        // not have (a door's first records are held as a matter of course).
        bool newLength = false;
        // With it, kShown records of its kind share its length: its kind's now.
        bool shown = false;
        // It came at its kind's former length, whole and in order: the
        // length made its kind's by the records before is undone.
        bool undone = false;
        // Some of `confirmed` were held for a length new to their kind (not
        // as a door's first records).
        bool confirmedNew = false;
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
    // third character), as above, `read` reading it and the records held
    // (none: nothing reads whole); the book keeps what it learned. A record
    // the door holds already (the same handout come again) is neither
    // stored nor held twice, and tells nothing of the one held.
    // `answersNow`: a card in it asks to pass and may be answered now: at a
    // door that knows no length yet, and holds none of its kind, it is
    // stored (the first record of its kind, as ever), not held.
    Verdict judge(const QByteArray& record, const Reader& read, bool answersNow = false);
    // A record stored before the door had a book (its record file's last
    // lines): its length is its kind's.
    void learn(const QByteArray& record);
    // The door's download ended: the held records of each kind that knows
    // no length are decided by the length most of them share.
    Verdict downloadEnded(const Reader& read);
    // The records held, in the order they came.
    QList<QByteArray> held() const;
    // Those of kinds whose length the door knows nothing of.
    QList<QByteArray> heldOfUnknownKinds() const;
    // Whether `record` is one the door holds (the same handout: SameHandout).
    bool holds(const QByteArray& record) const;
    // Whether a card that asks to pass in `record` may be answered now: the
    // book would store it at once (its length is its kind's, or the door
    // knows none yet), `read` reading it, without changing the book.
    bool wouldStore(const QByteArray& record, const Reader& read) const;

    bool operator==(const LengthBook&) const = default;

private:
    struct Kind {
        QList<qsizetype> lengths;  // of the last stored records, oldest first
        qsizetype former = -1;     // its length before the last change (-1: none to undo)
        bool operator==(const Kind&) const = default;
    };
    static void learnInto(Kind& k, qsizetype length);
    Verdict judgeIn(const QByteArray& record, const Reader& read, bool answersNow);
    QList<QByteArray> heldOf(char kind) const;
    // The time of the last record held that reads one (empty: none).
    QString lastHeldAt(const Reader& read) const;
    // Whether a record reading `at` may follow the door's last record
    // stored and, `read` reading them, the records held.
    bool inOrder(const QString& at, const Reader& read) const;
    // A record of `kind`, `length` long and reading `at`, is stored now: the
    // held records of its kind as long and no later are confirmed, those of
    // other lengths refused; held records of other kinds as long as theirs
    // and no later are confirmed (of a kind whose length just changed, only
    // when `kind`'s changed too); any held record later than it is refused.
    void storedNow(char kind, qsizetype length, const QString& at, const Reader& read, Verdict& v);
    // The kinds that know no length and hold records: the length most of
    // them share is taken (one alone is stored; a tie waits).
    void decideUnknownKinds(Verdict& v, const Reader& read);
    void refuse(const QByteArray& record, Doubt why, qsizetype doorLength, Verdict& v);
    // A record stored: the time the next records are to keep order with.
    void noteStored(const QString& at);
    QMap<char, Kind> kinds_;
    QList<QByteArray> held_;  // in the order they came
    QString lastAt_;          // the time of the door's last record stored ("yyyyMMddHHmm"; empty: none known)
    QByteArray layout_;       // "<reader type> <card digits>"
};

} // namespace gm::older
