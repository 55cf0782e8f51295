#pragma once
// What the database lets each card do at each door, and the deletions the
// controllers still owe.
//
// A controller keeps every person it was sent until it is told otherwise: a
// card whose person was deleted, whose number changed, or whose group lost
// its right at a door goes on opening that door until the controller has
// confirmed the card's deletion. One rule says where a card may pass (and so
// what a controller may hold): `barAt` below. The rights comparison of every
// change, every person upload before it sends, the upload retry list before
// it clears an owed row, and the owed-deletion send before it deletes all
// read that rule, so no path can hold a card the database bars or delete one
// it lets pass.
//
// Every change of rights reads the rights of the cards it touches before and
// after (in its own transaction); each door a card lost goes into the
// deletion retry list (DelCode_Temp) in that same transaction, whatever the
// operator answers later, and leaves it only when that controller confirms
// the deletion, or when the rule lets the card pass there again (the
// controller then holds it on older terms, and the upload is offered).
//
// Every owed deletion goes by itself, to each controller as it answers, as
// the uploads of an enable day do, whoever listed it and whatever an
// operator answered when it was offered at once ("No" leaves it to the
// console, never to nobody): the operator may send them at once too ("Send
// Owed Card Deletions", the offers after a job and at log-in). The rows
// this console adds say so (column ByItself = 1, which earlier releases
// read); a row without it (an earlier release's, another program's) goes
// all the same: a door that may still let the card in is owed its deletion
// whoever wrote the row. A deletion that was tried and not confirmed waits
// for its controller to answer (column Tried); one never tried has not gone
// out at all.
#include "gatemind/core/conversions.h"
#include "gatemind/core/siteday.h"
#include "platform/db.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

namespace gm::cardrights {

// Why the rule bars a card at a door (None: it may pass).
enum class Bar {
    None,
    LeftSite,      // the card is no one's any more: its person deleted, or its number changed
    NoRight,       // its group (or its lack of one) has no right there
    NoAddress,     // the door has no address: no frame reaches its controller
    NoFloorGroup,  // an elevator door where its group has no floor group: no upload carries it there
    DatePassed,    // its disable date has passed (a loss at every door, whatever the door checks)
    NotYetValid,   // its enable date has not come (it comes in on that day)
    DateUnreadable,  // its enable or disable date names no day for certain
};
// The reason in the operator's words.
QString barText(Bar why);
// Whether it is the card's own dates that bar it (DatePassed, NotYetValid,
// DateUnreadable): the console sends such a card's deletion by itself.
bool datesBar(Bar why);

// What a card's own dates say on `day` (an invalid day: they bar nothing):
// a date that names no day bars it everywhere; before its enable day it is
// not valid yet, after its disable day no more; on both days it is.
Bar dateBar(const Module1::CardDate& enable, const Module1::CardDate& disable, const QDate& day);
// "card 00067890: its disable date "20-01-01" names no day; the card is
// barred at every door", a line for each of its dates that names no day;
// empty when both do.
QString unreadableDatesText(const QString& card, const Module1::CardDate& enable, const Module1::CardDate& disable);

// ---- a card's group, read one way ------------------------------------------

// The group a card's rights come from. The console writes one Encode row a
// card; where another program or an older import left more, the lowest
// group number counts (numbers as numbers, before any other text) and the
// others are named wherever the card is met, never used.
struct CardGroup {
    QString group;       // "" when the card has no Encode row
    QStringList others;  // the further groups of its other rows
    bool twice() const { return !others.isEmpty(); }
    bool operator==(const CardGroup&) const = default;
};
// The counting group among a card's rows (their TGNo values, any order).
CardGroup countingGroup(const QStringList& groups);
std::optional<CardGroup> groupOf(const QSqlDatabase& db, const QString& card, QString* error);
// Every card's group at once: a card's rows read as groupOf reads them, a
// card number in any letter case one card.
class Groups {
public:
    CardGroup of(const QString& card) const;

private:
    friend std::optional<Groups> everyGroup(const QSqlDatabase&, QString*);
    QHash<QString, CardGroup> byCard_;  // by the card number folded
};
std::optional<Groups> everyGroup(const QSqlDatabase& db, QString* error);
// Each card's counting Encode row, once: a table of ID and TGNo to stand
// where Encode would (`FROM ` + sql), named `alias`, with the values it
// binds in order. A list that names a card under its group reads this, so
// a card is listed at most once, under the group that counts. The cards
// with more than one row are read now (one look-up) and their other rows
// left out by value; a row written after the look is listed as it stands.
struct CountingRows {
    QString sql;
    QVariantList values;
};
std::optional<CountingRows> countingRows(const QSqlDatabase& db, const QString& alias, QString* error);
// "card 00067890 is in more than one group (1, 2): only group 1 counts".
QString twoGroupsText(const QString& card, const CardGroup& g);
// A card without a group (no Encode row) joins group 1, as a person new to
// the site does; one that has a group keeps it. *joined: whether it joined.
// False (and *error) when the table cannot be read or written.
bool joinFirstGroup(const QSqlDatabase& db, const QString& card, bool* joined, QString* error);

// ---- one card at one door ----------------------------------------------------

// What the database says of one card at one door: the rule's answer and
// the rows a person frame is made of, read together (four bound look-ups,
// however large the site).
struct CardAtDoor {
    Bar bar = Bar::NoRight;
    CardGroup group;
    bool employee = false;
    QSqlRecord person;                // its Employee row, when it has one
    Module1::CardDate enable, disable;  // its dates (no limit without an Employee row)
    QDate day;                        // the day the rule was read for
    std::optional<QSqlRecord> right;  // its group's TGSetting row there, whatever it says
    bool doorFound = false;
    QSqlRecord door;                  // the Door row
    // The end day a person frame carries: the disable day, or none (an
    // invalid date) for a card without an end. A card whose date names no
    // day goes only so that the controller refuses it (the rule bars it
    // everywhere); where its refusal is a frame, the frame carries the day
    // before `day`, so that a controller that checks the date refuses it too.
    QDate sentEndDate() const;
    // Why the rule bars the card, in the operator's words; for a date that
    // names no day, the card and the text (unreadableDatesText).
    QString barWhy(const QString& card) const;
};
std::optional<CardAtDoor> lookAt(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error,
                                 const QDate& day = QDate());

// The members of a group (its Encode rows), for a snapshot of its rights.
std::optional<QStringList> groupCards(const QSqlDatabase& db, const QString& tgNo, QString* error);
// The cards a door's controller may hold: the members of every group with a
// rights row there, and the cards whose deletion the door still owes.
std::optional<QStringList> cardsAtDoor(const QSqlDatabase& db, const QString& doorNo, QString* error);

// The floor group a group's rights row (TGSetting) names at an elevator
// door, which the elevator person frame carries: its EID trimmed, "" for
// none (the elevator then refuses the group's cards).
QString floorGroupOf(const QSqlRecord& right);
// The rights rows (TGSetting) whose flags a controller goes by: every row
// but a group's row at an elevator door that names no floor group (the
// lift refuses the group's cards whatever the row's flags say). A table to
// stand where TGSetting would (`FROM ` + sql), named `alias`, with the
// values it binds in order; a row written after the look is listed as it
// stands. A list of the cards a door lets pass, or of the doors a card
// passes, reads this.
std::optional<CountingRows> passableRights(const QSqlDatabase& db, const QString& alias, QString* error);

struct DoorOfCard {
    QString card, doorNo;
    Bar why = Bar::None;  // a loss: why the rule bars the card there now
};

// A disable date set by a change, on or after today, that doors where the
// card may pass do not check: they go on admitting the card after it until
// the console deletes it there.
struct DateNotChecked {
    QString card;
    QDate date;
    QStringList doorNos;
};

struct Change {
    QList<DoorOfCard> lost;     // the card may no longer pass there (or is still owed there)
    QList<DoorOfCard> changed;  // it may, on terms the controller does not hold yet
    QList<DateNotChecked> datesNotChecked;
    QMap<QString, QString> doorWhy;  // a door whose own save changed how it holds its persons: what changed
    QStringList lostCards() const;
    QStringList changedCards() const;
    QStringList changedDoors() const;
};

// Whether a door's controller refuses a card after its disable date: its
// expiry check is on (Ruzividu character 2 "1") and the person frame it is
// sent carries the date (the group form of types 8, 9 and 13, type 4's date
// form, type 10, an elevator person on any card width but 6). What a door
// checks decides only whether the date is part of what its controller is
// sent: once the date has passed, the card is barred at every door.
bool doorChecksEndDate(int readerType, int cardDigits, const QString& ruzividu, bool elevator);

// The rule: whether `card` may pass `doorNo` on `day` (Bar::None), or why
// not. A card may pass where its group (Encode) may pass (TGSetting.Legal)
// a door that has an address, but not at an elevator door where the group
// has no floor group, nor once its disable date has passed. Read in one
// place, by every path that sends a card or its deletion. nullopt: the
// database could not be read.
std::optional<Bar> barAt(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error,
                         const QDate& day = QDate());

// Reads the rights of the `before` cards, runs `write` and reads those of the
// `after` cards, inside the caller's transaction; the doors a card lost are
// written to the retry list there, and a door where a card that was owed may
// pass again leaves the list (it counts as changed: the controller holds the
// card, on whatever terms it had). Every door where the card may now pass on
// other terms than before (another floor group, zone, right, PIN or end
// date; a door it gained, a new card number, one whose deletion was owed)
// has its upload due there (the due list, sent with the owed deletions)
// until a controller takes it: its controller holds the card on the older
// terms, which may let it do what it no longer may, or not at all, and the
// card is refused where the database lets it pass. A card that leaves the site (in neither
// Employee nor Encode after the write) is lost at every door with an
// address: any of their controllers may hold it. What a controller holds
// where the card may pass (group, zone, flags, periods, floor group, PIN, the
// end date where the door checks it, and the door's own model, card width,
// address, kind and expiry check) is compared. The owed rows of a card
// whose disable date has passed (after the write; before it, for a card
// that left the site) are the console's to send, whatever the operator
// answers. A card whose dates bar it before the write may still be held
// where it would pass but for them: a door the write takes from it there
// (its group, or the group's right) owes its deletion, the console's to
// send, unless that door confirmed it refuses the card (the day's look owes
// it only where the card's group may pass now). `renamed` maps a card
// number the write gave to the number it had (its disable date is no new
// date).
bool trackChange(const QSqlDatabase& db, const QStringList& before, const QStringList& after,
                 const std::function<bool()>& write, Change* change, QString* error,
                 const QHash<QString, QString>& renamed = {});

// A save of a door's own row (`write`), inside the caller's transaction: the
// cards its controller may hold are tracked as trackChange does, at that
// door only. A save that changes nothing of how that controller holds its
// persons (its model, card width, address, kind or expiry check: a new
// description, say) reads no card at all. When it does change, the
// deletions the door still owes are handed back among the losses too, so
// the operator is asked about them again (turning a date check off, say,
// lets an expired card it holds pass), and `doorWhy` says what changed.
bool trackDoorChange(const QSqlDatabase& db, const QString& doorNo, const std::function<bool()>& write,
                     Change* change, QString* error);

// The doors where `cards` may pass now, each as changed: for a change made
// without a before and after (the controllers there hold the cards on
// older terms, e.g. PINs that a conversion replaced).
std::optional<Change> heldOnOlderTerms(const QSqlDatabase& db, const QStringList& cards, QString* error);

// The day's look at the cards' dates, at the console's start and each
// change of day. Runs in its own transaction, which waits for the write
// lock as `wait` says (the plain busy time-out by default), and remembers
// `today` in the database. It decides from what the database says of each
// card today, whatever changed it and whenever (the employee window, an
// import, another program, a day that passed):
//  - a card whose own dates bar it (its disable date has passed, its
//    enable date has not come, or a date of it names no day) may still open
//    every door its group may pass: its deletion is owed at each of them
//    that has not confirmed it refuses the card (the deletion, or a person
//    frame that makes it refuse the card: refusals below), and goes by
//    itself (a deletion of a card a controller never held costs one frame);
//  - a card the database lets pass today at a door that confirmed it
//    refuses the card has its upload due there (every row of the due
//    list goes by itself, whoever listed it), and so has a card whose
//    enable day came since the last look where the uploads before sent it
//    refused (the due list, dueUploads) until a controller takes it (so is
//    a card whose rights a change set on other terms: trackChange);
//  - a site's day (siteday.h) that judges this clock's otherwise is not
//    acted on by this clock alone: a last look dated after `today` (the
//    clock reads a day before it now, or another console's clock or zone
//    ran ahead then, and no one can tell which), or a day an operator at
//    another console confirmed over this clock's day. Nothing is done:
//    nothing is written, and `stance` says which (`behind` the later
//    day), unless an operator here said this clock is right against that
//    very day (`overrules`, read again under the write lock: a site's day
//    that moved on since is asked about anew). Then every card is looked
//    at as today asks, a card whose disable date lies between today and
//    the later day has its upload due where it may pass (the deletions the
//    clock ahead owed may have gone out), and the site's day is today,
//    confirmed at this console.
//  `me` is the console that looks (this one, unless a test plays another).
struct DatesLook {
    QStringList owedCards;  // the cards that became owed, or were found owed by another's rows
    int due = 0;            // the card and door pairs that became due
    QDate behind;           // valid: the last look's day, after `today`; nothing was done
    DayStance stance = DayStance::Agrees;  // not Agrees: nothing was done
    SiteDay site;           // the site's day the look found (before it wrote its own)
};
std::optional<DatesLook> lookAtCardDates(const QSqlDatabase& db, const QDate& today, QString* error,
                                         const kva::db::LockWait& wait = {}, const QDate& overrules = QDate(),
                                         const LookConsole& me = LookConsole::self());
// The day of the last look at card dates (invalid: none, or the table
// cannot be read: *error says which).
QDate lastLookDay(const QSqlDatabase& db, QString* error = nullptr);

// The day the rules are read for (barAt, lookAt, the lists' checks, every
// change's before and after): the clock's, unless the console holds to a
// later one (holdRuleDay): while its clock reads a day before the last look
// at card dates and no operator has said the clock is right, what the
// database owes the doors stays as that look left it, and no list takes a
// card for expired, or valid, by the clock that went back. Process-wide.
QDate ruleDay();
// The same for a clock that reads `clockDay` (the online answer's, at the
// swipe it answers).
QDate ruleDay(const QDate& clockDay);
// Holds the rules to `day` while the clock reads before it (invalid: to
// the clock again).
void holdRuleDay(const QDate& day);
// Takes `day`, an earlier day an operator confirmed at another console, as
// the rules' day while the clock reads a day after it up to `through` (a
// clock found ahead of it). holdRuleDay(QDate()) lets it go.
void takeRuleDay(const QDate& day, const QDate& through);

// The uploads due because a card's enable day came or a door refuses a card
// the database lets pass, or, `heldOlderToo`, also because a change set its
// rights on other terms where a controller holds it on older terms or not
// at all (offered to the operator at once; whatever the answer, the console
// sends them by itself too, SendDueByThemselves): by card and door, each first
// checked against the rule of today (a row whose card may not pass its door
// leaves the list). A controller that takes the card's upload
// (uploadTaken) takes its row off.
// The lists stand for the rules' day, or for the last look's day when that
// is later (another console whose clock passed midnight first wrote rows
// for its day); every frame is decided on this clock's own day. A row the
// two days judge apart (the card's first day has not come by this clock,
// or its last day is still today) waits on its list: it is neither handed
// out nor dropped, until this clock reaches that day or an operator says
// the clock is right (lookAtCardDates, overrules).
// In `marks` (when given) how often each row had been marked again, for
// DueSettling::expect.
// In `waiting` (when given) the rows that wait so.
std::optional<QList<DoorOfCard>> dueUploads(const QSqlDatabase& db, QString* error, bool heldOlderToo = false,
                                            QHash<QString, qint64>* marks = nullptr,
                                            QList<DoorOfCard>* waiting = nullptr);
// How many rows the due list holds (only those that go with the owed
// deletions alone, when `heldOlderOnly`), unchecked.
int dueCount(const QSqlDatabase& db, bool heldOlderOnly = false);
// How many of them wait for a later day than the clock's (as dueUploads
// says), read without the write lock; no card is read while the days agree.
std::optional<int> dueWaiting(const QSqlDatabase& db, QString* error);
// The doors with uploads due or deletions owed (every row of either list:
// the console sends them all by itself), unchecked.
std::optional<QStringList> dueDoors(const QSqlDatabase& db, QString* error);

// The retry list: one row per card and door still holding it.
struct Owed {
    QString card, doorNo, door;  // door: its description, else its number
    // The clock's own day judges the card there otherwise than the day the
    // list stands for (see owed): its deletion is not sent yet.
    bool waits = false;
};
// Every owed deletion (of `cards` only, and at `doorNo` only, when given), by
// card and door, each first checked against the rule of today: a row whose
// card may pass its door again leaves the list and is handed back in
// `regained` (that controller holds the card on older terms, or not at all:
// its upload is due there, with the owed deletions), so no valid card is
// ever offered for deletion. A row the list's day and this clock's own day
// judge apart (as dueUploads says) stays, marked `waits`: its deletion is
// not sent until they agree (SendOwedDeletion sends none such).
std::optional<QList<Owed>> owed(const QSqlDatabase& db, QString* error, const QStringList& cards = {},
                                const QString& doorNo = QString(), QList<DoorOfCard>* regained = nullptr);
// How many rows the list holds, unchecked (never fewer than owed() gives).
int owedCount(const QSqlDatabase& db);
// The same, told apart: those tried at their controllers that wait for it
// to answer, and those never tried.
struct OwedCounts {
    int waiting = 0, untried = 0;
    int total() const { return waiting + untried; }
    bool operator==(const OwedCounts&) const = default;
};
OwedCounts owedCounts(const QSqlDatabase& db);
// "N card deletions wait for their controllers to answer (Send Owed Card
// Deletions); M card deletions not yet sent to the controllers (Send Owed
// Card Deletions)", each in the singular for one and only when there are
// any; empty for none.
QString owedNowText(const OwedCounts& counts);
// A controller confirmed the deletion (or took a frame that makes it refuse
// the card): the row goes, and the door counts as refusing the card
// (DelCode_Done: what each door confirmed it refuses, until it takes the
// card's upload with a right), so the day's look owes it no deletion there
// again while the card's dates bar it, and owes its upload there once they
// let it pass.
bool deletionConfirmed(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error);
// Whether the door confirmed it refuses the card, as above (nullopt: the
// list cannot be read).
std::optional<bool> refuses(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error);
// A controller took the card from an upload, and so holds what the database
// says now: the owed row goes, but only where the rule lets the card pass;
// an upload due there is done. `refused`: the frame it took makes it refuse
// the card (noted as a confirmed deletion is); otherwise it holds the card
// with its right there, and no longer counts as refusing it.
bool uploadTaken(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error,
                 bool refused = false);
// A long send of uploads (the due uploads, the owed send) settles many due
// rows: while one of these lives on the calling thread, uploadTaken keeps
// the due rows it settles and drops them a chunk at a time, each chunk in
// one transaction (kDueChunkRows rows, or the first row kept kDueChunkMs of
// the clock ago), the last chunk when it goes, instead of one commit for
// each card. A process that dies before a chunk is dropped leaves its rows
// due: those uploads go once more.
class DueSettling {
public:
    static constexpr int kDueChunkRows = 500;
    static constexpr qint64 kDueChunkMs = 500;
    explicit DueSettling(const QSqlDatabase& db);
    ~DueSettling();
    DueSettling(const DueSettling&) = delete;
    DueSettling& operator=(const DueSettling&) = delete;
    // Drops what is kept now.
    bool flush(QString* error);
    // The one living on this thread, if any.
    static DueSettling* current();
    // The rows the send goes out for (as dueUploads gave them, with their
    // marks): a card taken at one of them is known to be due there, without
    // a look at the list, and its row goes only if no change marked it
    // again meanwhile (the controller may hold the older terms); a row
    // without its mark in `marks` goes as it is.
    void expect(const QList<DoorOfCard>& rows, const QHash<QString, qint64>& marks = {});
    bool expects(const QString& card, const QString& doorNo) const;
    // Keeps the card's due row at the door for the chunk (flushed when full).
    bool keep(const QString& card, const QString& doorNo, QString* error);

private:
    QSqlDatabase db_;
    struct Kept {
        QString card, doorNo;
        qint64 mark = -1;  // the mark it was read with; -1: any
    };
    QHash<QString, qint64> expected_;
    QList<Kept> kept_;
    qint64 firstKeptMs_ = 0;
    DueSettling* outer_ = nullptr;
};
// An upload with a right is about to go to the door: from now on its
// controller may hold the card, whatever comes back, so the door no longer
// counts as refusing it. Noted before the frame goes: a console that dies
// between the controller taking the card and its answer being stored must
// leave no refusal behind that would spare the door the card's deletion.
bool mayHold(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error);
// No upload can carry the card to that controller (its model takes no
// person frame): an upload due there is dropped, as nothing could send it.
bool dueVoid(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error);
// A deletion that was not confirmed stays (or comes) on the list: `tried`
// when it was tried at its controller (it then waits for that to answer),
// not when a stop came first. The console sends it again by itself,
// whoever sent it first. Under the write lock (joining the caller's transaction when there
// is one).
bool stillOwed(const QSqlDatabase& db, const QString& card, const QString& doorNo, QString* error,
               bool tried = true);
// The deletions owed at a door were tried there (its controller did not
// answer the first of them): they wait for it.
bool deletionsTried(const QSqlDatabase& db, const QString& doorNo, QString* error);

// "card 00067890 may still open: Lift A (no deletion confirmed)", a line
// per card, at most `lines` lines (then "... and N more cards"). The
// console knows only that the controller has not confirmed the deletion.
QString stillOpensText(const QList<Owed>& owed, int lines = 12);
// "card 00067890: Front door, Lift A (the person was deleted or its card
// number changed)", a line per card and reason, at most `lines` lines; door
// names come from `doorName`.
QString lostText(const QList<DoorOfCard>& lost, const std::function<QString(const QString&)>& doorName,
                 int lines = 12);

// Own words.
inline constexpr int kWordStillOpens = 2300;     // %1 card, %2 the doors
inline constexpr int kWordMoreCards = 2301;      // %1 how many cards more
inline constexpr int kWordOwedKept = 2302;       // the still-opens lines follow; kept for later
inline constexpr int kWordOwedOffer = 2303;      // the still-opens lines follow; send now?
inline constexpr int kWordRightsDiffer = 2304;   // %1 the doors; upload now?
inline constexpr int kWordOwedCommand = 2305;    // the menu command that sends the owed deletions
inline constexpr int kWordNothingOwed = 2306;    // no controller owes a deletion
inline constexpr int kWordDateNotChecked = 2307; // %1 card, %2 its disable date, %3 the doors that do not check it
inline constexpr int kWordPassedDates = 2308;    // %1 how many cards whose dates bar them now, %2 the command that sends the owed deletions
inline constexpr int kWordLostAt = 2309;         // %1 card, %2 the doors, %3 why
inline constexpr int kWordLeftSite = 2310;       // why: the person deleted or the card number changed
inline constexpr int kWordNoRight = 2311;        // why: no right there
inline constexpr int kWordNoAddress = 2312;      // why: the door has no address
inline constexpr int kWordNoFloorGroup = 2313;   // why: no floor group at the elevator
inline constexpr int kWordDatePassed = 2314;     // why: the disable date has passed
inline constexpr int kWordTwoGroups = 2317;      // %1 card, %2 its groups, %3 the one that counts
inline constexpr int kWordPassedDateOne = 2319;  // kWordPassedDates for one card: %1 the command
inline constexpr int kWordMoreCardOne = 2320;    // kWordMoreCards for one card
inline constexpr int kWordSentRefused = 2321;    // end of an upload: %1 "reason: count" pairs
inline constexpr int kWordNotSentCount = 2322;   // end of an upload: %1 "reason: count" pairs
inline constexpr int kWordDoorModel = 2323;      // why a door's persons change: its model
inline constexpr int kWordDoorWidth = 2324;      //   its card width
inline constexpr int kWordDoorAddress = 2325;    //   its address
inline constexpr int kWordDoorNowLift = 2326;    //   it became an elevator
inline constexpr int kWordDoorNowAccess = 2327;  //   it became an access door
inline constexpr int kWordDoorCheckOn = 2328;    //   its expiry check turned on
inline constexpr int kWordDoorCheckOff = 2329;   //   its expiry check turned off
inline constexpr int kWordNotYetValid = 2340;    // why: before its enable date
inline constexpr int kWordDateUnreadable = 2341; // why: a date of it names no day
inline constexpr int kWordDateNamesNoDay = 2342; // %1 card, %2 the date's name, %3 the text as stored
inline constexpr int kWordEnableDate = 2343;     // the date's name: its enable date
inline constexpr int kWordDisableDate = 2344;    // the date's name: its disable date
inline constexpr int kWordDueSent = 2345;        // %1 uploads of cards whose enable day came, taken
inline constexpr int kWordDueLeft = 2346;        // %1 such uploads not taken yet
inline constexpr int kWordDueWaiting = 2347;     // %1 uploads due (held on older terms, or not at all)
inline constexpr int kWordDueOffer = 2348;       // send them now?
inline constexpr int kWordDueNow = 2349;         // %1 uploads due, %2 the command that sends them
inline constexpr int kWordDueNotTried = 2350;    // %1 uploads due at a door left unsent: it did not answer
inline constexpr int kWordOwedWaiting = 2351;    // %1 deletions tried that wait for their controllers, %2 the command
inline constexpr int kWordOwedWaitingOne = 2352; // kWordOwedWaiting for one deletion: %1 the command
inline constexpr int kWordOwedUntried = 2353;    // %1 deletions owed never tried, %2 the command
inline constexpr int kWordOwedUntriedOne = 2354; // kWordOwedUntried for one deletion: %1 the command
inline constexpr int kWordDeletionsNotTried = 2355; // %1 deletions due at a door left unsent: it did not answer
inline constexpr int kWordLookWaits = 2356;      // the day's look at card dates failed (%1 why) and is tried again
inline constexpr int kWordClockPassHeld = 2359;  // %1 the clock's day, %2 the site's: no controller's clock is set
QString cardRightsWord(int n);
// "... and N more cards", in the singular for one.
QString moreCardsText(int n);


} // namespace gm::cardrights
