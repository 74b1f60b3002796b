#pragma once

// Lists unpacked while their description is still being inflated, so that
// the lists' work shares the cores with the description's instead of
// waiting for it. Nothing here is trusted: a list is unpacked ahead from a
// plain text between "<file_data>" and "</file_data>" that a scan of the
// inflated bytes found, into a temporary file that no one sees. The list
// step takes such a file only for an entry whose "file_data", as the parser
// read the checked description, is that very text; every other list, and
// every list whose work ahead failed, goes the usual way, with its usual
// messages.

#include "FileSystem.h"
#include "GzipStream.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace varnok {

class ListsAhead {
public:
    // Unpacks lists of at most `inMemory` bytes into temporary files in
    // `folder` (ending with its separator) on `workers` threads.
    ListsAhead(const QString& folder, qint64 inMemory, unsigned workers);
    // Stops the workers and removes every file not taken.
    ~ListsAhead();
    ListsAhead(const ListsAhead&) = delete;
    ListsAhead& operator=(const ListsAhead&) = delete;

    const QString& Folder() const { return folder_; }

    // What the description's inflation reports to, on its own thread.
    InflateWatch Watch();

    // Ends the reading of the inflated bytes, which the caller then may
    // change (convert, parse in place). Before that it decodes the next
    // lists' texts, up to a budget, so that the workers have work meanwhile.
    void Pause();
    // After a successful parse: `text` is the description now, of `size`
    // bytes, and `dropped` the bytes dropped from the inflated ones' start;
    // none when they were converted, which ends the work ahead. The lists not
    // yet decoded are decoded from that text from then on; `asWritten` when
    // its lists' texts are as written there rather than as the parser stores
    // them.
    void Resume(const char* text, qsizetype size, std::optional<qsizetype> dropped, bool asWritten);

    // Whether the list whose text is `fileData` (a view into the resumed
    // description) was offered for unpacking ahead.
    bool Offered(std::string_view fileData) const;
    // The file unpacked ahead from `fileData`, with its size; null when it was
    // not offered or its work failed. Waits for the work, or does it when no
    // worker has begun it.
    std::unique_ptr<WholeFileWriter> Take(std::string_view fileData, qint64& size);

private:
    enum class State {
        Waiting,
        Working,
        Held,
        Failed
    };
    struct Offer {
        qint64 begin = 0;  // the text, as offsets in the inflated bytes
        qint64 end = 0;
        State state = State::Waiting;
        QByteArray packed;  // decoded before a pause
        bool decoded = false;
        qint64 storedSize = -1;  // the text's size as the parser stores it, once decoded
        std::unique_ptr<WholeFileWriter> file;
        qint64 size = 0;
    };

    void Arrived(const char* bytes, qint64 produced);
    void Scan(std::string_view bytes);
    void Moved(const std::function<const char*()>& step);
    // Whether an offer a worker may take is waiting; `next_` is then it.
    bool Available();
    void Work();
    // Unpacks offer `index`, decoded and taken (Working), and records the
    // outcome.
    void Unpack(size_t index, std::unique_lock<std::mutex>& lock);
    // Decodes offer `index`, taken, from the parser's text unless it was
    // decoded before.
    void DecodeParsed(size_t index, std::unique_lock<std::mutex>& lock);
    // Records what `decode`, run unlocked, gives for offer `index` (nothing
    // when it runs out of memory) and the stored size it sets.
    void Decode(size_t index, std::unique_lock<std::mutex>& lock,
                const std::function<QByteArray(qint64& storedSize)>& decode);
    std::optional<size_t> Find(std::string_view fileData) const;
    // Whether `fileData`, found at `offer`'s start, ends where the scanned
    // text did.
    bool SameText(const Offer& offer, std::string_view fileData) const;

    const QString folder_;
    const qint64 inMemory_;

    // The inflated bytes: where they are, and who may read them; none once
    // the parse may change them.
    std::shared_mutex bufferMutex_;
    const char* buffer_ = nullptr;
    std::unique_lock<std::shared_mutex> paused_;
    // The parser's text, and the bytes dropped from the inflated ones' start.
    const char* text_ = nullptr;
    qsizetype textSize_ = 0;
    qsizetype dropped_ = 0;
    bool asWritten_ = false;

    // The scan's place (inflation thread only).
    qint64 scanned_ = 0;
    qint64 openEnd_ = -1;
    bool offering_ = true;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Offer> offers_;
    size_t next_ = 0;  // the first offer no one has taken
    // What the workers may read: the inflated bytes, nothing (the parse may
    // change them), then the parser's text.
    enum class Reading {
        Inflated,
        Paused,
        Parsed
    };
    Reading reading_ = Reading::Inflated;
    bool writable_ = true;
    bool converted_ = false;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace varnok
