#pragma once
// The parameter query of the command window ("Search", "SearchAll"): asks
// one controller for its parameters with function code "8500" and logs each
// setting of its reply as one row, read by parameterreply.h.
#include <QString>

namespace gm {

struct JobContext;

namespace ViewJobs {

// Queries one controller. Sets ctx.readerType to the door's type. A set stop
// flag ends it before anything is sent, without a row. The hub channel is
// selected first where the line needs one (word 1200 when it fails). Up to
// four sends of 1200 ms until the reply holds "G" (type 5: one). Every row
// reads word 391 ":" the door's description; no reply gives word 395 (red),
// a short or unreadable reply "訊號不完整", a long one of no known form no row.
// A door whose reader type is not a number is refused with one red row
// before anything is sent.
void QueryParameters(JobContext& ctx, const QString& doorNo, int socketIndex);

} // namespace ViewJobs
} // namespace gm
