#pragma once
// A LinkObserver that turns every report into a Qt signal. Signals are
// emitted on the link thread; a receiver living on the UI thread, connected
// with the default (automatic) connection, gets them queued on its own
// thread, in order. The main window can use it as its observer:
//
//   gm::LinkSignals signals_;
//   gm::Link link(&signals_);
//   connect(&signals_, &gm::LinkSignals::logRow, commandLogModel, &gm::CommandLogModel::addRow);
#include "gatemind/link/linkobserver.h"

#include <QObject>

Q_DECLARE_METATYPE(gm::LogRow)
Q_DECLARE_METATYPE(gm::SwipeRow)
Q_DECLARE_METATYPE(gm::DoorLinkState)

namespace gm {

class LinkSignals : public QObject, public LinkObserver {
    Q_OBJECT
public:
    explicit LinkSignals(QObject* parent = nullptr);

    void status(int panel, const QString& text, const QString& note) override {
        Q_EMIT statusChanged(panel, text, note);
    }
    void logRow(const LogRow& row) override { Q_EMIT logRowAdded(row); }
    void swipe(const SwipeRow& row) override { Q_EMIT swiped(row); }
    void progress(int value, int maximum) override { Q_EMIT progressChanged(value, maximum); }
    void linkState(const DoorLinkState& state) override { Q_EMIT linkStateChanged(state); }
    void retryList(const QString& card, const QString& doorNo, bool listed) override {
        Q_EMIT retryListChanged(card, doorNo, listed);
    }
    void tcpLog(const QString& line) override { Q_EMIT tcpLogLine(line); }
    void runButtons(bool idle) override { Q_EMIT runButtonsChanged(idle); }
    void message(const QString& text, int style, const QString& title) override { Q_EMIT messageRaised(text, style, title); }
    void settingChanged(const QString& key, const QString& value) override { Q_EMIT settingRequested(key, value); }
    void settingRecorded(const QString& key, const QString& value) override { Q_EMIT settingToStore(key, value); }

Q_SIGNALS:
    void statusChanged(int panel, const QString& text, const QString& note);
    void logRowAdded(const gm::LogRow& row);
    void swiped(const gm::SwipeRow& row);
    void progressChanged(int value, int maximum);
    void linkStateChanged(const gm::DoorLinkState& state);
    void retryListChanged(const QString& card, const QString& doorNo, bool listed);
    void tcpLogLine(const QString& line);
    void runButtonsChanged(bool idle);
    void messageRaised(const QString& text, int style, const QString& title);
    void settingRequested(const QString& key, const QString& value);
    void settingToStore(const QString& key, const QString& value);
};

} // namespace gm
