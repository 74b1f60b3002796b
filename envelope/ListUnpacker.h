#pragma once

#include <QByteArray>
#include <QString>

#include "varnok/EnvelopeFormat.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace varnok {

// One list file to unpack: its "file_data", whose text the worker finds
// (a pass over it, kept off the thread that hands out the jobs) unless it is
// known as written, and its name.
struct ListJob {
    Field packedData;
    std::optional<std::string_view> writtenText;
    QString name;
};

// The base64 text of the job's list.
std::string_view PackedText(const ListJob& job);

// A list file unpacked, or the complete message of its failure. A list
// larger than the unpacker keeps in memory comes back packed, to be streamed
// to its file.
struct ListResult {
    QByteArray bytes;
    QString error;
    bool stream = false;
    QByteArray packed;  // the decoded "file_data" when `stream` is set
};

// The message of a list file's unpacking outcome other than Unpacked.
QString ListUnpackMessage(UnpackOutcome outcome, const QString& name, const QString& errorText);

// Decodes and unpacks one list file of at most `inMemory` bytes. Throws only
// std::bad_alloc, when even the message cannot be made.
ListResult UnpackListFile(const ListJob& job, qint64 inMemory);

// Unpacks the jobs on worker threads a few ahead of the caller, who takes the
// results strictly in order. Destroying it stops the workers; results not
// taken are dropped.
class ListUnpacker {
public:
    ListUnpacker(const std::vector<ListJob>& jobs, unsigned workers, qint64 inMemory);
    ~ListUnpacker();
    ListUnpacker(const ListUnpacker&) = delete;
    ListUnpacker& operator=(const ListUnpacker&) = delete;

    // The result of job `index`; indexes are taken 0, 1, 2, ...
    ListResult Take(size_t index);

private:
    void Work();

    const std::vector<ListJob>& jobs_;
    qint64 inMemory_;
    size_t window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ListResult> results_;
    std::vector<bool> ready_;
    size_t nextJob_ = 0;
    size_t taken_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace varnok
