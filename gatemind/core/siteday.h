#pragma once
// The site's day: the day the last look at card dates was made for, which
// console made it, and whether an operator there said its clock was right.
//
// Each console reads days by its own clock, in its own zone, and a clock can
// be wrong: a console whose clock or zone runs ahead makes the next day's
// look first and sends what that day owes. So a console judges its own
// day against the site's before it acts on it (stanceOf): a site's day later
// than its own, or a day an operator at another console confirmed over its
// own, is said, asked about, and acted on only as far as the two days agree.
//
// Kept in the look's own table (DisableDateLook): LookedOn and Rule as
// earlier releases write them, and beside them Console (the machine's name),
// Zone (the zone its clock reads days in), Confirmed (1: an operator there
// said its clock is right against another day, or the console that was
// told so has looked again since) and AheadTo (of a confirmed day: the last
// of the days that were found ahead of it, moved on with each later look of
// the confirmed console). An earlier release's row, or another program's,
// has none of them: a look by another console, confirmed by nobody.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace gm::cardrights {

// A console, as far as its days go: its machine, and the zone its clock
// reads days in. Two consoles on one machine and zone read the same days.
struct LookConsole {
    QString host;  // "": not known
    QString zone;  // "": not known
    // This console.
    static LookConsole self();
    // The same machine (in any letter case) and zone; an unknown console is
    // no one's.
    bool sameAs(const LookConsole& other) const;
    // "the console on DESK-2 (Asia/Taipei)"; "this console" for this one,
    // "another console" for one not known.
    QString name() const;
};

struct SiteDay {
    QDate day;              // invalid: no look yet
    LookConsole by;         // who looked
    bool confirmed = false; // an operator at `by` said its clock was right
    QDate aheadTo = {};     // confirmed: the last day found ahead of `day` (invalid: none)
};

// The site's day as the database holds it (the latest look, should an
// earlier release have left more than one row), read without the write
// lock; nullopt when it cannot be read (*error says why).
std::optional<SiteDay> readSiteDay(const QSqlDatabase& db, QString* error);
// Writes `site` as the site's day, inside the caller's transaction (which
// holds the write lock since before it read what it decides from).
bool writeSiteDay(const QSqlDatabase& db, const SiteDay& site, const QString& rule, QString* error);
// Adds the columns an earlier release's table lacks, inside the caller's
// transaction.
bool ensureSiteDayTable(const QSqlDatabase& db, QString* error);

enum class DayStance {
    Agrees,  // the site's day is this clock's, or an earlier one it moves on from
    Behind,  // the site's day is later than this clock's
    Ahead,   // an operator at another console confirmed an earlier day, and
             // this clock's day is among those found ahead of it
};
// What the site's day says of a clock at console `me` that reads `clockDay`.
DayStance stanceOf(const SiteDay& site, const QDate& clockDay, const LookConsole& me);

// The site's day after a look for `day` by `me` over `before`:
// `confirmed`: an operator at `me` said its clock is right against
// `before` (the later day it overrules is found ahead); a look for the
// same day leaves the row's console and confirmation as they were; the
// next day of a console once confirmed is confirmed too, the days found
// ahead moved on with it.
SiteDay nextSiteDay(const SiteDay& before, const QDate& day, const LookConsole& me, bool confirmed);

// What panel 1 and the error log say of a disagreement, with `clockDay`
// and `site` (toldOtherRight: an operator here said the other clock is
// right), and the question that asks which clock is right.
QString siteDayText(DayStance stance, const QDate& clockDay, const SiteDay& site, bool toldOtherRight = false);
QString siteDayQuestion(DayStance stance, const QDate& clockDay, const SiteDay& site);

// Own words.
inline constexpr int kWordSiteDayLater = 2390;   // %1 the clock's day, %2 the site's, %3 the console that looked: nothing apart is sent
inline constexpr int kWordSiteDayConfirmed = 2391;  // %1 the clock's day, %2 the confirmed day, %3 where: this console keeps to it
inline constexpr int kWordSiteDayQuestion = 2392;   // kWordSiteDayLater's question: is this clock right?
inline constexpr int kWordSiteDayQuestionAhead = 2393;  // kWordSiteDayConfirmed's question: is this clock right?
inline constexpr int kWordPutClockRight = 2394;  // %1 the clock's day, %2 the site's, %3 the other console: told it is right
inline constexpr int kWordSiteDayClick = 2395;   // the panel's note: click to say which clock is right
inline constexpr int kWordAnotherConsole = 2396; // a console that left no name (an earlier release's look)
inline constexpr int kWordConsoleOn = 2397;      // %1 the machine, %2 its zone
inline constexpr int kWordConsoleOnHost = 2398;  // %1 the machine
inline constexpr int kWordThisConsole = 2399;
QString siteDayWord(int n);

} // namespace gm::cardrights
