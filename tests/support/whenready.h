#pragma once
// Acting on a modal dialog only once it has reached a state (a job it started
// has ended, a list has filled), for tests under GoogleTest.
#include "tests/support/patience.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace kva::test {

// Runs `act` on the modal window named `name` once `ready` holds for it; a
// window that never gets there is closed (after 3000 looks 5 ms apart,
// scaled), so the test cannot hang.
inline void whenReady(const QString& name, std::function<bool(QDialog*)> ready, std::function<void(QDialog*)> act) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [=] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (d && d->objectName() == name && ready(d)) {
            act(d);
            return;
        }
        if (++*tries > patienceMs(3000)) {
            ADD_FAILURE() << name.toStdString() << " never got ready";
            if (d) d->reject();
            return;
        }
        QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(0, *poll);
}

} // namespace kva::test
