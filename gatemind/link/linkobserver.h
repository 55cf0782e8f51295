#pragma once
// How controller jobs report to whoever shows them. Jobs run on the link
// thread and call these methods there; the main window implements them by
// queueing the values to its own thread (never touch a widget directly in
// an override), tests by recording them (RecordingObserver).
//
// Every method has an empty default, so an implementation overrides only
// what it shows. None may block or ask the operator anything: a job goes on
// as soon as the call returns.
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

namespace gm {

// One row of the command log: what was done, when, and the result text.
// `failed` comes from the step's verdict and alone picks the colour
// (failed: dark red RGB 128,0,0; otherwise dark blue RGB 0,0,128).
struct LogRow {
    QString event;
    QDateTime time;
    QString result;
    bool failed = false;
    QString doorNo;  // the controller the row is about, where the step names it
    // A row about a card the database bars at that controller: why, and
    // whether a frame went that makes the controller refuse it.
    QString barredWhy;
    bool barredSent = false;
};

// One swipe for the live panel and the list of the last swipes.
// `color` is RGB (0xRRGGBB): 0xFF0000 red for a refusal or alarm,
// 0x0000FF blue for an accepted or neutral event.
struct SwipeRow {
    QString card, empId, name, door, status, inOut, dateText;
    QString photoPath;   // the employee's PhotoPath as stored (the window finds the file); empty: none
    QString recordsLeft; // the controller's count of records still to fetch, as the panel shows it now
    // The record carries no count: recordsLeft is the last one shown, and
    // the panel's count keeps its colour.
    bool countless = false;
    quint32 color = 0x0000FF;
};

// A door's link went down or came back. A down door is shown once in the
// list of disconnected doors (keyed by its number) with its name, the word
// "Disconnect" and `since`; an up door leaves that list.
struct DoorLinkState {
    QString doorNo;
    QString doorName;
    bool up = false;
    QDateTime since;
};

// What a status-bar panel says: `text`, a line for each thing, the most
// pressing first and each said short (a narrow panel shows the first one
// whole and cuts the rest), and `note`, its tool tip: each thing in full,
// where the text says it short; empty where the text says all.
struct PanelText {
    QString text;
    QString note;
};

class LinkObserver {
public:
    virtual ~LinkObserver() = default;

    // A status-bar panel (1 the job's text, 2 link counters, 3 the
    // connection indicator: non-empty text means "connected" and the main
    // window shows its "connect" picture beside it), with a note for its
    // tool tip (see PanelText).
    virtual void status(int panel, const QString& text, const QString& note = {}) {}
    void status(int panel, const PanelText& said) { status(panel, said.text, said.note); }
    // A command-log row (the command window's log grid).
    virtual void logRow(const LogRow& row) {}
    // A decoded swipe.
    virtual void swipe(const SwipeRow& row) {}
    // Progress of a job; maximum 0 hides the bar.
    virtual void progress(int value, int maximum) {}
    // A door's link state changed.
    virtual void linkState(const DoorLinkState& state) {}
    // A person was put on (listed true) or taken off the retry list.
    virtual void retryList(const QString& card, const QString& doorNo, bool listed) {}
    // A line of the TCP connection log (the link dialog's ListTCP).
    virtual void tcpLog(const QString& line) {}
    // The start/stop state of the collecting buttons (idle: start enabled).
    virtual void runButtons(bool idle) {}
    // A message for the operator, shown without holding the job up
    // (style: kva::MsgStyle codes). Nothing is answered.
    virtual void message(const QString& text, int style, const QString& title) {}
    // The link changed a console setting for this run (key as stored, value
    // as stored text), e.g. AutoRev "False" when an address cannot be used.
    // The settings owner takes it on the UI thread.
    virtual void settingChanged(const QString& key, const QString& value) {}
    // The link learned a console setting that is kept (key as stored, value
    // as stored text), e.g. the adapter a serial line was opened on. The
    // settings owner takes it and stores it, on the UI thread.
    virtual void settingRecorded(const QString& key, const QString& value) {}
};

// Passes every report on to another observer; a subclass takes over the
// reports it handles otherwise.
class ForwardingObserver : public LinkObserver {
public:
    explicit ForwardingObserver(LinkObserver& to) : to_(to) {}
    void status(int panel, const QString& text, const QString& note) override { to_.status(panel, text, note); }
    void logRow(const LogRow& row) override { to_.logRow(row); }
    void swipe(const SwipeRow& row) override { to_.swipe(row); }
    void progress(int value, int maximum) override { to_.progress(value, maximum); }
    void linkState(const DoorLinkState& state) override { to_.linkState(state); }
    void retryList(const QString& card, const QString& doorNo, bool listed) override {
        to_.retryList(card, doorNo, listed);
    }
    void tcpLog(const QString& line) override { to_.tcpLog(line); }
    void runButtons(bool idle) override { to_.runButtons(idle); }
    void message(const QString& text, int style, const QString& title) override { to_.message(text, style, title); }
    void settingChanged(const QString& key, const QString& value) override { to_.settingChanged(key, value); }
    void settingRecorded(const QString& key, const QString& value) override { to_.settingRecorded(key, value); }

protected:
    LinkObserver& to_;
};

// Records every call; thread-safe. Tests read the lists after a job ends.
class RecordingObserver : public LinkObserver {
public:
    void status(int panel, const QString& text, const QString& note) override;
    void logRow(const LogRow& row) override;
    void swipe(const SwipeRow& row) override;
    void progress(int value, int maximum) override;
    void linkState(const DoorLinkState& state) override;
    void retryList(const QString& card, const QString& doorNo, bool listed) override;
    void tcpLog(const QString& line) override;
    void runButtons(bool idle) override;
    void message(const QString& text, int style, const QString& title) override;
    void settingRecorded(const QString& key, const QString& value) override;

    struct Status { int panel; QString text; QString note; };
    struct Retry { QString card, doorNo; bool listed; };
    struct Message { QString text; int style; QString title; };
    struct Progress { int value, maximum; };

    QList<Status> statuses() const;
    QList<LogRow> logRows() const;
    QList<SwipeRow> swipes() const;
    QList<Progress> progresses() const;
    QList<DoorLinkState> linkStates() const;
    QList<Retry> retries() const;
    QStringList tcpLines() const;
    QList<bool> runButtonStates() const;
    QList<Message> messages() const;
    // The settings recorded, each "key=value", in order.
    QStringList recordedSettings() const;
    void clear();

private:
    mutable QMutex mutex_;
    QList<Status> statuses_;
    QList<LogRow> logRows_;
    QList<SwipeRow> swipes_;
    QList<Progress> progresses_;
    QList<DoorLinkState> linkStates_;
    QList<Retry> retries_;
    QStringList tcpLines_;
    QList<bool> runButtons_;
    QList<Message> messages_;
    QStringList recorded_;
};

} // namespace gm
