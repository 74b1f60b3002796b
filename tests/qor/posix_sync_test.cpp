// The order of a save's steps on the disk, seen through fsync and rename as
// the library calls them: this program defines both, so the library's calls
// come here and go on to the kernel. A save that returned 0 must have synced
// the new file before the rename and the folder after it, or a power loss
// could take the change back.
#include "hive_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

bool recording = false;
std::vector<std::string> steps;

}  // namespace

extern "C" int fsync(int fd)
{
    if (recording) {
        struct stat info {};
        bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
        steps.push_back(folder ? "sync folder" : "sync file");
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to)
{
    if (recording) steps.push_back("rename");
    return static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace qortest {
namespace {

using PosixSyncTest = HiveTest;

TEST_F(PosixSyncTest, ASaveSyncsTheFileThenRenamesThenSyncsTheFolder)
{
    WriteHive("[\\K]\n");
    QorHKEY key = Open(QorHKEY_CURRENT_USER, "K");
    recording = true;
    int32_t result = SetString(key, "v", "1");
    recording = false;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"sync file", "rename", "sync folder"}));
    EXPECT_EQ(Hive(), "[\\K]\nv=1\n");
}

}  // namespace
}  // namespace qortest
