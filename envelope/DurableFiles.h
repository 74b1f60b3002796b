#pragma once

// Making the files of one job durable, and only those.

#include "FileSystem.h"

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varnok {

// Waits for exactly the files a job writes (their write-back started as each
// was committed), never for what other programs left unwritten on the same
// file system. A batch of files is flushed on a few threads at once, so that
// the flushes share the file system's journal commits: during the job each
// time enough files have come together, and the rest at the finish, followed
// by their folders.
class DurableFiles {
public:
    // Makes one file durable, as FlushWrittenFile does; false with the
    // system's text when it cannot.
    using FileFlush = std::function<bool(const QString& path, QString& systemError)>;

    explicit DurableFiles(FileFlush flush = FlushWrittenFile, unsigned threads = 4, size_t batch = 64);
    // Stops after the flushes under way; the files not yet flushed stay as
    // written.
    ~DurableFiles();
    DurableFiles(const DurableFiles&) = delete;
    DurableFiles& operator=(const DurableFiles&) = delete;

    // Adds `path`, just committed. `failure` is the message when it cannot be
    // flushed, to be followed by the system's text. Throws std::bad_alloc.
    void Add(const QString& path, const QString& failure);

    // Flushes every file added, then `folder` and `dataFolder` (when not
    // empty). Returns the message of the first file in the order added that
    // failed, or for a folder that of the last file added; empty when all is
    // durable or nothing was added.
    QString Finish(const QString& folder, const QString& dataFolder);

private:
    struct Written {
        QString path;
        QString failure;
    };
    void StartHelpers();
    void Help();
    void FlushNext(std::unique_lock<std::mutex>& lock);

    FileFlush flush_;
    unsigned threads_;
    size_t batch_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Written> files_;
    size_t next_ = 0;     // the first file no thread has taken yet
    size_t flushTo_ = 0;  // the files before it are to be flushed now
    size_t busy_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    size_t failedIndex_ = 0;
    QString failedError_;
    bool failedForMemory_ = false;
    std::vector<std::thread> helpers_;
};

}  // namespace varnok
