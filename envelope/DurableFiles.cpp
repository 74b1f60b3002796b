#include "DurableFiles.h"

#include "varnok/EnvelopeFormat.h"

#include <new>
#include <system_error>
#include <utility>

namespace varnok {

DurableFiles::DurableFiles(FileFlush flush, unsigned threads) : flush_(std::move(flush)), wanted_(threads) {}

DurableFiles::~DurableFiles()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void DurableFiles::Add(const QString& path, const QString& failure)
{
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.push_back({path, failure});
    // The threads start with the first file; without any, Finish flushes.
    while (threads_.size() < wanted_) {
        try {
            threads_.emplace_back(&DurableFiles::Work, this);
        } catch (const std::system_error&) {
            wanted_ = unsigned(threads_.size());
        }
    }
    lock.unlock();
    changed_.notify_one();
}

// Flushes the next file waiting, unlocked, and records a failure of it;
// `lock` is held before and after.
void DurableFiles::FlushNext(std::unique_lock<std::mutex>& lock)
{
    const size_t order = next_++;
    const QString path = queue_[order].path;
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
    if (!flushed && (!failed_ || order < failedOrder_)) {
        failed_ = true;
        failedOrder_ = order;
        failedError_ = std::move(error);
        failedForMemory_ = outOfMemory;
    }
    changed_.notify_all();
}

void DurableFiles::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || next_ < queue_.size(); });
        if (stopping_)
            return;
        FlushNext(lock);
    }
}

QString DurableFiles::Finish(const QString& folder, const QString& dataFolder)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (queue_.empty())
        return {};
    while (threads_.empty() && next_ < queue_.size())
        FlushNext(lock);
    changed_.wait(lock, [this] { return next_ == queue_.size() && busy_ == 0; });
    if (failed_)
        return queue_[failedOrder_].failure + (failedForMemory_ ? OutOfMemoryText() : failedError_);
    lock.unlock();
    try {
        QString error;
        for (const QString* path : {&folder, &dataFolder}) {
            if (!path->isEmpty() && !FlushFolder(*path, error))
                return queue_.back().failure + error;
        }
    } catch (const std::bad_alloc&) {
        return queue_.back().failure + OutOfMemoryText();
    }
    return {};
}

}  // namespace varnok
