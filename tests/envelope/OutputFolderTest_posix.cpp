// What the extraction does to the output folder when the file system pushes
// back: writes that fail part-way, and symbolic links planted in the folder.

#include "DurableFiles.h"
#include "Fixtures.h"

#include "varnok/EnvelopeSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace varnok {
namespace {

using namespace test;

// Fixture with "out" as the extraction target and "outside" as the folder that planted links point
// into. Tests can then check that nothing outside was created or changed.
class OutputFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("outside")));
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QString Prepare(const QList<Entry>& lists)
    {
        WriteBytes(Path("env.xml"), EnvelopeWith(lists));
        const QString error = workspace.OpenEnvelope(Path("env.xml"), true, nullptr, header);
        // Opens the envelope and loads its description, returning the first error met.
        return error.isEmpty() ? workspace.LoadDescription(table) : error;
    }
    QString Extract(bool signatures)
    {
        return workspace.ExtractLists({Path("out"), signatures, Path("env.xml")}, summary);
    }
    QStringList Entries(const QString& sub) const
    {
        // AllEntries together with System shows symbolic links, including dangling ones, and
        // hidden temporary files. Sorting by name keeps the comparisons stable.
        return QDir(Path(sub)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir dir;
    EnvelopeWorkspace workspace;
    EnvelopeHeader header;
    RecordingTable table;
    ExtractSummary summary;
};

// Each list is numbered from 1 and filled with its own letter. For example, {100, 9000, 50} gives
// list1.txt of 100 'a', list2.txt of 9000 'b' and list3.txt of 50 'c'.
QList<Entry> Lists(const QList<int>& sizes)
{
    QList<Entry> lists;
    for (int i = 0; i < sizes.size(); ++i) {
        Entry e;
        e.num = QByteArray::number(i + 1);
        e.fileName = "list" + QByteArray::number(i + 1) + ".txt";
        e.content = QByteArray(sizes[i], char('a' + i));
        lists.append(e);
    }
    return lists;
}

// Files may grow to `bytes` only; a write beyond fails with EFBIG, as on a
// full disk.
class FileSizeLimit {
public:
    // Saves the current limit, then ignores SIGXFSZ so that a write past the limit returns an
    // error instead of ending the process. Only the soft limit is lowered.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores both the limit and the signal handler, so later writes in the process are not
    // capped.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(OutputFolder, AWriteThatFailsPartWayEndsTheStepAndLeavesNoFile)
{
    // Small lists fit a write buffer whole, large ones are written through and
    // streamed; each fails past 8192 bytes.
    for (qint64 inMemory : {qint64(1) << 20, qint64(1000)}) {
        // "out" is rebuilt for each pass, so the second pass does not see the first pass's file.
        ASSERT_TRUE(QDir(Path("out")).removeRecursively() && QDir(dir.path()).mkdir("out"));
        UnpackLimits limits;
        limits.inMemory = inMemory;
        workspace.SetUnpackLimits(limits);
        ASSERT_EQ(Prepare(Lists({100, 9000, 50})), QString());
        // The summary is preset here. FinishText later shows these values unchanged, so a failed
        // extraction leaves the summary as it was.
        summary.listFiles = 99;
        summary.folder = QStringLiteral("earlier");
        QString error;
        {
            // Scoped so the limit is lifted before the assertions read any files.
            FileSizeLimit limit(8192);
            error = Extract(false);
        }
        // The length check requires the system's text to follow the file's message.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Помилка збереження файла list2.txt зі списком: ")) && error.size() > 46)
            << error.toStdString();
        // list1.txt (100 bytes) fits. list2.txt (9000 bytes) passes 8192 and fails, so list3.txt
        // is never tried. No partial list2.txt or temporary file remains.
        EXPECT_EQ(Entries("out"), QStringList({"list1.txt"})) << inMemory;
        EXPECT_EQ(FinishText(summary), QStringLiteral("Розпаковано 99 файл(и) в папку earlier"));
    }
}

// Links at the lists' names point to an existing file, to a missing file and to a folder. Each
// must become a regular file without touching what it points to.
TEST_F(OutputFolder, ALinkAtAListsNameIsReplacedNeverFollowed)
{
    ASSERT_EQ(Prepare(Lists({10, 20, 30})), QString());
    WriteBytes(Path("outside/target.txt"), "outside");
    ASSERT_TRUE(QFile::link(Path("outside/target.txt"), Path("out/list1.txt")));
    ASSERT_TRUE(QFile::link(Path("outside/created.txt"), Path("out/list2.txt")));  // dangling
    ASSERT_TRUE(QFile::link(Path("outside"), Path("out/list3.txt")));              // a folder

    ASSERT_EQ(Extract(false), QString());
    const QList<Entry> lists = Lists({10, 20, 30});
    for (const Entry& e : lists) {
        const QString written = Path("out/" + QString::fromUtf8(e.fileName));
        EXPECT_FALSE(QFileInfo(written).isSymLink()) << e.fileName.toStdString();
        EXPECT_EQ(FileBytes(written), e.content) << e.fileName.toStdString();
    }
    // The target keeps its bytes and no created.txt appears, so even the dangling link was not
    // followed to create its target.
    EXPECT_EQ(FileBytes(Path("outside/target.txt")), QByteArray("outside"));
    EXPECT_EQ(Entries("outside"), QStringList({"target.txt"}));
}

// "data" as a link is refused whether its target exists or not. The link itself is left in place,
// and nothing is created through it.
TEST_F(OutputFolder, ADataSubFolderThatIsALinkIsRefused)
{
    ASSERT_EQ(Prepare(Lists({10, 20})), QString());
    for (const QString& target : {Path("outside"), Path("outside/missing")}) {
        QFile::remove(Path("out/data"));
        ASSERT_TRUE(QFile::link(target, Path("out/data")));
        EXPECT_EQ(Extract(true), QStringLiteral("Помилка створення підпапки \\data: підпапка є символьним посиланням"))
            << target.toStdString();
        EXPECT_EQ(Entries("out"), QStringList({"data"}));
        EXPECT_TRUE(Entries("outside").isEmpty());
    }
    // Nothing in the folder it leads to is taken for a leftover.
    WriteBytes(Path("outside/.varnok-00000000000000dd.tmp"), "not ours");
    QFile::remove(Path("out/data"));
    ASSERT_TRUE(QFile::link(Path("outside"), Path("out/data")));
    EXPECT_FALSE(Extract(true).isEmpty());
    EXPECT_EQ(FileBytes(Path("outside/.varnok-00000000000000dd.tmp")), QByteArray("not ours"));
}

// Of the leftover temporary files, a locked one is kept and an unlocked one is removed. A link
// with a temporary name is kept, and its target is untouched.
TEST_F(OutputFolder, TemporaryFilesAnotherJobIsWritingAreLeftAlone)
{
    ASSERT_EQ(Prepare(Lists({10, 20})), QString());
    const QString inUse = Path("out/.varnok-00000000000000aa.tmp");
    const QString abandoned = Path("out/.varnok-00000000000000bb.tmp");
    const QString linkToOutside = Path("out/.varnok-00000000000000cc.tmp");
    WriteBytes(inUse, "being written");
    WriteBytes(abandoned, "left by a killed job");
    WriteBytes(Path("outside/keep.txt"), "outside");
    ASSERT_TRUE(QFile::link(Path("outside/keep.txt"), linkToOutside));
    // A writer holds its temporary file locked for as long as it writes.
    const int writer = ::open(QFile::encodeName(inUse).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);

    ASSERT_EQ(Extract(false), QString());
    ::close(writer);
    EXPECT_TRUE(QFile::exists(inUse));
    EXPECT_FALSE(QFile::exists(abandoned));
    EXPECT_TRUE(QFileInfo(linkToOutside).isSymLink()) << "only files of its own are removed";
    EXPECT_EQ(FileBytes(Path("outside/keep.txt")), QByteArray("outside"));
}

// Here files and folders are flushed after their rename, so a file or folder
// gone by then is a failure of its own.
TEST(FileFlush, AFileOrFolderGoneBeforeItsFlushGivesTheSystemsTextAfterItsMessage)
{
    // Flushing a path that does not exist fails and fills in the error.
    QTemporaryDir folder;
    QString error;
    EXPECT_FALSE(FlushWrittenFile(folder.filePath(QStringLiteral("gone.txt")), error));
    EXPECT_FALSE(error.isEmpty());

    const QString list = folder.filePath(QStringLiteral("list.txt"));
    WriteBytes(list, "list");
    DurableFiles durable;
    // The same path added twice with two prefixes; the failure is reported under the later one.
    durable.Add(list, QStringLiteral("first: "));
    durable.Add(list, QStringLiteral("last: "));
    // Finish gets a folder that does not exist, so the folder's flush fails and its message
    // carries the system's text.
    error = durable.Finish(folder.path(), folder.filePath(QStringLiteral("gone")));
    EXPECT_TRUE(error.startsWith(QStringLiteral("last: ")) && error.size() > 6) << error.toStdString();

    DurableFiles withGoneFile;
    withGoneFile.Add(folder.filePath(QStringLiteral("gone.txt")), QStringLiteral("gone: "));
    withGoneFile.Add(list, QStringLiteral("list: "));
    // The missing file was added first, and the error begins with its prefix, so the failure is
    // reported under that file's message.
    error = withGoneFile.Finish(folder.path(), QString());
    EXPECT_TRUE(error.startsWith(QStringLiteral("gone: ")) && error.size() > 6) << error.toStdString();
}

}  // namespace
}  // namespace varnok
