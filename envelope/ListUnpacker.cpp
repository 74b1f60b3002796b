#include "ListUnpacker.h"

#include "varnok/EnvelopeFormat.h"

#include <new>
#include <system_error>

namespace varnok {

ListResult UnpackListFile(const ListJob& job)
{
    ListResult result;
    QByteArray packed;
    try {
        packed = DecodeBase64Text(job.packedText);
    } catch (const std::bad_alloc&) {
        result.error = QStringLiteral("Помилка декодування файлу зі списком з base64: ") + OutOfMemoryText();
        return result;
    }
    if (packed.isEmpty()) {
        result.error = QStringLiteral("Декодовані дані порожні");
        return result;
    }
    UnpackResult unpacked = UnpackGzip(std::string_view(packed.constData(), size_t(packed.size())));
    switch (unpacked.outcome) {
    case UnpackOutcome::Unpacked:
        result.bytes = std::move(unpacked.bytes);
        break;
    case UnpackOutcome::OpenFailure:
        result.error = QStringLiteral("Помилка розпакування файла ") + job.name + QStringLiteral(" з архіву: ")
            + unpacked.errorText;
        break;
    case UnpackOutcome::InflaterError:
        result.error = QStringLiteral("Помилковий формат алгоритму архівування файлів в XML: ") + unpacked.errorText;
        break;
    case UnpackOutcome::Empty:
        result.error = QStringLiteral("Розпакований файл ") + job.name + QStringLiteral(" порожній");
        break;
    case UnpackOutcome::StorageFailure:
        result.error = QStringLiteral("Помилка перенесення даних файла ") + job.name + QStringLiteral(": ")
            + unpacked.errorText;
        break;
    }
    return result;
}

ListUnpacker::ListUnpacker(const std::vector<ListJob>& jobs, unsigned workers)
    : jobs_(jobs), window_(size_t(workers) + 2), results_(jobs.size()), ready_(jobs.size(), false)
{
    try {
        for (unsigned i = 0; i < workers; ++i)
            threads_.emplace_back(&ListUnpacker::Work, this);
    } catch (const std::system_error&) {
        // Fewer workers, or none: Take then unpacks on the caller's thread.
    }
}

ListUnpacker::~ListUnpacker()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void ListUnpacker::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || (nextJob_ < jobs_.size() && nextJob_ < taken_ + window_); });
        if (stopping_)
            return;
        const size_t index = nextJob_++;
        lock.unlock();
        ListResult result;
        try {
            result = UnpackListFile(jobs_[index]);
        } catch (const std::bad_alloc&) {
            result = ListResult();
            result.error = QStringLiteral("Помилка перенесення даних файла ") + jobs_[index].name + QStringLiteral(": ")
                + OutOfMemoryText();
        }
        lock.lock();
        results_[index] = std::move(result);
        ready_[index] = true;
        changed_.notify_all();
    }
}

ListResult ListUnpacker::Take(size_t index)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (threads_.empty()) {
        taken_ = index + 1;
        lock.unlock();
        return UnpackListFile(jobs_[index]);
    }
    changed_.wait(lock, [&] { return bool(ready_[index]); });
    ListResult result = std::move(results_[index]);
    results_[index] = ListResult();
    taken_ = index + 1;
    changed_.notify_all();
    return result;
}

} // namespace varnok
