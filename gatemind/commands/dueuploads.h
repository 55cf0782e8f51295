#pragma once
// The uploads due (cardrights::dueUploads: a card whose enable day came, or
// whose rights a change set where a controller holds the card on other
// terms or not at all), and every deletion owed (cardrights::owed): the
// day's look, a door that answers again and, while nothing polls, a try
// every few minutes send those deletions and every upload due by
// themselves (SendDueByThemselves), logged in or not and whatever an
// operator answered when they were offered at once; the owed-deletion send
// sends them all.
#include <QString>
#include <QStringList>

namespace gm {
struct JobContext;
}

namespace gm::ViewJobs {

// Sends the due cards door by door, each door's as a driver sends its
// persons there (EncodeCardsAt: the person, and its group's rights where the
// controller takes them, each group's once), each first read against the
// rule of today. A door the link kind in force does not reach is passed
// over with its rows. A controller that takes a card takes its row off the
// due list; one that does not leaves it for the next look (each start and
// each change of day), a door that answers again, the next try while
// nothing polls, or the owed-deletion send; one that answers nothing at all
// gets none of its further cards in this job (one row says how many). Panel
// 1 says how it went. Only the rows of `doorNos` and of `cards` when given,
// and those of cards held on other terms only with `heldOlderToo` (the
// owed-deletion send). Hands back how many stay due (of every door and
// card).
int UploadDueCards(JobContext& ctx, const QStringList& doorNos = {}, const QStringList& cards = {},
                   bool heldOlderToo = false);

// Sends the deletions owed (of `doorNos` only, when given) door by door, each as the owed-deletion send sends it
// (SendOwedDeletion: read against the rule right before its frame). A
// controller that confirms one takes it off the list; a controller that
// does not answer one gets none of its further ones in this job (they wait
// for it to answer, as tried; one row says how many). Hands back how many
// of those it had to send stay owed.
int SendDueDeletions(JobContext& ctx, const QStringList& doorNos = {});
// What the console sends by itself, to `doorNos` only when given: the
// deletions first (a card past its last day is refused before anything
// else goes), then every upload due.
void SendDueByThemselves(JobContext& ctx, const QStringList& doorNos = {});

// Whether what is due at a door by itself waits for its controller to answer again:
// they were tried there and it has not answered a poll or a download since
// (Module1::DoorAnswered), or kDueRetryMs have not passed since, so that a
// controller that answers polls but does not take them is not asked at
// every pass. A door not tried in this run waits for nothing.
inline constexpr qint64 kDueRetryMs = 60000;
bool DueWaitsForAnswer(const QString& doorNo);
// Whether what is due at a door was tried there less than `ms` ago (in this
// run): while nothing polls, a door silent at its last try is tried again
// once kDuePaceMs have passed.
inline constexpr qint64 kDuePaceMs = 180000;
bool DueTriedWithin(const QString& doorNo, qint64 ms);
// Forgets the tries (tests: the console started afresh).
void ForgetDueTries();

} // namespace gm::ViewJobs
