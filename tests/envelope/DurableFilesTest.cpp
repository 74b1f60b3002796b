/*
 * Tests DurableFiles, which takes paths with a failure message each, flushes them through the
 * given FileFlush on the given number of threads, and returns from Finish either an empty string
 * or one file's message. FlushLog's fake flush records each flushed path under a mutex, because
 * flushes may run on several threads. It fails for paths listed in failing and throws
 * std::bad_alloc for those in outOfMemory. Every Durable test runs once each with 1, 4 and 8
 * threads.
 */
#include "DurableFiles.h"
#include "Fixtures.h"

#include "varnok/EnvelopeFormat.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <set>

namespace varnok {
namespace {

using namespace test;

// A flush that records the files it was given and fails or runs out of
// memory for the ones named so.
struct FlushLog {
    std::mutex mutex;
    std::set<QString> flushed;
    std::set<QString> failing;
    std::set<QString> outOfMemory;

    DurableFiles::FileFlush Flush()
    {
        // The lambda captures this, so the FlushLog must outlive the DurableFiles that calls it;
        // as a fixture member it is built before the test body and destroyed after it.
        return [this](const QString& path, QString& error) {
            std::lock_guard<std::mutex> lock(mutex);
            // Throwing here makes the flush run out of memory; the test expects DurableFiles to
            // catch it and report the file's message followed by OutOfMemoryText().
            if (outOfMemory.count(path))
                throw std::bad_alloc();
            if (failing.count(path)) {
                error = QStringLiteral("no room for ") + path;
                return false;
            }
            flushed.insert(path);
            return true;
        };
    }
};

QString Path(int k) { return QStringLiteral("file%1").arg(k); }
QString Failure(int k) { return QStringLiteral("failure %1: ").arg(k); }

class Durable : public ::testing::TestWithParam<unsigned> {
protected:
    QTemporaryDir folder;
    FlushLog log;
};

TEST_P(Durable, FinishWaitsForEveryFileAdded)
{
    DurableFiles durable(log.Flush(), GetParam());
    for (int k = 1; k <= 200; ++k)
        durable.Add(Path(k), Failure(k));
    EXPECT_EQ(durable.Finish(folder.path(), QString()), QString());
    EXPECT_EQ(log.flushed.size(), 200u);
    EXPECT_EQ(log.flushed.count(Path(200)), 1u);
}

TEST_P(Durable, TheEarliestFileThatFailsIsReportedWithItsOwnMessage)
{
    // The order in the set does not matter: file 7 was added first, so its message is expected
    // even when a thread reaches file 40 or 150 sooner.
    log.failing = {Path(40), Path(7), Path(150)};
    DurableFiles durable(log.Flush(), GetParam());
    for (int k = 1; k <= 200; ++k)
        durable.Add(Path(k), Failure(k));
    // The expected result is the file's own prefix followed by the flush's error text, e.g.
    // "failure 7: no room for file7".
    EXPECT_EQ(durable.Finish(folder.path(), QString()), Failure(7) + "no room for " + Path(7));
}

TEST_P(Durable, RunningOutOfMemoryWhileFlushingGivesThatFilesMessage)
{
    log.outOfMemory = {Path(3)};
    DurableFiles durable(log.Flush(), GetParam());
    for (int k = 1; k <= 5; ++k)
        durable.Add(Path(k), Failure(k));
    EXPECT_EQ(durable.Finish(folder.path(), QString()), Failure(3) + OutOfMemoryText());
}

TEST_P(Durable, NothingAddedIsNothingToWaitFor)
{
    DurableFiles durable(log.Flush(), GetParam());
    // With nothing added, Finish is expected to succeed even though the folder it is given does
    // not exist.
    EXPECT_EQ(durable.Finish(folder.filePath(QStringLiteral("missing")), QString()), QString());
    EXPECT_TRUE(log.flushed.empty());
}

// 1: the caller's thread alone.
INSTANTIATE_TEST_SUITE_P(Threads, Durable, ::testing::Values(1u, 4u, 8u));

TEST(FileFlush, AWrittenFileAndItsFolderAreFlushed)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("list.txt"));
    WriteBytes(path, "list");
    QString error;
    // Both flushes report failure through error, which is printed when either returns false.
    EXPECT_TRUE(FlushWrittenFile(path, error)) << error.toStdString();
    EXPECT_TRUE(FlushFolder(folder.path(), error)) << error.toStdString();
}

}  // namespace
}  // namespace varnok
