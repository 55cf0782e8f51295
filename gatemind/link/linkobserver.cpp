/*
 * Collects what a job reports in lists, one for each kind of report, so order is kept within a
 * kind but not between kinds. Recording methods append and getters return copies, all under one
 * mutex, so a job's thread can write while another reads. The mutex is not recursive: a method
 * here that called another while holding it would deadlock.
 */
#include "gatemind/link/linkobserver.h"

#include <QMutexLocker>

namespace gm {

void RecordingObserver::status(int panel, const QString& text, const QString& note) {
    QMutexLocker l(&mutex_);
    statuses_.append({panel, text, note});
}
void RecordingObserver::logRow(const LogRow& row) {
    QMutexLocker l(&mutex_);
    logRows_.append(row);
}
void RecordingObserver::swipe(const SwipeRow& row) {
    QMutexLocker l(&mutex_);
    swipes_.append(row);
}
void RecordingObserver::progress(int value, int maximum) {
    QMutexLocker l(&mutex_);
    // A maximum of 0 is kept as an entry like any other value.
    progresses_.append({value, maximum});
}
void RecordingObserver::linkState(const DoorLinkState& state) {
    QMutexLocker l(&mutex_);
    linkStates_.append(state);
}
void RecordingObserver::retryList(const QString& card, const QString& doorNo, bool listed) {
    QMutexLocker l(&mutex_);
    // This is a history, not the current retry list: a card put on and then taken off leaves two
    // entries, true then false.
    retries_.append({card, doorNo, listed});
}
void RecordingObserver::tcpLog(const QString& line) {
    QMutexLocker l(&mutex_);
    tcpLines_.append(line);
}
void RecordingObserver::runButtons(bool idle) {
    QMutexLocker l(&mutex_);
    runButtons_.append(idle);
}
void RecordingObserver::message(const QString& text, int style, const QString& title) {
    QMutexLocker l(&mutex_);
    messages_.append({text, style, title});
}

void RecordingObserver::settingRecorded(const QString& key, const QString& value) {
    QMutexLocker l(&mutex_);
    // "AutoRev" with "False" is kept as "AutoRev=False".
    recorded_.append(key + QLatin1Char('=') + value);
}

QList<RecordingObserver::Status> RecordingObserver::statuses() const {
    QMutexLocker l(&mutex_);
    // The copy is made before the lock is released, so later reports don't change what the caller
    // holds. Two getter calls in a row are two separate moments.
    return statuses_;
}
QList<LogRow> RecordingObserver::logRows() const {
    QMutexLocker l(&mutex_);
    return logRows_;
}
QList<SwipeRow> RecordingObserver::swipes() const {
    QMutexLocker l(&mutex_);
    return swipes_;
}
QList<RecordingObserver::Progress> RecordingObserver::progresses() const {
    QMutexLocker l(&mutex_);
    return progresses_;
}
QList<DoorLinkState> RecordingObserver::linkStates() const {
    QMutexLocker l(&mutex_);
    return linkStates_;
}
QList<RecordingObserver::Retry> RecordingObserver::retries() const {
    QMutexLocker l(&mutex_);
    return retries_;
}
QStringList RecordingObserver::tcpLines() const {
    QMutexLocker l(&mutex_);
    return tcpLines_;
}
QList<bool> RecordingObserver::runButtonStates() const {
    QMutexLocker l(&mutex_);
    return runButtons_;
}
QList<RecordingObserver::Message> RecordingObserver::messages() const {
    QMutexLocker l(&mutex_);
    return messages_;
}
QStringList RecordingObserver::recordedSettings() const {
    QMutexLocker l(&mutex_);
    return recorded_;
}
void RecordingObserver::clear() {
    // One lock spans all the lists, so no report lands between two clears and no getter sees them
    // half emptied.
    QMutexLocker l(&mutex_);
    recorded_.clear();
    statuses_.clear();
    logRows_.clear();
    swipes_.clear();
    progresses_.clear();
    linkStates_.clear();
    retries_.clear();
    tcpLines_.clear();
    runButtons_.clear();
    messages_.clear();
}

} // namespace gm
