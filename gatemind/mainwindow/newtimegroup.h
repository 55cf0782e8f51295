#pragma once
// The Setting menu's "Add Access Group": adds or removes whole access
// groups (time groups) in a batch. A positive count appends that many
// groups, each with a rights row (TGSetting, ZZ "00", no right) for every door; a
// negative count removes that many groups from the top of the numbering,
// with their rights rows.
#include <QList>
#include <QSqlDatabase>
#include <QString>

class QWidget;

namespace gm {

struct TimeGroupChange {
    bool ok = false;
    QList<int> added;        // numbers of the new groups
    QList<int> removed;      // numbers of the removed groups
    QList<int> withMembers;  // groups whose removal was refused (members in Encode)
    QString error;           // the database's reason for a failure
};

// The count typed into the prompt: a number rounded to a whole one (a half
// to the even neighbour) within -32768..32767; anything else (cancelled,
// empty, not a number, out of range) is 0.
int timeGroupCountOf(const QString& answer);

// Adds count groups numbered on from the highest number in use, or removes
// the -count highest-numbered groups. Groups whose number is not a whole
// number are neither counted nor removed. A removal is refused as a whole
// when any of those groups still has members. Everything happens in one
// transaction: on any failure nothing changes. Open record sets of TimeGroup
// and TGsetting are read again afterwards.
TimeGroupChange changeTimeGroups(const QSqlDatabase& db, int count);

// The menu command: asks for the count (word 1563, title word 1205, default
// "1"), makes the change and tells the result: word 1207 when it was made
// (also when nothing was asked for), the groups that still have members, or
// the failure.
void NewTimeGroup_Click(QWidget* parent = nullptr);

} // namespace gm
