// Mends that need POSIX means to provoke: a write cut off part-way by a file
// size limit, a working folder too long for the candidate path, and the
// rights, owner and links of the file a save replaces.
#include "hive_fixture.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <functional>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qortest {
namespace {
namespace fs = std::filesystem;

using PosixSaveTest = HiveTest;

// Lowers the file size limit for as long as the object lives, then puts the earlier limit back.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first, so a write past the limit fails with an error instead of ending
    // the process. Only the soft limit is lowered, and applied_ records whether setrlimit accepted
    // it.
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        applied_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Restores the earlier limit and then the earlier signal handler, undoing the constructor in
    // reverse order.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    bool applied() const { return applied_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool applied_ = false;
};

TEST_F(PosixSaveTest, ASaveCutOffPartWayLeavesTheOldFileWhole)
{
    // The old file is 108 bytes, under the 1024-byte limit, while the text after the set would be
    // 3008 bytes, so the save is cut off part-way.
    const std::string old = "[\\K]\nv=" + std::string(100, 'o') + "\n";
    WriteHive(old);
    QorHKEY key = Open(QorHKEY_CURRENT_USER, "K");
    const std::string big(3000, 'n');
    {
        FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.applied());
        EXPECT_EQ(SetString(key, "v", big.c_str()), -1);
        EXPECT_EQ(Hive(), old);
    }
    // Only the hive may remain in the folder: no partial temporary file stays behind.
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename(), "zatcu.ini") << "left behind: " << entry.path();
    Close(key);
    EXPECT_EQ(Hive(), "[\\K]\nv=" + big + "\n") << "the change is written once the limit is gone";
}

TEST_F(PosixSaveTest, AHiveInATooLongFolderIsNeitherUsedNorEmptied)
{
    // Each pass of the loop below adds a separator and 60 characters until the path passes 520
    // characters.
    fs::path deep = folder_;
    while (deep.string().size() <= 520) deep /= std::string(60, 'd');
    fs::create_directories(deep);
    WriteFile(deep / "zatcu.ini", "[\\K]\n");
    fs::current_path(deep);
    QorHKEY key = nullptr;
    // The open fails with -1, and the file in that folder keeps its text.
    EXPECT_EQ(QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "K", 0, QOR_KEY_ALL_ACCESS, &key), -1);
    EXPECT_EQ(ReadFile(deep / "zatcu.ini"), "[\\K]\n");
    fs::current_path(folder_);
}

struct stat StatOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// Sets v=2 on \K of the hive in the working folder; 0 when it succeeded.
int32_t SetThroughANewHandle()
{
    QorHKEY key = nullptr;
    // 100 tells a failed open apart from the -1 of a failed set.
    if (QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "K", 0, QOR_KEY_ALL_ACCESS, &key) != 0) return 100;
    int32_t result = QorRegSetValueEx(key, "v", 0, QOR_REG_SZ,
                                      reinterpret_cast<const unsigned char*>("2"), 0);
    QorRegCloseKey(key);
    return result;
}

// Runs body in a child process as an unprivileged user when the tests run as
// root (root may write every file); its exit code is body's result.
int RunUnprivileged(const std::function<int()>& body)
{
    pid_t child = fork();
    if (child < 0) return -2;
    if (child == 0) {
        // Exit code 101 marks a failed drop of rights; when the tests do not run as root, body
        // runs as the current user.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(101);
        // An exit status carries 8 bits, so a result of -1 arrives as 0xFF.
        _exit(body() & 0xFF);
    }
    int status = 0;
    // -2 covers a failed fork, a failed wait and a child that did not exit normally, such as one
    // killed by a signal.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
    return WEXITSTATUS(status);
}

TEST_F(PosixSaveTest, TheHiveKeepsItsModeAcrossSaves)
{
    // Each mode gets a freshly written hive, and the save must leave the permission bits
    // unchanged.
    for (mode_t mode : {0600u, 0640u, 0604u, 0660u, 0644u}) {
        WriteHive("[\\K]\nv=1\n");
        ASSERT_EQ(::chmod((folder_ / "zatcu.ini").c_str(), mode), 0);
        EXPECT_EQ(SetThroughANewHandle(), 0);
        EXPECT_EQ(Hive(), "[\\K]\nv=2\n");
        EXPECT_EQ(StatOf(folder_ / "zatcu.ini").st_mode & 07777, mode) << std::oct << mode;
    }
}

TEST_F(PosixSaveTest, TheHiveKeepsItsOwnerWhereTheProcessMayGiveIt)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    WriteHive("[\\K]\nv=1\n");
    // 12345 and 23456 need no matching accounts; only root may hand a file to them, hence the skip
    // above.
    ASSERT_EQ(::chown((folder_ / "zatcu.ini").c_str(), 12345, 23456), 0);
    ASSERT_EQ(::chmod((folder_ / "zatcu.ini").c_str(), 0600), 0);
    EXPECT_EQ(SetThroughANewHandle(), 0);
    struct stat info = StatOf(folder_ / "zatcu.ini");
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(Hive(), "[\\K]\nv=2\n");
}

TEST_F(PosixSaveTest, AHiveTheProcessMayNotWriteIsNotReplaced)
{
    // The folder is open to everyone, as a shared folder would be; only the
    // file's rights stand in the way.
    WriteHive("[\\K]\nv=1\n");
    ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((folder_ / "zatcu.ini").c_str(), 0444), 0);
    // The child runs as user and group 65534 when the tests run as root; it gets -1 from the set,
    // which arrives as 0xFF.
    EXPECT_EQ(RunUnprivileged(SetThroughANewHandle), 0xFF) << "the set gives -1";
    EXPECT_EQ(Hive(), "[\\K]\nv=1\n");
    EXPECT_EQ(StatOf(folder_ / "zatcu.ini").st_mode & 07777, 0444u);
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename(), "zatcu.ini") << "left behind: " << entry.path();
}

TEST_F(PosixSaveTest, ALinkToTheHiveIsSavedThroughToItsTarget)
{
    // zatcu.ini -> link -> store/hive.ini, the first link relative, the
    // second absolute.
    fs::create_directory(folder_ / "store");
    WriteFile(folder_ / "store" / "hive.ini", "[\\K]\nv=1\n");
    fs::create_symlink(folder_ / "store" / "hive.ini", folder_ / "link");
    fs::create_symlink("link", folder_ / "zatcu.ini");
    EXPECT_EQ(SetThroughANewHandle(), 0);
    // After the save, both names are still links, and only the final target's text changed.
    EXPECT_TRUE(fs::is_symlink(folder_ / "zatcu.ini"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link"));
    EXPECT_EQ(ReadFile(folder_ / "store" / "hive.ini"), "[\\K]\nv=2\n");
}

TEST_F(PosixSaveTest, ALeftoverThatAProcessHoldsLockedStays)
{
    // Old enough to be a leftover, but locked as a save under way holds its
    // temporary file.
    WriteHive("[\\K]\nv=1\n");
    const fs::path held = folder_ / "zatcu.ini.qor-77777-0.tmp";
    WriteFile(held, "busy");
    fs::last_write_time(held, fs::file_time_type::clock::now() - std::chrono::hours(2));
    // The lock is held on this descriptor until the close below; while it is held, the save
    // succeeds but leaves the file in place.
    int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(SetThroughANewHandle(), 0);
    EXPECT_TRUE(fs::exists(held));
    ::close(fd);
    EXPECT_EQ(SetThroughANewHandle(), 0);
    EXPECT_FALSE(fs::exists(held)) << "unlocked, it is a leftover";
}

TEST_F(PosixSaveTest, ProcessesThatUseARootForTheFirstTimeAtOnceAllSucceed)
{
    constexpr int kProcesses = 8;
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        const fs::path fresh = folder_ / ("round" + std::to_string(round));
        fs::create_directory(fresh);
        fs::current_path(fresh);
        // The pipe is the start line: each child blocks on it until the parent closes both ends.
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Wait until every process is there, then race for the file.
                close(start[1]);
                char byte;
                // read returns 0 only at end of file, which comes once the parent has closed its
                // write end and every child has closed its inherited copy, as done above; any
                // other result exits with 3.
                if (read(start[0], &byte, 1) != 0) _exit(3);
                QorHKEY key = nullptr;
                // Each process creates a different key, so all of them write at once to a root
                // used for the first time in this fresh folder.
                std::string name = "P" + std::to_string(p);
                int32_t result = QorRegCreateKeyEx(QorHKEY_CURRENT_USER, name.c_str(), 0, nullptr,
                                                   0, QOR_KEY_ALL_ACCESS, nullptr, &key);
                QorRegCloseKey(key);
                // _exit skips the atexit handlers and static destructors inherited from the test
                // process.
                _exit(result == 0 ? 0 : 1);
            }
            children.push_back(child);
        }
        close(start[0]);
        close(start[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "a process's create failed in round " << round;
        }
        // Once every process has succeeded, the fresh folder must hold the current-user hive.
        EXPECT_TRUE(fs::exists(fresh / "zatcu.ini"));
    }
    fs::current_path(folder_);
}

}  // namespace
}  // namespace qortest
