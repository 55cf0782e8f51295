#pragma once
// One long run of the record windows (an export, an import, a purge, a
// conversion) on a worker thread with its own connection: the window's
// progress bar and the main window's follow it, its stop button ends the
// whole run, and `then` gets the outcome on the window's thread. One run at
// a time per window.
#include "common/export.h"
#include "common/runquery.h"

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <functional>

namespace gm::reports {

class RecordJob {
public:
    RecordJob(QObject* owner, QProgressBar* bar, QPushButton* stop) : owner_(owner), bar_(bar), stop_(stop) {
        if (stop_) {
            stop_->hide();
            QObject::connect(stop_, &QPushButton::clicked, owner_, [this] { requestStop(); });
        }
        if (bar_) bar_->hide();
    }
    bool running() const { return running_; }
    void requestStop() const { handle_.requestStop(); }

    // job(task) runs on the worker; then(result) on the owner's thread.
    template <class Job, class Then>
    void start(Job job, Then then) {
        running_ = true;
        if (stop_) stop_->show();
        if (bar_) {
            bar_->setRange(0, 0);
            bar_->show();
        }
        QPointer<QProgressBar> bar = bar_;
        handle_ = kva::runQuery(
            std::move(job), owner_,
            [this, then](auto result) mutable {
                finish();
                then(std::move(result));
            },
            [bar](qint64 value, qint64 maximum) {
                // Bars count in int: large runs are shown in thousandths.
                const int max = maximum > 0 ? 1000 : 0;
                const int v = maximum > 0 ? int(qMin<qint64>(1000, value * 1000 / maximum)) : 0;
                if (bar) bar->setRange(0, max), bar->setValue(v);
                if (const auto& p = kva::mainProgress(); p.set) p.set(v, max);
            });
    }

private:
    void finish() {
        running_ = false;
        if (stop_) stop_->hide();
        if (bar_) bar_->hide();
        if (const auto& p = kva::mainProgress(); p.end) p.end();
    }
    QObject* owner_;
    QProgressBar* bar_;
    QPushButton* stop_;
    kva::QueryHandle handle_;
    bool running_ = false;
};

} // namespace gm::reports
