#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

class QLabel;

namespace varnok {

// How far a step's work has come, written by the worker and shown by the window.
class WorkProgress {
public:
    explicit WorkProgress(class StepWorkRun& run) : run_(run) {}
    // Safe to call from the worker thread; the label follows through a queued call.
    void Report(int done, int total);

private:
    StepWorkRun& run_;
};

// Runs a step's work on a worker thread while the window keeps painting. The
// user-interface thread meanwhile serves queued calls and paint events only:
// every mouse and key input and every close request is discarded, not kept
// for later, so the work still ends before the window takes input again.
// Once the work has taken longer than the progress delay, `progressLabel`
// (when given) shows "n / N" as reported, or `busyText` (the step's name)
// while nothing is reported. An exception thrown by the work is thrown again
// here, on the calling thread.
void RunStepWork(QLabel* progressLabel, const QString& busyText, const std::function<void(WorkProgress&)>& work);

// How long the work runs before its progress is shown; tests make it zero.
void SetProgressDelay(std::chrono::milliseconds delay);

// The label text for `done` of `total` lists.
QString ProgressText(int done, int total);

}  // namespace varnok
