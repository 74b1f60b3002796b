/*
 * Runs a step's work on a worker thread while the calling thread spins a local event loop that
 * keeps the window painting. An application-wide event filter drops the user's input for the whole
 * run. The worker reports counts into atomics, and a queued call shows them on the label once the
 * delay has passed. An exception from the work is caught on the worker, kept as an exception_ptr,
 * and thrown again on the caller after the filter and run are gone.
 */
#include "StepWork.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>
#include <utility>

namespace varnok {

namespace {

// Read at each run's start and at each Show; SetProgressDelay changes it for later runs.
std::chrono::milliseconds progressDelay{500};

// Swallows the user's input for as long as it is installed on the application.
class InputDiscarder : public QObject {
public:
    InputDiscarder() { qApp->installEventFilter(this); }
    ~InputDiscarder() override { qApp->removeEventFilter(this); }

protected:
    // Returning true drops the event for good; Close is among them, so the window cannot be closed
    // mid-work.
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }
};

}  // namespace

QString ProgressText(int done, int total)
{
    return QStringLiteral("Збереження списків: %1 / %2").arg(done).arg(total);
}

class StepWorkRun : public QObject {
public:
    StepWorkRun(QLabel* label, QString busyText) : label_(label), busyText_(std::move(busyText))
    {
        elapsed_.start();
        // Progress reported before the delay shows once the delay is over.
        QTimer::singleShot(progressDelay, this, [this] { Show(); });
    }

    void Report(int done, int total)
    {
        done_.store(done);
        total_.store(total);
        // One queued call at a time: the label shows the latest count, not every one.
        if (!updatePending_.exchange(true))
            QMetaObject::invokeMethod(
                this, [this] {
                    updatePending_.store(false);
                    Show();
                },
                Qt::QueuedConnection);
    }

private:
    void Show()
    {
        const int total = total_.load();
        // Before the delay, or with no total and an empty busy text, nothing is shown.
        if (!label_ || (total <= 0 && busyText_.isEmpty()) || elapsed_.elapsed() < progressDelay.count())
            return;
        label_->setText(total > 0 ? ProgressText(done_.load(), total) : busyText_);
        label_->adjustSize();
        label_->show();
    }

    QLabel* label_;
    QString busyText_;
    QElapsedTimer elapsed_;
    std::atomic<int> done_{0};
    std::atomic<int> total_{0};
    std::atomic<bool> updatePending_{false};
};

void WorkProgress::Report(int done, int total)
{
    run_.Report(done, total);
}

void RunStepWork(QLabel* progressLabel, const QString& busyText, const std::function<void(WorkProgress&)>& work)
{
    std::exception_ptr failure;
    {
        InputDiscarder discarder;
        StepWorkRun run(progressLabel, busyText);
        WorkProgress progress(run);
        QEventLoop loop;
        // The lambda captures the locals by reference; they outlive it because the thread is
        // waited for before the scope ends.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            try {
                work(progress);
            } catch (...) {
                failure = std::current_exception();
            }
        }));
        // The connection is queued across threads, so a quit posted before exec starts is still
        // handled inside exec.
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        loop.exec();
        // finished is emitted before the thread has fully returned, so the wait is still needed
        // before the thread object goes.
        thread->wait();
    }
    // Hidden after the run is destroyed, which drops its pending queued calls, so no late Show can
    // bring the label back.
    if (progressLabel)
        progressLabel->hide();
    if (failure)
        std::rethrow_exception(failure);
}

void SetProgressDelay(std::chrono::milliseconds delay)
{
    progressDelay = delay;
}

}  // namespace varnok
