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

namespace kva::test {

// Runs `act` once `holds` is true, looked at now and then every 10 ms, for
// at most 5 s (scaled).
inline void whenTrue(std::function<bool()> holds, std::function<void()> act) {
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [holds, act, poll](int left) {
        if (holds()) {
            act();
            *poll = nullptr;
            return;
        }
        if (left > 0) QTimer::singleShot(10, [poll, left] {
            if (*poll) (*poll)(left - 1);
        });
    };
    (*poll)(patienceMs(5000) / 10);
}

// Runs `act` on the modal dialog named `name` as soon as it is up (polled
// every 10 ms, for at most 5 s, scaled); *found is set when it was. `found` must
// outlive the poll: wait for it (or for the dialog) before it goes.
inline void whenUp(const QString& name, std::function<void(QDialog*)> act, bool* found) {
    auto up = [name] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        return dlg && dlg->objectName() == name ? dlg : nullptr;
    };
    QTimer::singleShot(0, [up, act, found] {
        whenTrue([up] { return up() != nullptr; }, [up, act, found] {
            *found = true;
            act(up());
        });
    });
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
