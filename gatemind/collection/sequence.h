#pragma once
// Following the sequence numbers of the records an older controller hands
// out, per door. A number that is not the next one expected is repaired only
// when the collector says the sequence is out of order already (seqInOrder
// false): the record goes to the month's ErrLog.txt and the controller's
// read pointer is set to the number expected ("BC"), once, on the door's link.
#include <QString>

namespace gm {

struct JobContext;

namespace Module1 {

void CheckSequence(JobContext& ctx, const QString& doorNo, const QString& address, const QString& record, int seq,
                   bool& seqInOrder, int socketIndex);
// The last number seen at the door (0 before the first), and a fresh start.
int LastSequence(const QString& doorNo);
void ResetSequences();

} // namespace Module1
} // namespace gm
