#pragma once
// What status panel 1 says while collection runs, beyond word 369 "Data
// collecting": the doors that wait for the database, records that may be
// lost, and record files refused for being the database's own.
#include "gatemind/records/recordfiles.h"

#include <QString>

namespace gm::Module1 {

// Status panel 1 while collection runs: the doors that wait for the
// database while any does (a pass that starts must not put "Data
// collecting" over a wait that lasts), else word 369; then what may have
// been lost, for a while after it was found; then each record file the
// settings name that is refused for being the database's, for as long as it
// is (the error hook's note of it lasts only until the next pass).
QString CollectingText(const RecordFileSettings& files);

// What the panel says of a door that waits for the database; an empty text:
// the door no longer waits.
void ShowWaitingDoor(const QString& doorNo, const QString& text);
// Records that may be lost at a door, said until `untilMs` on the clock.
void ShowMayBeLost(const QString& doorNo, const QString& text, qint64 untilMs);
// Records kept apart at a door, that no door on its line can be told by,
// said until `untilMs` on the clock.
void ShowKeptApart(const QString& doorNo, const QString& text, qint64 untilMs);
// Forgets what the panel says of the doors (tests: the console started
// afresh).
void ForgetPanelTexts();

} // namespace gm::Module1
