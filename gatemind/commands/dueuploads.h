#pragma once
// The uploads due (cardrights::dueUploads: a card whose enable day came, or
// whose rights a change set where a controller holds the card on other
// terms or not at all): the day's look, a door that answers again and,
// while nothing polls, a try every few minutes send the first by
// themselves; the owed-deletion send sends both.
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
// due list; one that does not leaves it for the next look (each log-in and
// each change of day), a door that answers again, the next try while
// nothing polls, or the owed-deletion send; one that answers nothing at all
// gets none of its further cards in this job (one row says how many). Panel
// 1 says how it went. Only the rows of `doorNos` and of `cards` when given,
// and those of cards held on other terms only with `heldOlderToo` (the
// owed-deletion send). Hands back how many stay due (of every door and
// card).
int UploadDueCards(JobContext& ctx, const QStringList& doorNos = {}, const QStringList& cards = {},
                   bool heldOlderToo = false);

// Whether the uploads due at a door wait for its controller to answer again:
// they were tried there and it has not answered a poll or a download since
// (Module1::DoorAnswered), or kDueRetryMs have not passed since, so that a
// controller that answers polls but does not take them is not asked at
// every pass. A door not tried in this run waits for nothing.
inline constexpr qint64 kDueRetryMs = 60000;
bool DueWaitsForAnswer(const QString& doorNo);
// Whether the uploads due at a door were tried there less than `ms` ago (in
// this run): while nothing polls, a door silent at its last try is tried
// again once kDuePaceMs have passed.
inline constexpr qint64 kDuePaceMs = 180000;
bool DueTriedWithin(const QString& doorNo, qint64 ms);
// Forgets the tries (tests: the console started afresh).
void ForgetDueTries();

} // namespace gm::ViewJobs
