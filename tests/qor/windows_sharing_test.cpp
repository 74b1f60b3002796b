// The kernel32 side: files are opened without sharing, so a hive that another
// opener holds is passed over on load and makes a save fail, and neither
// empties nor cuts it.
#include "hive_fixture.h"

#include <windows.h>

namespace qortest {
namespace {

using WindowsSharingTest = HiveTest;

// Opens the file for reading with a share mode of 0, so every other open of it fails until Release
// or destruction; held() is false when this open itself failed.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const std::filesystem::path& path)
        : handle_(CreateFileA(path.string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr))
    {
    }
    ~ExclusiveHold() { Release(); }
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Can run more than once: after the first close the handle is marked invalid, so the
    // destructor does not close it again.
    void Release()
    {
        if (held()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

TEST_F(WindowsSharingTest, AHeldHiveIsNeitherLoadedNorEmptied)
{
    WriteHive("[\\K]\nv=1\n");
    ExclusiveHold hold(folder_ / "zatcu.ini");
    ASSERT_TRUE(hold.held());
    QorHKEY key = nullptr;
    // Both open and create return -1 rather than loading the held file or starting from an empty
    // hive.
    EXPECT_EQ(QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "K", 0, QOR_KEY_ALL_ACCESS, &key), -1);
    EXPECT_EQ(QorRegCreateKeyEx(QorHKEY_CURRENT_USER, "K", 0, nullptr, 0, QOR_KEY_ALL_ACCESS,
                                nullptr, &key),
              -1);
    hold.Release();
    // Once released, the file still has its original bytes and loads normally.
    EXPECT_EQ(Hive(), "[\\K]\nv=1\n");
    key = Open(QorHKEY_CURRENT_USER, "K");
    EXPECT_EQ(QueryString(key, "v"), "1");
}

TEST_F(WindowsSharingTest, ASaveOverAHeldHiveFailsAndTheLastCloseWritesIt)
{
    WriteHive("[\\K]\nv=1\n");
    QorHKEY key = Open(QorHKEY_CURRENT_USER, "K");
    {
        ExclusiveHold hold(folder_ / "zatcu.ini");
        ASSERT_TRUE(hold.held());
        // The save fails while the hive is held, yet the new value stays with the open key.
        EXPECT_EQ(SetString(key, "v", "2"), -1);
    }
    EXPECT_EQ(Hive(), "[\\K]\nv=1\n");
    // Only the hive itself may remain in the folder, so the failed save leaves no temporary file
    // behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename(), "zatcu.ini") << "left behind: " << entry.path();
    // With the hold gone, the last close writes the pending change: v=1 becomes v=2.
    Close(key);
    EXPECT_EQ(Hive(), "[\\K]\nv=2\n");
}

TEST_F(WindowsSharingTest, AReadOnlyHiveIsNotReplaced)
{
    WriteHive("[\\K]\nv=1\n");
    const std::string hive = (folder_ / "zatcu.ini").string();
    ASSERT_TRUE(SetFileAttributesA(hive.c_str(), FILE_ATTRIBUTE_READONLY));
    QorHKEY key = Open(QorHKEY_CURRENT_USER, "K");
    // The read-only attribute makes the replacement fail, and the attribute is left set.
    EXPECT_EQ(SetString(key, "v", "2"), -1);
    EXPECT_EQ(Hive(), "[\\K]\nv=1\n");
    EXPECT_NE(GetFileAttributesA(hive.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename(), "zatcu.ini") << "left behind: " << entry.path();
    ASSERT_TRUE(SetFileAttributesA(hive.c_str(), FILE_ATTRIBUTE_NORMAL));
    Close(key);
    EXPECT_EQ(Hive(), "[\\K]\nv=2\n") << "once writable, the last close writes the change";
}

TEST_F(WindowsSharingTest, ASaveKeepsTheHivesAttributes)
{
    WriteHive("[\\K]\nv=1\n");
    const std::string hive = (folder_ / "zatcu.ini").string();
    ASSERT_TRUE(SetFileAttributesA(hive.c_str(), FILE_ATTRIBUTE_HIDDEN));
    QorHKEY key = Open(QorHKEY_CURRENT_USER, "K");
    // The save replaces the file, yet the hidden attribute carries over to the new one.
    EXPECT_EQ(SetString(key, "v", "2"), 0);
    EXPECT_EQ(Hive(), "[\\K]\nv=2\n");
    EXPECT_NE(GetFileAttributesA(hive.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

}  // namespace
}  // namespace qortest
