#pragma once
// The uploads due because a card's enable day came (cardrights::dueUploads):
// the day's look finds them, and this job sends them with no operator.
#include <QString>

namespace gm {
struct JobContext;
}

namespace gm::ViewJobs {

// Sends each due card to its door as the person's own upload sends it (the
// person, and its group's rights where the controller takes them), each
// first read against the rule of today. A door the link kind in force does
// not reach is passed over with its row. A controller that takes the card
// takes its row off the due list; one that does not leaves it for the next
// look (each log-in and each change of day). Panel 1 says how it went.
// Hands back how many stay due.
int UploadDueCards(JobContext& ctx);

} // namespace gm::ViewJobs
