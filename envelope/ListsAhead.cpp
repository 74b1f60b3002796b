#include "ListsAhead.h"

#include "LineBreaks.h"
#include "WorkerThreads.h"
#include "varnok/EnvelopeFormat.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace varnok {
namespace {

constexpr std::string_view kOpenTag = "<file_data>";
constexpr std::string_view kCloseTag = "</file_data>";
// What Pause decodes for the workers: more than they unpack while a large
// description is parsed.
constexpr qint64 kPauseBudget = qint64(8) << 20;

// The packed list of a text that the parser stores as it stands but for its
// line breaks (no reference); empty for any other. The decoding skips CR and
// LF alike, so the text decodes as the parser's does; `storedSize` is the
// size the parser gives it, with each CR LF made one LF.
QByteArray DecodePlainText(const char* text, qint64 size, qint64& storedSize)
{
    const TextBytes bytes = ScanTextBytes(text, text + size);
    if (bytes.ampersand)
        return {};
    storedSize = size - bytes.carriageReturns.beforeLineFeed;
    return DecodeBase64Text(std::string_view(text, size_t(size)));
}

}  // namespace

ListsAhead::ListsAhead(const QString& folder, qint64 inMemory, unsigned workers) : folder_(folder), inMemory_(inMemory)
{
    // Fewer workers, or none: Take does the work then.
    StartThreads(threads_, workers, [this] { Work(); });
}

ListsAhead::~ListsAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (paused_.owns_lock())
        paused_.unlock();
    for (std::thread& thread : threads_)
        thread.join();
}

InflateWatch ListsAhead::Watch()
{
    InflateWatch watch;
    watch.arrived = [this](const char* bytes, qint64 produced) { Arrived(bytes, produced); };
    watch.move = [this](const std::function<const char*()>& step) { Moved(step); };
    return watch;
}

void ListsAhead::Moved(const std::function<const char*()>& step)
{
    std::unique_lock<std::shared_mutex> moving(bufferMutex_);
    buffer_ = step();
}

void ListsAhead::Arrived(const char* bytes, qint64 produced)
{
    try {
        Scan(std::string_view(bytes, size_t(produced)));
    } catch (const std::bad_alloc&) {
        // The lists not offered go the usual way.
        offering_ = false;
    }
}

// Finds each "<file_data>" followed by text without markup and then
// "</file_data>", across the pieces as they arrive.
void ListsAhead::Scan(std::string_view bytes)
{
    const qint64 size = qint64(bytes.size());
    while (offering_) {
        if (openEnd_ < 0) {
            const size_t open = bytes.find(kOpenTag, size_t(scanned_));
            if (open == std::string_view::npos) {
                scanned_ = std::max(scanned_, size - qint64(kOpenTag.size()) + 1);
                return;
            }
            openEnd_ = scanned_ = qint64(open + kOpenTag.size());
            continue;
        }
        const void* found = std::memchr(bytes.data() + scanned_, '<', size_t(size - scanned_));
        if (!found) {
            scanned_ = size;
            return;
        }
        const qint64 at = static_cast<const char*>(found) - bytes.data();
        if (size - at < qint64(kCloseTag.size())) {
            scanned_ = at;
            return;
        }
        if (bytes.substr(size_t(at), kCloseTag.size()) == kCloseTag) {
            Offer offer;
            offer.begin = openEnd_;
            offer.end = at;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                offers_.push_back(std::move(offer));
            }
            changed_.notify_one();
            scanned_ = at + qint64(kCloseTag.size());
        } else {
            scanned_ = at;
        }
        openEnd_ = -1;
    }
}

void ListsAhead::Pause()
{
    std::unique_lock<std::mutex> lock(mutex_);
    reading_ = Reading::Paused;
    lock.unlock();
    paused_ = std::unique_lock<std::shared_mutex>(bufferMutex_);
    qint64 budget = kPauseBudget;
    lock.lock();
    for (size_t i = next_; i < offers_.size() && budget > 0 && writable_; ++i) {
        Offer& offer = offers_[i];
        if (offer.state != State::Waiting || offer.decoded)
            continue;
        lock.unlock();
        QByteArray packed;
        qint64 storedSize = -1;
        try {
            packed = DecodePlainText(buffer_ + offer.begin, offer.end - offer.begin, storedSize);
        } catch (const std::bad_alloc&) {
            lock.lock();
            break;
        }
        budget -= qint64(packed.size()) + 1;
        lock.lock();
        offer.packed = std::move(packed);
        offer.storedSize = storedSize;
        offer.decoded = true;
        changed_.notify_all();
    }
    // The parse changes the bytes; a worker still waiting to read them finds
    // none.
    buffer_ = nullptr;
}

void ListsAhead::Resume(const char* text, qsizetype size, std::optional<qsizetype> dropped, bool asWritten)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ = text;
        textSize_ = size;
        asWritten_ = asWritten;
        if (dropped)
            dropped_ = *dropped;
        // Converted text lies elsewhere: what was unpacked from the bytes
        // before cannot be matched to the parser's.
        converted_ = !dropped;
        if (converted_) {
            for (size_t i = next_; i < offers_.size(); ++i) {
                if (offers_[i].state == State::Waiting)
                    offers_[i].state = State::Failed;
            }
        }
        // The lists not decoded yet are decoded from the parser's text.
        reading_ = Reading::Parsed;
    }
    changed_.notify_all();
    paused_.unlock();
}

bool ListsAhead::Available()
{
    while (next_ < offers_.size() && offers_[next_].state != State::Waiting)
        ++next_;
    return next_ < offers_.size() && (reading_ != Reading::Paused || offers_[next_].decoded);
}

void ListsAhead::Work()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || Available(); });
            if (stopping_)
                return;
            // A list decoded already needs no reading of the inflated bytes,
            // which a pause may be keeping for itself.
            if (offers_[next_].decoded) {
                const size_t index = next_++;
                offers_[index].state = State::Working;
                Unpack(index, lock);
                continue;
            }
        }
        // A list taken before a pause is read before the pause begins: the
        // reading lock is held from the taking to the end of the decoding.
        std::shared_lock<std::shared_mutex> bufferLock(bufferMutex_);
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopping_)
            return;
        if (!Available())
            continue;
        const size_t index = next_++;
        Offer& offer = offers_[index];
        offer.state = State::Working;
        if (reading_ == Reading::Parsed) {
            bufferLock.unlock();
            DecodeParsed(index, lock);
        } else if (!offer.decoded && writable_ && buffer_) {
            // No bytes once the inflation failed and dropped them.
            const char* text = buffer_ + offer.begin;
            const qint64 scanned = offer.end - offer.begin;
            Decode(index, lock, [&](qint64& storedSize) { return DecodePlainText(text, scanned, storedSize); });
        }
        if (bufferLock.owns_lock())
            bufferLock.unlock();
        Unpack(index, lock);
    }
}

void ListsAhead::DecodeParsed(size_t index, std::unique_lock<std::mutex>& lock)
{
    Offer& offer = offers_[index];
    if (offer.decoded || !writable_)
        return;
    // The parser's text, ended as the parser ended it, never longer than what
    // the scan found; what no element holds is never taken. Texts as written
    // are the scanned ones. It stays as it is while this object lives.
    const char* text = text_ + (offer.begin - dropped_);
    const auto scanned = size_t(offer.end - offer.begin);
    const bool asWritten = asWritten_;
    Decode(index, lock, [&](qint64& storedSize) {
        if (asWritten) {
            storedSize = qint64(scanned);
            return DecodeBase64Text(std::string_view(text, scanned));
        }
        const void* end = std::memchr(text, '\0', scanned + 1);
        if (!end)
            return QByteArray();
        storedSize = static_cast<const char*>(end) - text;
        return DecodeBase64Text(std::string_view(text, size_t(storedSize)));
    });
}

void ListsAhead::Decode(size_t index, std::unique_lock<std::mutex>& lock,
                        const std::function<QByteArray(qint64& storedSize)>& decode)
{
    lock.unlock();
    qint64 storedSize = -1;
    QByteArray packed;
    try {
        packed = decode(storedSize);
    } catch (const std::bad_alloc&) {
        packed = QByteArray();
    }
    lock.lock();
    Offer& offer = offers_[index];
    offer.packed = std::move(packed);
    offer.storedSize = storedSize;
    offer.decoded = true;
}

void ListsAhead::Unpack(size_t index, std::unique_lock<std::mutex>& lock)
{
    Offer& offer = offers_[index];
    const bool writable = writable_;
    QByteArray packed = std::move(offer.packed);
    lock.unlock();
    std::unique_ptr<WholeFileWriter> file;
    qint64 size = 0;
    bool opened = true;
    try {
        bool tooLarge = false;
        UnpackResult unpacked;
        if (writable && !packed.isEmpty())
            unpacked = UnpackGzipWithin(std::string_view(packed.constData(), size_t(packed.size())), inMemory_, tooLarge);
        packed = QByteArray();
        if (unpacked.outcome == UnpackOutcome::Unpacked) {
            file = std::make_unique<WholeFileWriter>(folder_);
            opened = file->Open();
            if (!opened || !file->Write(unpacked.bytes.constData(), size_t(unpacked.bytes.size())) || !file->Hold())
                file.reset();
            else
                size = unpacked.bytes.size();
        }
    } catch (const std::bad_alloc&) {
        file.reset();
    }
    lock.lock();
    offer.file = std::move(file);
    offer.size = size;
    offer.state = offer.file ? State::Held : State::Failed;
    // A folder that takes no file takes none of the others either.
    if (!opened)
        writable_ = false;
    changed_.notify_all();
}

std::optional<size_t> ListsAhead::Find(std::string_view fileData) const
{
    if (converted_ || !text_ || !fileData.data() || std::less<const char*>()(fileData.data(), text_) ||
        std::less<const char*>()(text_ + textSize_, fileData.data()))
        return std::nullopt;
    const qint64 begin = qint64(fileData.data() - text_) + dropped_;
    const auto offer = std::lower_bound(offers_.begin(), offers_.end(), begin,
                                        [](const Offer& o, qint64 at) { return o.begin < at; });
    if (offer == offers_.end() || offer->begin != begin)
        return std::nullopt;
    return size_t(offer - offers_.begin());
}

bool ListsAhead::SameText(const Offer& offer, std::string_view fileData) const
{
    if (asWritten_)
        return offer.end - offer.begin == qint64(fileData.size());
    return offer.storedSize == qint64(fileData.size());
}

bool ListsAhead::Offered(std::string_view fileData) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::optional<size_t> index = Find(fileData);
    if (!index || offers_[*index].state == State::Failed)
        return false;
    const Offer& offer = offers_[*index];
    return asWritten_ ? SameText(offer, fileData) : !offer.decoded || SameText(offer, fileData);
}

std::unique_ptr<WholeFileWriter> ListsAhead::Take(std::string_view fileData, qint64& size)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const std::optional<size_t> index = Find(fileData);
    if (!index)
        return nullptr;
    Offer& offer = offers_[*index];
    if (offer.state == State::Waiting) {
        offer.state = State::Working;
        if (!offer.decoded) {
            Decode(*index, lock, [&](qint64& storedSize) {
                storedSize = qint64(fileData.size());
                return DecodeBase64Text(fileData);
            });
        }
        Unpack(*index, lock);
    }
    // While a worker unpacks this list, the caller unpacks the next one no
    // one has taken instead of waiting.
    while (offer.state != State::Held && offer.state != State::Failed) {
        if (reading_ == Reading::Parsed && Available()) {
            const size_t next = next_++;
            offers_[next].state = State::Working;
            DecodeParsed(next, lock);
            Unpack(next, lock);
        } else {
            changed_.wait(lock);
        }
    }
    size = offer.size;
    offer.state = State::Failed;
    // The parser's text starts where the scan's did and ends where it did.
    if (!SameText(offer, fileData))
        return nullptr;
    return std::move(offer.file);
}

}  // namespace varnok
