// Where the hive files are found, created and saved.
#include "hive_fixture.h"

#include "test_platform.h"

#include <chrono>
#include <string>
#include <vector>

namespace qortest {
namespace {
namespace fs = std::filesystem;

using HiveFileTest = HiveTest;

TEST_F(HiveFileTest, FirstHandleCreatesAnEmptyFileThatStaysWhenTheKeyIsMissing)
{
    QorHKEY key = nullptr;
    // The open fails, yet the first handle on this root has already created its empty file. The
    // other roots' files are not made.
    EXPECT_EQ(QorRegOpenKeyEx(QorHKEY_LOCAL_MACHINE, "Missing", 0, QOR_KEY_ALL_ACCESS, &key), -1);
    EXPECT_EQ(key, nullptr);
    ASSERT_TRUE(fs::exists(folder_ / "zatlm.ini"));
    EXPECT_EQ(ReadFile(folder_ / "zatlm.ini"), "");
    EXPECT_FALSE(fs::exists(folder_ / "zatcu.ini"));
    EXPECT_FALSE(fs::exists(folder_ / "zatus.ini"));
}

TEST_F(HiveFileTest, EveryChangeIsOnDiskBeforeTheCallReturns)
{
    QorHKEY key = Create(QorHKEY_USERS, "S");
    EXPECT_EQ(ReadFile(folder_ / "zatus.ini"), "[\\S]\n");
    ASSERT_EQ(SetString(key, "v", "1"), 0);
    EXPECT_EQ(ReadFile(folder_ / "zatus.ini"), "[\\S]\nv=1\n");
    // Another process's edit meanwhile is not seen and is overwritten.
    WriteFile(folder_ / "zatus.ini", "[\\Other]\n");
    ASSERT_EQ(SetString(key, "w", "2"), 0);
    // The in-memory hive is written over the outside edit. The new value is placed at the top of
    // its section, before v.
    EXPECT_EQ(ReadFile(folder_ / "zatus.ini"), "[\\S]\nw=2\nv=1\n");
    Close(key);
    EXPECT_EQ(ReadFile(folder_ / "zatus.ini"), "[\\S]\nw=2\nv=1\n");
    // A save leaves no ".tmp" file behind.
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_NE(entry.path().extension(), ".tmp") << "temporary file left: " << entry.path();
}

TEST_F(HiveFileTest, AChangeWhoseSaveFailedIsWrittenByTheLastClose)
{
    const fs::path sub = folder_ / "sub";
    fs::create_directory(sub);
    WriteFile(sub / "zatcu.ini", "[\\K]\n");
    // The hive is found in sub as the working folder.
    fs::current_path(sub);
    QorHKEY key = Open(QorHKEY_CURRENT_USER, "K");
    ASSERT_EQ(SetString(key, "a", "1"), 0);
    fs::current_path(folder_);
    fs::remove_all(sub);
    // With sub removed, the save fails and returns -1, but the value stays readable from memory.
    EXPECT_EQ(SetString(key, "b", "2"), -1) << "the hive's folder is gone";
    EXPECT_EQ(QueryString(key, "b"), "2") << "the change stays in memory";
    fs::create_directory(sub);
    Close(key);
    // The last close writes both values into the recreated sub, although the working folder is
    // back at folder_.
    EXPECT_EQ(ReadFile(sub / "zatcu.ini"), "[\\K]\nb=2\na=1\n");
}

TEST_F(HiveFileTest, ABareNameFileIsSavedToTheWorkingFolderOfTheMoment)
{
    QorHKEY key = Create(QorHKEY_CURRENT_USER, "K");
    fs::create_directory(folder_ / "later");
    fs::current_path(folder_ / "later");
    ASSERT_EQ(SetString(key, "v", "1"), 0);
    EXPECT_EQ(ReadFile(folder_ / "zatcu.ini"), "[\\K]\n");
    // The key was created under folder_, but the save goes to the working folder current at save
    // time. The first file keeps only the key.
    EXPECT_EQ(ReadFile(folder_ / "later" / "zatcu.ini"), "[\\K]\nv=1\n");
}

TEST_F(HiveFileTest, EmptyFileIsAHiveWithoutKeys)
{
    WriteHive("");
    QorHKEY key = Create(QorHKEY_CURRENT_USER, "K");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(Hive(), "[\\K]\n");
}

TEST_F(HiveFileTest, NulBytesInAFileAreOrdinaryBytes)
{
    // The explicit length of 20 keeps the NUL inside the string. Section B is still found, and A's
    // bytes survive the edit.
    WriteHive(std::string("[\\A]\nv=x\0y\n[\\B]\nw=2\n", 20));
    QorHKEY b = Open(QorHKEY_CURRENT_USER, "B");
    EXPECT_EQ(QueryString(b, "w"), "2");
    ASSERT_EQ(SetString(b, "w", "3"), 0);
    EXPECT_EQ(Hive(), std::string("[\\A]\nv=x\0y\n[\\B]\nw=3\n", 20));
}

TEST_F(HiveFileTest, ATooLargeExistingFileIsNeverEmptied)
{
    const std::string head = "[\\K]\nv=1\n";
    WriteHive(head);
    const uintmax_t size = uintmax_t{1} << 31;  // one byte past a 32-bit signed length
    fs::resize_file(folder_ / "zatcu.ini", size);
    QorHKEY key = nullptr;
    // Both open and create refuse a 2^31-byte file. Its size stays the same, and truncating it
    // back shows the head intact.
    EXPECT_EQ(QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "K", 0, QOR_KEY_ALL_ACCESS, &key), -1);
    EXPECT_EQ(QorRegCreateKeyEx(QorHKEY_CURRENT_USER, "K", 0, nullptr, 0, QOR_KEY_ALL_ACCESS,
                                nullptr, &key),
              -1);
    EXPECT_EQ(fs::file_size(folder_ / "zatcu.ini"), size);
    fs::resize_file(folder_ / "zatcu.ini", head.size());
    EXPECT_EQ(Hive(), head);
}

TEST_F(HiveFileTest, TheExecutablesFolderWinsOverTheWorkingFolder)
{
    // A copy of the probe program in a folder of its own, with a hive beside
    // it and another one in its working folder.
    const fs::path exeFolder = folder_ / "bin";
    const fs::path workFolder = folder_ / "work";
    fs::create_directories(exeFolder);
    fs::create_directories(workFolder);
    // Copies the probe program and every DLL beside the tests into bin, so it runs from there.
    const fs::path own = OwnFolder();
    for (const auto& entry : fs::directory_iterator(own)) {
        std::string name = entry.path().filename().string();
        if (name == QOR_PROBE_NAME || entry.path().extension() == ".dll")
            fs::copy_file(entry.path(), exeFolder / name);
    }
    ASSERT_TRUE(fs::exists(exeFolder / QOR_PROBE_NAME));
    WriteFile(exeFolder / "zatcu.ini", "[\\Probe]\n");
    WriteFile(workFolder / "zatcu.ini", "[\\Work]\n");

    // The probe is run with work as its working folder. It writes into the hive beside the
    // executable and leaves the working folder's hive alone.
    EXPECT_EQ(RunProgram((exeFolder / QOR_PROBE_NAME).string(), workFolder.string()), 0);
    EXPECT_EQ(ReadFile(exeFolder / "zatcu.ini"), "[\\Probe]\nran=exe-folder\n");
    EXPECT_EQ(ReadFile(workFolder / "zatcu.ini"), "[\\Work]\n");

    // Without a hive beside it, the working folder's is used.
    fs::remove(exeFolder / "zatcu.ini");
    WriteFile(workFolder / "zatcu.ini", "[\\Probe]\n");
    EXPECT_EQ(RunProgram((exeFolder / QOR_PROBE_NAME).string(), workFolder.string()), 0);
    // The probe writes into the working folder's hive and creates no hive beside the executable.
    EXPECT_EQ(ReadFile(workFolder / "zatcu.ini"), "[\\Probe]\nran=exe-folder\n");
    EXPECT_FALSE(fs::exists(exeFolder / "zatcu.ini"));
}

// Builds hive + ".qor-" + process id + "-" + attempt + ".tmp", the name pattern the tests expect a
// save to try in this process.
std::string OwnTemporaryName(const std::string& hive, unsigned attempt)
{
    return hive + ".qor-" + std::to_string(ProcessId()) + "-" + std::to_string(attempt) + ".tmp";
}

// Sets the file's time two hours back, old enough to count as a leftover.
void MakeOld(const fs::path& path)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
}

TEST_F(HiveFileTest, FilesWithTheTemporaryNamesASaveWouldTakeDoNotStopIt)
{
    WriteHive("[\\K]\n");
    // As a crashed process of the same id would have left them.
    for (unsigned attempt : {0u, 1u, 2u}) WriteFile(folder_ / OwnTemporaryName("zatcu.ini", attempt), "x");
    QorHKEY key = Open(QorHKEY_CURRENT_USER, "K");
    EXPECT_EQ(SetString(key, "v", "1"), 0);
    EXPECT_EQ(Hive(), "[\\K]\nv=1\n");
    for (unsigned attempt : {0u, 1u, 2u})
        EXPECT_EQ(ReadFile(folder_ / OwnTemporaryName("zatcu.ini", attempt)), "x")
            << "too young to be taken for a leftover";
}

TEST_F(HiveFileTest, ALaterSaveRemovesOldLeftoversOfItsOwnTemporaryNamesOnly)
{
    WriteHive("[\\K]\n");
    // Old files named hive.qor-digits-digits.tmp are removed, whatever the process id. Files kept
    // have a non-digit or empty id or attempt, an extra suffix, another hive or base name, or no
    // ".qor-" part.
    const std::vector<std::string> removed = {"zatcu.ini.qor-77777-0.tmp", "zatcu.ini.qor-1-12.tmp"};
    const std::vector<std::string> kept = {
        "zatcu.ini.qor-x-1.tmp", "zatcu.ini.qor-1-1.tmp.bak", "zatcu.ini.qor--1.tmp",
        "zatlm.ini.qor-1-1.tmp", "zatcu.ini.tmp", "notes.qor-1-1.tmp",
        "zatcu.ini.qor-77777-.tmp"};
    for (const std::string& name : removed) {
        WriteFile(folder_ / name, "left");
        MakeOld(folder_ / name);
    }
    for (const std::string& name : kept) {
        WriteFile(folder_ / name, "other");
        MakeOld(folder_ / name);
    }
    // This name matches the pattern but was just written, so it is kept.
    WriteFile(folder_ / "zatcu.ini.qor-77777-1.tmp", "young");
    QorHKEY key = Open(QorHKEY_CURRENT_USER, "K");
    EXPECT_EQ(SetString(key, "v", "1"), 0);
    for (const std::string& name : removed) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
    EXPECT_TRUE(fs::exists(folder_ / "zatcu.ini.qor-77777-1.tmp")) << "too young";
}

}  // namespace
}  // namespace qortest
