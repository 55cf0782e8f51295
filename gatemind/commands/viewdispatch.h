#pragma once
// The command window's dispatcher. A command word names one step, the doors
// it runs for (the door selected in the controller tree, the door of the
// selected reader, the controllers picked in the controller picker, every
// door, or none) and what follows each door (socket closed, a pause, events
// let through). The table is data; RunViewCommand walks it inside one job on
// the link thread. What the window does around it (the completion message,
// the retry offer, the missing-zone message) happens on the UI thread before
// and after the job.
#include "gatemind/commands/viewstep.h"
#include "gatemind/link/linkobserver.h"

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace gm {

struct JobContext;

namespace ViewJobs {

enum class Targets { None, SelectedDoor, ReaderDoor, Picked, EveryDoor };

// Events let through once with a 1 ms sleep: after each target, or after
// every controller of the picker's list, picked or not.
enum class Pump { No, PerTarget, EveryController };

struct AfterEach {
    bool closeSocket = false;
    int pauseMs = 0;  // a blocking pause after each target
    Pump pump = Pump::No;
};

struct ViewCommand {
    QString word;
    Targets targets = Targets::None;
    QString stepName;  // the procedure the word runs, as the console names it
    Step step;         // empty: the word runs nothing
    AfterEach after;
    bool missingZoneCheck = false;  // after the step (after the loop for picked words)
    bool emptiesRetryList = false;  // empties Upload_Temp before the step
    // A door the link kind in force does not reach (its socket index is
    // Module1::kRefusedSocket) gets one red row saying why in place of the
    // step; with this set it goes to the step, which keeps what it owes the
    // door (the deletions stay listed) and says why itself.
    bool stepTakesRefused = false;
};

// What the window does once the job has ended.
struct ViewOutcome {
    // Not empty: the doors without a zone code; the window names them with
    // "No time zone setting" and closes without the completion message.
    QString missingZones;
    // The word's step ran and not one frame left for any controller: the
    // window says so (and why) instead of the completion message.
    bool sentNothing = false;
    // Why, when it was for want of controllers: none was picked.
    bool noController = false;
    // The controllers that did not take all the job sent them (a step
    // failed, went unanswered or was refused there), in the order met: the
    // window names them instead of the completion message.
    QStringList missedDoors;
    // Cards the database bars at a controller, by why: sent so that the
    // controller refuses them, or not sent. The window says how many, once.
    QMap<QString, int> barredSent, barredNotSent;
};

// Words of our own of the dispatcher.
inline constexpr int kWordNoControllerPicked = 2153;  // a word for picked controllers with none picked
inline constexpr int kWordNothingSent = 2154;         // a job after which no frame had left; the log says why
inline constexpr int kWordNotTaken = 2385;            // %1 the controllers that did not take all of a job
inline constexpr int kWordAnswersOwed = 2389;         // %1 answers owed on a door's kept connection: nothing sent
QString dispatchWord(int n);

// Whether a word runs on the controllers the controller picker marked (the
// picked words and the batch person uploads).
bool usesPickedControllers(const QString& word);

// Every command word. UI thread.
const QList<ViewCommand>& viewCommands();
// The entry of a word, compared exactly; nullopt for a word of no entry.
std::optional<ViewCommand> findViewCommand(const QString& word);
// Puts a step in place of a word's; returns the one it replaced. UI thread.
Step setViewStep(const QString& word, Step step);

// One activation's job: looks up the selected door, runs the command's step
// for each of its targets with what follows each, and closes the last socket
// it used. A target the link kind in force does not reach is passed over
// with its row (see ViewCommand::stepTakesRefused). The hint row (word 1366)
// follows the first row of a step that got no reply, and only such a row. A
// word for picked controllers with none picked logs that, in red, and sends
// nothing. `command` nullopt: a word that runs nothing.
void RunViewCommand(JobContext& ctx, const ViewRequest& request, const std::optional<ViewCommand>& command,
                    ViewOutcome& outcome);

// Notes the controllers whose rows failed while a job runs: the row's own
// controller, else the door the job is at (`at`).
class MissedDoors : public ForwardingObserver {
public:
    MissedDoors(LinkObserver& to, QStringList& missed, ViewOutcome* outcome = nullptr)
        : ForwardingObserver(to), missed_(missed), outcome_(outcome) {}
    void logRow(const LogRow& row) override;
    QString at;

private:
    QStringList& missed_;
    ViewOutcome* outcome_;  // counts the rows of barred cards, when given
};

// Runs `body` on a context whose failed rows note their controllers in
// `outcome.missedDoors`, and whose rows of barred cards are counted there.
void NoteMissedDoors(JobContext& ctx, ViewOutcome& outcome, const std::function<void(JobContext&)>& body);
// The end of a job's box: "n" pairs of why and how many, joined; past
// twelve reasons the rest are counted ("... and N more cards").
QString BarredSummary(const ViewOutcome& outcome);

// One person's upload to one controller, as the retry sends it again.
using PersonUpload = std::function<void(JobContext&, const QString& card, const QString& pin, const QString& doorNo,
                                        int socketIndex, qint64 timeoutMs, bool elevator)>;
PersonUpload personUpload();
PersonUpload setPersonUpload(PersonUpload upload);

// Sends every person of the retry list again, in card order, from a
// snapshot of the list taken when it starts: the PIN from Employee (the
// default-PIN setting when it has none), 2800 ms a send, the elevator form
// for an elevator door; then, at each controller that takes group rights,
// the rights of the groups those cards count in (SendRightsOfPersons), so
// a card whose person frame or group rights did not arrive gets both. Rows
// with an empty card or door are passed over; a card that is no longer an
// employee's is taken off the list with a row of its own. Closes the last
// socket it used.
void RetryUploads(JobContext& ctx, const PersonUpload& upload);

// The observer of a command-window job: what the window shows (log rows,
// retry-list changes, messages) goes to `window`, everything else (status
// bar, swipes, link states, the connection log, progress) to the link's own
// observer.
class CommandWindowObserver : public ForwardingObserver {
public:
    CommandWindowObserver(LinkObserver& window, LinkObserver& link) : ForwardingObserver(link), window_(window) {}
    void logRow(const LogRow& row) override { window_.logRow(row); }
    void retryList(const QString& card, const QString& doorNo, bool listed) override {
        window_.retryList(card, doorNo, listed);
    }
    void message(const QString& text, int style, const QString& title) override { window_.message(text, style, title); }

private:
    LinkObserver& window_;
};

} // namespace ViewJobs
} // namespace gm
