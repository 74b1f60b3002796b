/*
 * Decodes and unpacks list files on worker threads and saves them in job order. Workers take the
 * next index from a shared counter, but only up to window_ jobs past committed_. Each file is
 * committed, or its error reported, only when committed_ equals its index. So files appear in
 * order, and the earliest failing job by order is the one reported before all stop. Run reports
 * progress on the calling thread, or does every job itself when no thread started. The destructor
 * sets stopping_ and joins the workers.
 */
#include "ListExtractor.h"

#include "varnok/EnvelopeFormat.h"

#include <QSaveFile>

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

ListExtractor::ListExtractor(const std::vector<ListJob>& jobs, QString prefix, unsigned workers)
    : jobs_(jobs), prefix_(std::move(prefix)), window_(size_t(workers) + 2)
{
    try {
        for (unsigned i = 0; i < workers; ++i)
            threads_.emplace_back(&ListExtractor::Work, this);
    } catch (const std::system_error&) {
        // Fewer workers, or none: Run then does the work itself.
    }
}

ListExtractor::~ListExtractor()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

QString ListExtractor::WriteOne(size_t index, const std::function<bool()>& mayCommit)
{
    const ListJob& job = jobs_[index];
    const QString writeFailure = QStringLiteral("Помилка збереження файла ") + job.name + QStringLiteral(" зі списком: ");
    try {
        ListResult result = UnpackListFile(job);
        // A failing job still waits for its turn, so a later job's error never hides an earlier
        // one's; if stopping came first, nothing is reported.
        if (!result.error.isEmpty())
            return mayCommit() ? result.error : QString();
        QSaveFile file(prefix_ + job.name);
        if (!file.open(QIODevice::WriteOnly) || file.write(result.bytes) != result.bytes.size())
            return mayCommit() ? writeFailure + file.errorString() : QString();
        // The bytes are already in the save file's temporary, so they are freed before the wait
        // for the turn.
        result.bytes = QByteArray();
        if (!mayCommit())
            return {};
        // Commit happens only in turn, so names appear in job order.
        return file.commit() ? QString() : writeFailure + file.errorString();
    } catch (const std::bad_alloc&) {
        const QString message = QStringLiteral("Помилка перенесення даних файла ") + job.name + QStringLiteral(": ")
            + OutOfMemoryText();
        return mayCommit() ? message : QString();
    }
}

void ListExtractor::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A worker waits while the window is full or no job is left.
        changed_.wait(lock, [this] { return stopping_ || (nextJob_ < jobs_.size() && nextJob_ < committed_ + window_); });
        if (stopping_)
            return;
        const size_t index = nextJob_++;
        lock.unlock();
        // A file takes its name, or reports its failure, only in its turn.
        const auto mayCommit = [&] {
            std::unique_lock<std::mutex> turn(mutex_);
            changed_.wait(turn, [&] { return stopping_ || committed_ == index; });
            return !stopping_;
        };
        const QString error = WriteOne(index, mayCommit);
        lock.lock();
        // Another job failed meanwhile, so this result is neither counted nor reported.
        if (stopping_)
            return;
        if (error.isEmpty()) {
            // Raising committed_ lets the next index's mayCommit pass; notify_all wakes those
            // writers, idle workers and Run alike.
            ++committed_;
        } else {
            error_ = error;
            stopping_ = true;
        }
        changed_.notify_all();
    }
}

QString ListExtractor::Run(const std::function<void(int written)>& written)
{
    if (threads_.empty()) {
        for (size_t index = 0; index < jobs_.size(); ++index) {
            // Without threads every job is in turn at once, so mayCommit always passes.
            const QString error = WriteOne(index, [] { return true; });
            if (!error.isEmpty())
                return error;
            if (written)
                written(int(index) + 1);
        }
        return {};
    }
    size_t reported = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || committed_ > reported || committed_ == jobs_.size(); });
        while (reported < committed_) {
            ++reported;
            // The lock is dropped during the callback so that workers are not held up by it.
            lock.unlock();
            if (written)
                written(int(reported));
            lock.lock();
        }
        if (stopping_)
            return error_;
        if (committed_ == jobs_.size())
            return {};
    }
}

} // namespace varnok
