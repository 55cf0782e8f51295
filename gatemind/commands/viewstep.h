#pragma once
// A command-window job's context: what the window hands the job when it is
// submitted, the door each step runs for, and the shape of a step. The
// dispatcher walks its table of steps; the jobs that provide the steps need
// only this.
#include "gatemind/commands/parameterupload.h"
#include "gatemind/commands/personupload.h"
#include "gatemind/commands/viewjobs.h"
#include "gatemind/link/controllers.h"
#include "gatemind/records/saverecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace gm {

struct JobContext;

namespace ViewJobs {

// What the operator decided before a blocked-card job.
struct BlockRequest {
    QString start, end;
    bool refused = false;     // the range failed its check: nothing goes out
    bool cancelled = false;   // Cancel in the question: one row, nothing sent
    bool clearFirst = false;  // Yes in the question: the persons are cleared first
    int firstBlock = 0;       // going on after a block without an answer: the block to start at
};

// What a job is given when it is submitted (taken on the UI thread).
struct ViewRequest {
    QString word;                   // the command word (the window's Tag)
    QString selectedDoor;           // the door selected in the controller tree
    QString selectedReader;         // the reader selected there (Reader.RdsNo)
    QList<Controller> controllers;  // the controller picker's list, in its order, with its Use marks
    SetupEnv setup;                 // the edition and the picker's controller count
    ClockRequest clock;             // what the clock dialog left for the clock words
    PersonPicks persons;            // the group and persons the person words send
    BlockRequest block;             // the blocked-card range and what the operator chose
    QStringList floorGroups;        // "UploadElevator": the floor groups ticked in the chooser, in list order
    SwipeSettings swipe;            // how records are stored: the answers a line owes are, before the job
};

// One door a step runs for.
struct Target {
    QString doorNo;
    int socketIndex = 0;
    int readerType = 0;  // the reader type the word hands on ("OpenDoorAll": 1)
    QString channel;     // the door's hub channel ("TimeAdjust")
    QString reader;      // the reader number of the reader words
};

// What the steps of one job share.
struct StepEnv {
    const ViewRequest& request;
    // The doors without the zone code a zone upload needs: each description
    // followed by two blanks.
    QString missingZones;
};

using Step = std::function<void(JobContext&, const Target&, StepEnv&)>;

} // namespace ViewJobs
} // namespace gm
