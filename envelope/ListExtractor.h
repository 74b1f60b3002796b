#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace varnok {

// One list file to write: the text of its "file_data" and its name.
struct ListJob {
    std::string_view packedText;
    QString name;
};

// A list file unpacked, or the complete message of its failure.
struct ListResult {
    QByteArray bytes;
    QString error;
};

// Decodes and unpacks one list file. Throws only std::bad_alloc, when even
// the message cannot be made.
ListResult UnpackListFile(const ListJob& job);

// Writes the list files under `prefix` + name as if one after the other:
// workers unpack and write a few files ahead, each into a temporary file,
// and each file takes its name only after every earlier one has. The first
// failure ends the work; no later file takes its name and the temporary
// files go.
class ListExtractor {
public:
    ListExtractor(const std::vector<ListJob>& jobs, QString prefix, unsigned workers);
    ~ListExtractor();
    ListExtractor(const ListExtractor&) = delete;
    ListExtractor& operator=(const ListExtractor&) = delete;

    // Returns the message of the first failure, empty when every file was
    // written; `written(k)` runs on the caller's thread after file k (from 1).
    QString Run(const std::function<void(int written)>& written);

private:
    // Unpacks and writes job `index`; commits it when `mayCommit` allows.
    QString WriteOne(size_t index, const std::function<bool()>& mayCommit);
    void Work();

    const std::vector<ListJob>& jobs_;
    const QString prefix_;
    const size_t window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t nextJob_ = 0;
    size_t committed_ = 0;   // files that took their names, in order
    bool stopping_ = false;
    QString error_;
    std::vector<std::thread> threads_;
};

} // namespace varnok
