#include "DurableFiles.h"

#include "varnok/EnvelopeFormat.h"

#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace varnok {

DurableFiles::DurableFiles(FileFlush flush, unsigned threads) : flush_(std::move(flush)), threads_(threads) {}

void DurableFiles::Add(const QString& path, const QString& failure) { files_.push_back({path, failure}); }

// Takes the files one by one until none is left, and records the earliest
// failure.
void DurableFiles::FlushRest()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < files_.size()) {
        const size_t index = next_++;
        lock.unlock();
        QString error;
        bool flushed = false;
        bool outOfMemory = false;
        try {
            flushed = flush_(files_[index].path, error);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        lock.lock();
        if (!flushed && (!failed_ || index < failedIndex_)) {
            failed_ = true;
            failedIndex_ = index;
            failedError_ = std::move(error);
            failedForMemory_ = outOfMemory;
        }
    }
}

QString DurableFiles::Finish(const QString& folder, const QString& dataFolder)
{
    if (files_.empty())
        return {};
    // The helpers wait on the disk, not on the processor: more of them than
    // cores lets their flushes go together.
    std::vector<std::thread> helpers;
    try {
        while (helpers.size() + 1 < threads_)
            helpers.emplace_back(&DurableFiles::FlushRest, this);
    } catch (const std::system_error&) {
        // Fewer helpers: this thread flushes too.
    } catch (const std::bad_alloc&) {
    }
    FlushRest();
    for (std::thread& helper : helpers)
        helper.join();
    if (failed_)
        return files_[failedIndex_].failure + (failedForMemory_ ? OutOfMemoryText() : failedError_);
    try {
        QString error;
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
