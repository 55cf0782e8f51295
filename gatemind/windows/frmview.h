#pragma once
// The command window: runs one command word as a job on the controller link
// (for the door selected in the controller tree or the controllers picked in
// the picker), shows one log row per step, newest on top (red for a failed
// step, blue otherwise), and can be stopped. When the job is over it says so
// and offers to send the persons of the retry list again while any remain.
//
// The window is modal; a caller shows it with a word and a door
// (openCommandWindow) and resumes when the operator closes it. Closing it
// while a job runs stops the job at its next step. The log can be cleared
// and appended to a text file. The log is the console's one command log
// (commandLog()): a window opens on the rows logged since the last one
// closed, and its rows end when it closes. Column widths live in the settings
// (DI-Roriz\Startup\ViewColWidth<n>, twips, default 2200): read at every
// activation, stored when the window closes.
#include "gatemind/commands/viewdispatch.h"
#include "gatemind/link/linksignals.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableView;

namespace gm {

class CommandLogModel;
class ConsoleSettings;
class Link;

namespace detail {
// A job's reports, queued to the window, and the job's end.
class ViewJobSignals : public LinkSignals {
    Q_OBJECT
public:
    using LinkSignals::LinkSignals;
Q_SIGNALS:
    void jobEnded();
};
} // namespace detail

class frmView : public QDialog {
    Q_OBJECT
public:
    frmView(Link& link, ConsoleSettings& settings, QWidget* parent = nullptr);
    ~frmView() override;

    // --- controls ---
    QTableView* MSHFlexGrid1 = nullptr;  // the log
    QPushButton* cmdstop = nullptr;      // "Interrupt", shown while a job runs
    QMenuBar* menuBar = nullptr;
    QMenu* mnuEvents = nullptr;
    QAction* mnuSave = nullptr;
    QAction* mnuClear = nullptr;
    QLabel* lblTGNo = nullptr;  // hidden: a group number the person uploads read

    // The command word (set before the window shows) and its targets.
    QString Tag;
    QString SelectedDoor;
    QString SelectedReader;

    CommandLogModel* log() const { return log_; }
    // A job of this window (the command or a retry) has been submitted and
    // has not reported its end yet.
    bool jobRunning() const { return running_; }
    // Jobs of this window that have reported their end (for tests: a job
    // that logged nothing has ended all the same).
    int endedJobs() const { return endedJobs_; }

    // Captions from the word table.
    void LoadCaptions();
    // Shows (true) or hides the Stop button; the log takes the rest.
    void LayoutWindow(bool stopVisible);
    // What showing the window runs: clears the stop flag, empties the retry
    // list, restores the column widths and submits the word's job.
    void Form_Activate();
    void cmdstop_Click();
    void mnuClear_Click();
    void mnuSave_Click();

    // Column widths in twips.
    int colWidth(int col) const;
    void setColWidth(int col, int twips);

    // The save dialog (tests replace it): the chosen path, "" when cancelled.
    using FileChooser =
        std::function<QString(const QString& startFolder, const QString& proposedName, const QString& filter)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // Shows a window for the word and door modally; returns when it closed.
    static void open(Link& link, ConsoleSettings& settings, const QString& word, const QString& doorNo,
                     QWidget* parent, const QString& reader = QString());

    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::shared_ptr<detail::ViewJobSignals> newSignals();
    void jobEnded(const std::shared_ptr<ViewJobs::ViewOutcome>& outcome);
    void offerRetry();
    void retryEnded(const std::shared_ptr<ViewJobs::ViewOutcome>& outcome);
    // A deletion job whose cards some controller still holds.
    bool deletionsLeft() const;
    // The word's closing message: "Complete setting", or, when no frame left
    // for any controller, what was not sent and why (no "Complete setting"
    // for a job that left cards owed: the offer that follows names them).
    void sayJobEnded(const ViewJobs::ViewOutcome& outcome);
    // The controllers that did not take it all, whatever else is owed; else
    // "Complete setting" when `nothingOwed`.
    void sayComplete(const ViewJobs::ViewOutcome& outcome, bool nothingOwed);
    // Blocks a silent controller left and deletions that got no answer,
    // offered once the job has ended.
    void offerUnfinished();
    void saveColumnWidths() const;
    int twipsToPixels(int twips) const;
    int pixelsToTwips(int pixels) const;

    Link& link_;
    ConsoleSettings& settings_;
    CommandLogModel* log_ = nullptr;
    QWidget* client_ = nullptr;
    bool activated_ = false;
    bool running_ = false;
    int endedJobs_ = 0;
    ViewJobs::BlockRequest blockRequest_;
    FileChooser chooseFile_;
};

// Makes the command window the opener of command words
// (openCommandWindow) and registers the main window's toolbar button "view",
// which shows the window with the word a job without it left ("TimeAdjust"
// after a scheduled clock adjustment), or none.
void registerCommandWindow();

} // namespace gm
