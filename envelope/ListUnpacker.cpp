/*
 * Turns each list job's base64 "file_data" into its gunzipped bytes, or into a complete failure
 * message, and runs that work ahead of the caller on worker threads. UnpackListFile does one job:
 * it decodes, rejects an empty result, then inflates within the in-memory limit, handing back the
 * still packed bytes when the list is larger. ListUnpacker's workers claim job indexes in order
 * under one mutex, but never more than window_ beyond the last index taken, so only a few results
 * wait in memory. Take must be called with 0, 1, 2, ...; each call empties its slot and raises
 * taken_, which lets the workers start further jobs.
 */
#include "ListUnpacker.h"

#include "GzipStream.h"
#include "ReaderTexts.h"
#include "WorkerThreads.h"
#include "varnok/Texts.h"

#include <new>

namespace varnok {

QString ListUnpackMessage(UnpackOutcome outcome, const QString& name, const QString& errorText)
{
    switch (outcome) {
    case UnpackOutcome::OpenFailure:
        return QStringLiteral("Помилка розпакування файла ") + name + QStringLiteral(" з архіву: ") +
               UkrainianInflaterText(errorText);
    case UnpackOutcome::InflaterError:
        return QStringLiteral("Помилковий формат алгоритму архівування файлів в XML: ") + UkrainianInflaterText(errorText);
    case UnpackOutcome::Empty:
        return QStringLiteral("Розпакований файл ") + name + QStringLiteral(" порожній");
    case UnpackOutcome::StorageFailure:
    case UnpackOutcome::Unpacked:
        break;
    }
    // StorageFailure and Unpacked share the data transfer message; Work uses it when unpacking
    // runs out of memory.
    return QStringLiteral("Помилка перенесення даних файла ") + name + QStringLiteral(": ") + errorText;
}

std::string_view PackedText(const ListJob& job)
{
    return job.writtenText ? *job.writtenText : FieldTextView(job.packedData);
}

ListResult UnpackListFile(const ListJob& job, qint64 inMemory)
{
    ListResult result;
    QByteArray packed;
    try {
        packed = DecodeBase64Text(PackedText(job));
    } catch (const std::bad_alloc&) {
        result.error = QStringLiteral("Помилка декодування файлу зі списком з base64: ") + OutOfMemoryText();
        return result;
    }
    if (packed.isEmpty()) {
        result.error = texts::DecodedDataEmpty();
        return result;
    }
    bool tooLarge = false;
    UnpackResult unpacked = UnpackGzipWithin(std::string_view(packed.constData(), size_t(packed.size())), inMemory, tooLarge);
    // Too large comes before the outcome: the decoded bytes are handed back so that the list can
    // be streamed to its file instead of held whole.
    if (tooLarge) {
        result.stream = true;
        result.packed = std::move(packed);
    } else if (unpacked.outcome == UnpackOutcome::Unpacked) {
        result.bytes = std::move(unpacked.bytes);
    } else {
        result.error = ListUnpackMessage(unpacked.outcome, job.name, unpacked.errorText);
    }
    return result;
}

ListUnpacker::ListUnpacker(const std::vector<ListJob>& jobs, unsigned workers, qint64 inMemory)
    : jobs_(jobs), inMemory_(inMemory), window_(size_t(workers) + 2), results_(jobs.size()), ready_(jobs.size(), false)
{
    // Fewer workers, or none: Take then unpacks on the caller's thread.
    StartThreads(threads_, workers, [this] { Work(); });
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
        // The unpacking runs unlocked so that workers and Take proceed in parallel; only this
        // worker holds index.
        lock.unlock();
        ListResult result;
        try {
            result = UnpackListFile(jobs_[index], inMemory_);
        } catch (const std::bad_alloc&) {
            result = ListResult();
            result.error = ListUnpackMessage(UnpackOutcome::StorageFailure, jobs_[index].name, OutOfMemoryText());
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
        return UnpackListFile(jobs_[index], inMemory_);
    }
    changed_.wait(lock, [&] { return bool(ready_[index]); });
    ListResult result = std::move(results_[index]);
    results_[index] = ListResult();
    taken_ = index + 1;
    // Raising taken_ widens the window by one, so a waiting worker may now start job index +
    // window_.
    changed_.notify_all();
    return result;
}

}  // namespace varnok
