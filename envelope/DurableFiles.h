#pragma once

// Making the files of one job durable while the job goes on.

#include "FileSystem.h"

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varnok {

// Flushes each file handed over on a few threads of its own, while the job
// writes the next ones, and waits at the finish for exactly those files and
// then their folders, not for everything else on the file system.
class DurableFiles {
public:
    // Makes one file durable, as FlushWrittenFile does; false with the
    // system's text when it cannot.
    using FileFlush = std::function<bool(const QString& path, QString& systemError)>;

    explicit DurableFiles(FileFlush flush = FlushWrittenFile, unsigned threads = 4);
    // Stops the threads after the files they are flushing; the files not yet
    // flushed stay as written.
    ~DurableFiles();
    DurableFiles(const DurableFiles&) = delete;
    DurableFiles& operator=(const DurableFiles&) = delete;

    // Queues `path`, just committed. `failure` is the message when it cannot
    // be flushed, to be followed by the system's text. Throws std::bad_alloc.
    void Add(const QString& path, const QString& failure);

    // Waits until every file added is flushed, then flushes `folder` and
    // `dataFolder` (when not empty). Returns the message of the first file
    // that failed, or for a folder that of the last file added; empty when
    // all is durable or nothing was added.
    QString Finish(const QString& folder, const QString& dataFolder);

private:
    struct Pending {
        QString path;
        QString failure;
    };
    void Work();
    void FlushNext(std::unique_lock<std::mutex>& lock);

    FileFlush flush_;
    unsigned wanted_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // The files added, in order; those from `next_` on wait for a thread.
    std::vector<Pending> queue_;
    size_t next_ = 0;
    size_t busy_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    size_t failedOrder_ = 0;
    QString failedError_;
    bool failedForMemory_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace varnok
