#pragma once
// What status panel 1 says while collection runs, beyond word 369 "Data
// collecting": the doors that wait for the database, records that may be
// lost, doors that share one address on one line, and record files refused
// for being the database's own.
#include "gatemind/records/recordfiles.h"

#include <QString>
#include <QStringList>

namespace gm::Module1 {

// Status panel 1 while collection runs: the doors that wait for the
// database while any does (a pass that starts must not put "Data
// collecting" over a wait that lasts), else word 369; then what may have
// been lost, for a while after it was found; then the doors that share an
// address on their line, for as long as they do; then each record file the
// settings name that is refused for being the database's, for as long as it
// is (the error hook's note of it lasts only until the next pass).
QString CollectingText(const RecordFileSettings& files);

// What the panel says of a door that waits for the database; an empty text:
// the door no longer waits.
void ShowWaitingDoor(const QString& doorNo, const QString& text);
// Records that may be lost at a door as the panel says them: the count and
// "may be lost" first (a narrow window cuts the rest off), then the door
// and why.
QString MayBeLostNote(const QString& doorNo, int records, const QString& cause);
// Records that may be lost at a door, said until `untilMs` on the clock.
void ShowMayBeLost(const QString& doorNo, int records, const QString& cause, qint64 untilMs);
// Records kept apart at a door, that no door on its line can be told by,
// said until `untilMs` on the clock.
void ShowKeptApart(const QString& doorNo, const QString& text, qint64 untilMs);
// Doors that share one address on one line, said for as long as they do:
// `key` tells that sharing (its line, address and doors), `doors` are its
// doors. True when it is new to the panel (the caller names it in the error
// log then, once).
bool ShowSharedAddress(const QString& key, const QStringList& doors, const QString& text);
// The door shares no address any more, or only by `key`: any other sharing
// it was said in is no longer said (true when one was).
bool EndSharedAddress(const QString& doorNo, const QString& key = {});
// Forgets what the panel says of the doors (tests: the console started
// afresh).
void ForgetPanelTexts();

} // namespace gm::Module1
