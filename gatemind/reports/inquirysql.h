#pragma once
// The SQL of the inquiry dialogs, built from fixed text: every value the
// operator chose is bound, and every column or operator the choice names
// comes from a fixed list. Dates are bound as stored ("YYYY-MM-DD
// HH:MM:SS"); ranges include both ends.
#include "gatemind/records/menucommands.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace gm::reports {

// ---- swipes -------------------------------------------------------------

// The status words the combined inquiry offers, in list order.
const QList<int>& statusWords();

// What the combined inquiry's boxes hold. A text is used trimmed.
struct CombinedChoice {
    bool door = false;
    QString doorText;          // a door's description, as stored in the swipe
    bool range = false;
    QDateTime from, to;
    bool status = false;
    QString statusText;        // a status word (matched in every language) or any text
    bool person = false;
    int personColumn = -1;     // 0 name, 1 card number, 2 employee number, 3 department; -1 none chosen
    QString personText;
};
// The combined inquiry: every ticked filter, in any combination (none: every
// swipe), ordered by date and card. The name, card and employee-number
// filters test the values stored in the swipe, the department filter the
// person's current department. A ticked person filter with an empty value,
// or with no column chosen, is refused: false and *refusal the word to show.
bool combinedInquiry(const CombinedChoice& choice, QuickInquiry* out, int* refusal);

// Every swipe of the employees of a department (their current one).
QuickInquiry departmentInquiry(const QString& department);
// Every swipe in a range.
QuickInquiry dateInquiry(const QDateTime& from, const QDateTime& to);
// Per person and day, the first and the last swipe over the range: the
// employee's name, number and card, then Max_date and min_date (the last and
// first swipe, by time). Swipes are joined to employees on the card; an
// employee without a swipe in the range is listed once with empty times.
// Ordered by card and day.
QuickInquiry periodInquiry(const QDateTime& from, const QDateTime& to);
// The operator logins from a day on.
QuickInquiry loginInquiry(const QDate& from);
// Every swipe of one card number (byCard) or of one employee number as
// stored in the swipes.
QuickInquiry idInquiry(bool byCard, const QString& value);

// ---- employees -----------------------------------------------------------

// The comparisons the date filters offer.
const QStringList& dateOperators();
struct PersonChoice {
    bool department = false;
    QString departmentText;  // used trimmed; left out when the box holds no text at all
    bool enable = false;
    QString enableOperator;  // one of dateOperators()
    QDate enableDay;         // compared at midnight
    bool disable = false;
    QString disableOperator;
    QDate disableDay;
};
// The employee list the person inquiry prints, ordered by name, card, enable
// and disable date. False for an operator not in the list.
bool personInquiry(const PersonChoice& choice, QuickInquiry* out);
// The employees whose card number (0), employee number (1) or name (2)
// holds the text anywhere, as typed (blanks kept, "%" and "_" literal).
QuickInquiry employeeSearch(int column, const QString& text);
// A LIKE pattern that finds the text anywhere ("\" escapes; ESCAPE '\').
QString containsPattern(const QString& text);

// ---- pass lists ----------------------------------------------------------

// The cards that may pass a door: at any time (zone 0, the groups whose
// right at the door is set) or in one of its time zones 1-8 (only that
// zone's flag counts). Name, employee number and card per card of those
// groups; a card without an employee row has an empty name and number. A
// card is listed at most once, by the group that counts for it
// (cardrights::countingRows). At an elevator a group whose row names no
// floor group is not listed, whatever its flags: the lift refuses its
// cards (cardrights::passableRights). nullopt (and *error): Encode, Door or
// TGSetting could not be read.
std::optional<QuickInquiry> doorPassList(const QSqlDatabase& db, const QString& doorNo, int zone, QString* error);
// The doors (descriptions) at which a rights group may pass at any time,
// elevator doors included where the group has a floor group
// (cardrights::passableRights); an empty group gives an empty list.
// nullopt (and *error): Door or TGSetting could not be read.
std::optional<QuickInquiry> groupDoors(const QSqlDatabase& db, const QString& group, QString* error);
// The card of the first employee whose name (0), card number (1) or
// employee number (2) equals the text; "" when there is none.
QString cardOfPerson(const QSqlDatabase& db, int column, const QString& text);
// The rights group of a card (the one that counts, cardrights::groupOf); "" when none.
QString groupOfCard(const QSqlDatabase& db, const QString& card);

} // namespace gm::reports
