/*
 * Gives each hive test its own temporary working folder and keeps track of the key handles the
 * test opens. SetUp refuses to run when a hive file sits beside the test executable, makes a
 * uniquely named folder and moves the working directory into it. TearDown closes every handle that
 * Create and Open recorded and expects each root to enumerate nothing. It then restores the
 * working directory and deletes the folder. The value helpers wrap the library's set and query
 * calls, and ReadFile and WriteFile move whole files as raw bytes.
 */
#include "hive_fixture.h"

#include "test_platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>

namespace qortest {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    // EXPECT rather than ASSERT, because gtest's ASSERT works only in functions returning void; an
    // unreadable file records a failure and yields an empty string.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void HiveTest::SetUp()
{
    // The executable's folder is searched first; a hive there would be used
    // instead of the working folder's.
    for (const char* name : {"zatcu.ini", "zatlm.ini", "zatus.ini"})
        ASSERT_FALSE(fs::exists(fs::path(OwnFolder()) / name)) << name << " beside the tests";
    // The serial separates two fixtures whose clock readings coincide, so no two tests in one
    // process share a folder.
    static std::atomic<unsigned> serial{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = fs::temp_directory_path() /
              ("qor-test-" + std::to_string(stamp) + "-" + std::to_string(serial++));
    fs::create_directories(folder_);
    // Saved so that TearDown can step out of the folder before removing it.
    previous_ = fs::current_path();
    fs::current_path(folder_);
}

void HiveTest::TearDown()
{
    for (QorHKEY key : open_) QorRegCloseKey(key);
    open_.clear();
    // With every handle closed, no root may stay loaded.
    char name[16];
    for (QorHKEY root : {QorHKEY_CURRENT_USER, QorHKEY_LOCAL_MACHINE, QorHKEY_USERS})
        EXPECT_EQ(QorRegEnumKey(root, 0, name, sizeof name), -1);
    fs::current_path(previous_);
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

QorHKEY HiveTest::Create(QorHKEY parent, const char* subKey, uint32_t access)
{
    QorHKEY key = nullptr;
    EXPECT_EQ(QorRegCreateKeyEx(parent, subKey, 0, nullptr, 0, access, nullptr, &key), 0)
        << "create " << subKey;
    // Only a non-null handle is recorded, so a failed call leaves nothing for TearDown to close.
    if (key) open_.push_back(key);
    return key;
}

QorHKEY HiveTest::Open(QorHKEY parent, const char* subKey, uint32_t access)
{
    QorHKEY key = nullptr;
    EXPECT_EQ(QorRegOpenKeyEx(parent, subKey, 0, access, &key), 0) << "open " << subKey;
    if (key) open_.push_back(key);
    return key;
}

void HiveTest::Close(QorHKEY key)
{
    // The handle is dropped from the list before it is closed, so TearDown does not close it a
    // second time; a handle not made by Create or Open is simply closed.
    open_.erase(std::remove(open_.begin(), open_.end(), key), open_.end());
    EXPECT_EQ(QorRegCloseKey(key), 0);
}

int32_t HiveTest::SetString(QorHKEY key, const char* name, const char* data)
{
    return QorRegSetValueEx(key, name, 0, QOR_REG_SZ, reinterpret_cast<const unsigned char*>(data), 0);
}

int32_t HiveTest::SetNumber(QorHKEY key, const char* name, uint32_t number)
{
    return QorRegSetValueEx(key, name, 0, QOR_REG_DWORD,
                            reinterpret_cast<const unsigned char*>(&number), sizeof number);
}

std::optional<std::string> HiveTest::QueryString(QorHKEY key, const char* name)
{
    uint32_t type = QOR_REG_SZ;
    uint32_t size = 0;
    // The first call passes no buffer and reports the size needed, and the second call fills a
    // buffer of that size. The size counts a terminating NUL, which the resize drops: a stored "2"
    // reports 2 and ends as a one-character string.
    if (QorRegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != 0) return std::nullopt;
    std::string data(size, '\0');
    if (QorRegQueryValueEx(key, name, nullptr, &type,
                           reinterpret_cast<unsigned char*>(data.data()), &size) != 0)
        return std::nullopt;
    data.resize(size - 1);
    return data;
}

std::optional<uint32_t> HiveTest::QueryNumber(QorHKEY key, const char* name)
{
    uint32_t type = QOR_REG_DWORD;
    uint32_t number = 0;
    uint32_t size = sizeof number;
    if (QorRegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<unsigned char*>(&number),
                           &size) != 0)
        return std::nullopt;
    return number;
}

}  // namespace qortest
