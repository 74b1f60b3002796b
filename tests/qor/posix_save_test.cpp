// Mends that need POSIX means to provoke: a write cut off part-way by a file
// size limit, and a working folder too long for the candidate path.
#include "hive_fixture.h"

#include <csignal>
#include <sys/resource.h>

namespace qortest {
namespace {
namespace fs = std::filesystem;

using PosixSaveTest = HiveTest;

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        applied_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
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
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename(), "zatcu.ini") << "left behind: " << entry.path();
    Close(key);
    EXPECT_EQ(Hive(), "[\\K]\nv=" + big + "\n") << "the change is written once the limit is gone";
}

TEST_F(PosixSaveTest, AHiveInATooLongFolderIsNeitherUsedNorEmptied)
{
    fs::path deep = folder_;
    while (deep.string().size() <= 520) deep /= std::string(60, 'd');
    fs::create_directories(deep);
    WriteFile(deep / "zatcu.ini", "[\\K]\n");
    fs::current_path(deep);
    QorHKEY key = nullptr;
    EXPECT_EQ(QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "K", 0, QOR_KEY_ALL_ACCESS, &key), -1);
    EXPECT_EQ(ReadFile(deep / "zatcu.ini"), "[\\K]\n");
    fs::current_path(folder_);
}

}  // namespace
}  // namespace qortest
