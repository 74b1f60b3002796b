#pragma once

// Making the files of one job durable, and only those.

#include "FileSystem.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace varnok {

// Collects the files a job writes (their write-back started as each was
// committed) and at the finish waits for exactly those files, on a few
// threads at once so that they share the file system's journal commits, and
// then for their folders: never for what other programs left unwritten on
// the same file system.
class DurableFiles {
public:
    // Makes one file durable, as FlushWrittenFile does; false with the
    // system's text when it cannot.
    using FileFlush = std::function<bool(const QString& path, QString& systemError)>;

    explicit DurableFiles(FileFlush flush = FlushWrittenFile, unsigned threads = 4);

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
    void FlushRest();

    FileFlush flush_;
    unsigned threads_;
    std::vector<Written> files_;
    std::mutex mutex_;
    size_t next_ = 0;  // the first file no thread has taken yet
    bool failed_ = false;
    size_t failedIndex_ = 0;
    QString failedError_;
    bool failedForMemory_ = false;
};

}  // namespace varnok
