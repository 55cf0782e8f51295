#pragma once
// What the controller tree's receive and block-card commands run, without
// a window: the tree's handlers only ask and submit.
#include "gatemind/records/saverecord.h"

#include <QString>

namespace gm {

struct JobContext;

namespace ViewJobs {

// Collects the door's stored swipes at once: both stop flags cleared, the
// run buttons busy, the door's hub channel where the line needs one (no
// collection when it does not answer), the pointer download for reader
// types 8, 9, 10 and 12 and the plain download for every other type, the
// run buttons idle again however it ended.
void ReceiveNow(JobContext& ctx, const SwipeSettings& settings, const QString& doorNo);

// The end the block-card command proposes for a start: the 10000 numbers
// that share all but its last four digits.
QString DefaultBlockEnd(const QString& start);

} // namespace ViewJobs
} // namespace gm
