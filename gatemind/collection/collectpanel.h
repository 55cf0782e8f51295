#pragma once
// What status panel 1 says while collection runs, beyond word 369 "Data
// collecting": the doors that wait for the database, records that may be
// lost, cards that asked to pass and were not answered, doors that share
// one address on one line, notes of record requests out that cannot be
// written, doors collected without their locks, and record files refused
// for being the database's own.
#include "gatemind/link/linkobserver.h"
#include "gatemind/records/recordfiles.h"

#include <QString>
#include <QStringList>

namespace gm::Module1 {

// Status panel 1 while collection runs: a line for each thing, said short,
// and a note that says each in full. First a serial line that went away
// (ShowLineTrouble), nothing being collected on it meanwhile; then, for a
// while after they were found, records that may have been lost, records
// that were not stored and cards not answered, each with its count (or
// card) and door first: the most pressing facts, which a narrow window must
// still show. Then the doors that wait for the database,
// while any does; the doors that share an address on their line, for as
// long as they do; the notes of record requests out that cannot be written,
// one line for each reason, for as long as they cannot; each record file
// the settings name that is refused for being the database's, for as long
// as it is (the error hook's note of it lasts only until the next pass);
// and last word 369, unless a door waits (a pass that starts must not put
// "Data collecting" over a wait that lasts).
PanelText CollectingText(const RecordFileSettings& files);

// The console's serial line that went away and is not back
// (LinkSession::serialTrouble, looked at as each pass starts); empty: none.
void ShowLineTrouble(const PanelText& trouble);
// What the panel says of a door that waits for the database; an empty text:
// the door no longer waits.
void ShowWaitingDoor(const QString& doorNo, const QString& text);
// What the note says of records that may be lost at a door: the count and
// "may be lost" first, then the door and why (the panel's line says all but
// the why).
QString MayBeLostNote(const QString& doorNo, int records, const QString& cause);
// Records that may be lost at a door, said until `untilMs` on the clock.
void ShowMayBeLost(const QString& doorNo, int records, const QString& cause, qint64 untilMs);
// A card that asked to pass at a door and was not answered (`text` says it
// in full), said until `untilMs` on the clock: the last one of the door.
void ShowUnanswered(const QString& doorNo, const QString& card, const QString& when, const QString& text,
                    qint64 untilMs);
// A card that asked to pass at a door and got no answer, for `why`: named
// once, in the error log (as `where`) and on status panel 1 (ShowUnanswered,
// for ten minutes), with its door, card and time; `observer` shows the
// panel's new text.
void NameUnanswered(LinkObserver& observer, const RecordFileSettings& files, const QString& doorNo,
                    const QString& card, const QString& when, const QString& why, const QString& where);
// `records` kept apart at a door, that no door on its line can be told by
// (`text` says it in full), said until `untilMs` on the clock.
void ShowKeptApart(const QString& doorNo, int records, const QString& text, qint64 untilMs);
// Doors that share one address on one line, said for as long as they do:
// `key` tells that sharing (its line, address and doors), `doors` are its
// doors, `text` says it in full. True when it is new to the panel (the
// caller names it in the error log then, once).
bool ShowSharedAddress(const QString& key, const QStringList& doors, const QString& address, const QString& text);
// The door shares no address any more, or only by `key`: any other sharing
// it was said in is no longer said (true when one was).
bool EndSharedAddress(const QString& doorNo, const QString& key = {});
// A door's note of its record requests out (older::noteAsked) cannot be
// written, for `why`: said for as long as it lasts, one line for each
// reason with its doors. True when the panel says something new of the
// door; *fresh: no door's note failed for `why` until now (the caller names
// it in the error log then, once).
bool ShowUnwrittenNote(const QString& doorNo, const QString& why, bool* fresh);
// The door's note is written again: true when the panel said it could not
// be; *over: the reason it could not, when no door's note fails for it any
// more (else empty).
bool EndUnwrittenNote(const QString& doorNo, QString* over);
// A door none of whose records can be read (every one came damaged, none
// was stored: its card length or reader type is not what its controller
// writes), said for as long as it lasts (`text` says it in full). True when
// it is new to the panel (the caller names it in the error log then, once).
bool ShowUnreadableDoor(const QString& doorNo, const QString& text);
// A record of the door was stored: true when the panel said it could not be.
bool EndUnreadableDoor(const QString& doorNo);
// Doors are collected without their collection locks, which the site's
// file system does not give (`why`): said for as long as it lasts, with the
// word that no two workstations may collect the site. True when it is new
// to the panel or its reason is (the caller names it in the error log then,
// once); EndNoDoorLocks: locks are had again (true when the panel said it).
bool ShowNoDoorLocks(const QString& why);
bool EndNoDoorLocks();
// The panel's word on doors collected without their locks, in full.
QString NoDoorLocksText(const QString& why);
// Forgets what the panel says of the doors (tests: the console started
// afresh).
void ForgetPanelTexts();

} // namespace gm::Module1
