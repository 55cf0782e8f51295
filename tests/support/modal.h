#pragma once
// Driving modal dialogs from a test: act on a dialog as soon as it is the
// active modal window (the command that opens it is still inside exec()).
#include "tests/support/patience.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace kva::test {

// A poll started by whenTrue() or whenUp(). It ends by itself once it has
// acted, after its ceiling, or when the test that started it is over;
// cancel() ends it at once (a test whose dialog rightly never came ends its
// poll before what the poll would write to goes).
class Poll {
public:
    void cancel() const { *stopped_ = true; }
    bool stopped() const {
        return *stopped_ || ::testing::UnitTest::GetInstance()->current_test_info() != test_;
    }

private:
    std::shared_ptr<bool> stopped_ = std::make_shared<bool>(false);
    const ::testing::TestInfo* test_ = ::testing::UnitTest::GetInstance()->current_test_info();
};

// Runs `act` once `holds` is true, looked at now and then every 10 ms, for
// at most a minute (scaled; a window a job opens may take that long on a
// busy machine).
inline Poll whenTrue(std::function<bool()> holds, std::function<void()> act, Poll poll = {}) {
    auto step = std::make_shared<std::function<void(int)>>();
    *step = [holds, act, step, poll](int left) {
        if (poll.stopped()) {
            *step = nullptr;
            return;
        }
        if (holds()) {
            act();
            *step = nullptr;
            return;
        }
        if (left > 0) QTimer::singleShot(10, [step, left] {
            if (*step) (*step)(left - 1);
        });
        else *step = nullptr;
    };
    (*step)(longEnough() / 10);
    return poll;
}

// Runs `act` on the modal dialog named `name` as soon as it is up (polled
// every 10 ms, for at most a minute, scaled); *found is set when it was.
// `found` must outlive the poll: wait for it (or for the dialog) before it
// goes, or cancel the poll.
inline Poll whenUp(const QString& name, std::function<void(QDialog*)> act, bool* found) {
    auto up = [name] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return dlg && dlg->objectName() == name ? dlg : nullptr;
    };
    const Poll poll;
    QTimer::singleShot(0, [up, act, found, poll] {
        whenTrue([up] { return up() != nullptr; }, [up, act, found] {
            *found = true;
            act(up());
        }, poll);
    });
    return poll;
}

// Whether a top-level window of that name is showing.
inline bool anyVisible(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return true;
    return false;
}

// The three ways out of a dialog that keep nothing: its Cancel button
// (`cmdCancel`), Escape, and the window's close.
enum class LeaveBy { Cancel, Escape, Close };

inline void leaveDialog(QDialog* dlg, LeaveBy way) {
    QPointer<QDialog> d(dlg);
    switch (way) {
    case LeaveBy::Cancel: dlg->findChild<QPushButton*>("cmdCancel")->click(); break;
    case LeaveBy::Escape: QTest::keyClick(dlg, Qt::Key_Escape); break;
    case LeaveBy::Close: dlg->close(); break;
    }
    if (d && d->isVisible()) d->close();
}

} // namespace kva::test
