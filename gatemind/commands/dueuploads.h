#pragma once
// The uploads due (cardrights::dueUploads: a card whose enable day came, or
// whose rights changed where a controller holds it on older terms): the
// day's look and a door that answers again send the first by themselves,
// the owed-deletion send both.
#include <QString>
#include <QStringList>

namespace gm {
struct JobContext;
}

namespace gm::ViewJobs {

// Sends each due card to its door as the person's own upload sends it (the
// person, and its group's rights where the controller takes them), each
// first read against the rule of today. A door the link kind in force does
// not reach is passed over with its row. A controller that takes the card
// takes its row off the due list; one that does not leaves it for the next
// look (each log-in and each change of day), a door that answers again, or
// the owed-deletion send. Panel 1 says how it went. Only the rows of
// `doorNos` and of `cards` when given, and those of cards held on older
// terms only with `heldOlderToo` (the owed-deletion send). Hands back how
// many stay due (of every door and card).
int UploadDueCards(JobContext& ctx, const QStringList& doorNos = {}, const QStringList& cards = {},
                   bool heldOlderToo = false);

// Whether the uploads due at a door wait for its controller to answer again:
// they were tried there and it has not answered a poll or a download since
// (Module1::DoorAnswered), or kDueRetryMs have not passed since, so that a
// controller that answers polls but does not take them is not asked at
// every pass. A door not tried in this run waits for nothing.
inline constexpr qint64 kDueRetryMs = 60000;
bool DueWaitsForAnswer(const QString& doorNo);
// Forgets the tries (tests: the console started afresh).
void ForgetDueTries();

} // namespace gm::ViewJobs
