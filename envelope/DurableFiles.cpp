/*
 * Flushes written files to disk in batches, with helper threads that are started when a batch is
 * first needed. Add queues files and, once batch_ of them are unflushed, raises flushTo_ and wakes
 * the helpers. The helpers and Finish share next_, flushTo_, busy_ and the failure record under
 * mutex_. Finish flushes on the caller too, waits for the flushes in progress, then flushes the
 * folders.
 */
#include "DurableFiles.h"

#include "WorkerThreads.h"
#include "varnok/EnvelopeFormat.h"

#include <algorithm>
#include <new>
#include <utility>

namespace varnok {

DurableFiles::DurableFiles(FileFlush flush, unsigned threads, size_t batch)
    : flush_(std::move(flush)), threads_(threads), batch_(batch)
{
}

DurableFiles::~DurableFiles()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& helper : helpers_)
        helper.join();
}

// The helpers wait on the disk, not on the processor: more of them than
// cores lets their flushes go together. Without any, Finish flushes alone.
void DurableFiles::StartHelpers()
{
    // If StartThreads fails, threads_ drops to the helpers that did start plus the caller.
    if (!StartThreads(helpers_, std::max(threads_, 1u) - 1, [this] { Help(); }))
        threads_ = unsigned(helpers_.size()) + 1;
}

void DurableFiles::Add(const QString& path, const QString& failure)
{
    std::unique_lock<std::mutex> lock(mutex_);
    files_.push_back({path, failure});
    // With batch_ 8, the helpers are woken only once 8 files have been queued past the last
    // flushTo_.
    if (files_.size() - flushTo_ < batch_)
        return;
    flushTo_ = files_.size();
    StartHelpers();
    lock.unlock();
    changed_.notify_all();
}

// Flushes the next file to flush, unlocked, and records the earliest failure;
// `lock` is held before and after.
void DurableFiles::FlushNext(std::unique_lock<std::mutex>& lock)
{
    // Claiming the index under the lock stops two threads from flushing the same file, and busy_
    // lets Finish wait for flushes still running.
    const size_t index = next_++;
    const QString path = files_[index].path;
    ++busy_;
    lock.unlock();
    QString error;
    bool flushed = false;
    bool outOfMemory = false;
    try {
        flushed = flush_(path, error);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    lock.lock();
    --busy_;
    // Keeping the failure of the lowest index makes the report independent of thread timing: if
    // file 3 fails and then file 1 fails, file 1 is reported.
    if (!flushed && (!failed_ || index < failedIndex_)) {
        failed_ = true;
        failedIndex_ = index;
        failedError_ = std::move(error);
        failedForMemory_ = outOfMemory;
    }
    changed_.notify_all();
}

void DurableFiles::Help()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A stopping helper leaves even when files are still unflushed.
        changed_.wait(lock, [this] { return stopping_ || next_ < flushTo_; });
        if (stopping_)
            return;
        FlushNext(lock);
    }
}

QString DurableFiles::Finish(const QString& folder, const QString& dataFolder)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (files_.empty())
        return {};
    flushTo_ = files_.size();
    StartHelpers();
    changed_.notify_all();
    while (next_ < flushTo_)
        FlushNext(lock);
    // The loop above only drains the queue, so helpers may still be flushing.
    changed_.wait(lock, [this] { return busy_ == 0; });
    if (failed_)
        return files_[failedIndex_].failure + (failedForMemory_ ? OutOfMemoryText() : failedError_);
    lock.unlock();
    try {
        QString error;
        // The folders are flushed only after every file has succeeded; their errors take the
        // failure text of the last file.
        for (const QString* path : {&folder, &dataFolder}) {
            if (!path->isEmpty() && !FlushFolder(*path, error))
                return files_.back().failure + error;
        }
    } catch (const std::bad_alloc&) {
        return files_.back().failure + OutOfMemoryText();
    }
    return {};
}

}  // namespace varnok
