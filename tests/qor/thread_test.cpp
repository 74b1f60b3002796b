// Several threads at once, as programs written for the platform's registry
// call it: every acknowledged change stays, and a handle closed while
// another thread still uses it is refused instead of being read. Built with
// ThreadSanitizer too.
#include "hive_fixture.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace qortest {
namespace {

using ThreadTest = HiveTest;

constexpr int kThreads = 8;
constexpr uint32_t kRounds = 25;

// Each round opens the thread's own key anew, so that the root is loaded and
// unloaded while the other threads work in it.
void SetOwnValues(int thread, std::atomic<int>& failures)
{
    const std::string path = "Threads\\T" + std::to_string(thread);
    for (uint32_t round = 0; round < kRounds; ++round) {
        QorHKEY key = nullptr;
        if (QorRegCreateKeyEx(QorHKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                              QOR_KEY_ALL_ACCESS, nullptr, &key) != 0) {
            ++failures;
            continue;
        }
        const std::string name = "v" + std::to_string(round);
        uint32_t number = round;
        uint32_t type = QOR_REG_DWORD;
        uint32_t size = sizeof number;
        if (QorRegSetValueEx(key, name.c_str(), 0, QOR_REG_DWORD,
                             reinterpret_cast<const unsigned char*>(&number), sizeof number) != 0 ||
            QorRegQueryValueEx(key, name.c_str(), nullptr, &type,
                               reinterpret_cast<unsigned char*>(&number), &size) != 0 ||
            number != round)
            ++failures;
        char valueName[16];
        uint32_t nameSize = sizeof valueName;
        if (QorRegEnumValue(key, 0, valueName, &nameSize, nullptr, nullptr, nullptr, nullptr) != 0)
            ++failures;
        QorRegCloseKey(key);
    }
}

TEST_F(ThreadTest, EveryAcknowledgedValueOfEveryThreadStays)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(SetOwnValues, t, std::ref(failures));
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);

    for (int t = 0; t < kThreads; ++t) {
        QorHKEY key = Open(QorHKEY_CURRENT_USER, ("Threads\\T" + std::to_string(t)).c_str());
        ASSERT_NE(key, nullptr);
        for (uint32_t round = 0; round < kRounds; ++round)
            EXPECT_EQ(QueryNumber(key, ("v" + std::to_string(round)).c_str()), round)
                << "thread " << t << " round " << round;
    }
    const std::string hive = Hive();
    EXPECT_EQ(hive.back(), '\n') << "the file ends with a whole line";
}

TEST_F(ThreadTest, AHandleClosedByOneThreadIsRefusedInAnother)
{
    WriteHive("[\\K]\nv=1\n");
    QorHKEY keep = Open(QorHKEY_CURRENT_USER, "K");
    std::atomic<QorHKEY> shared{nullptr};
    std::atomic<bool> done{false};
    std::atomic<int> unexpected{0};
    std::thread closer([&] {
        for (int i = 0; i < 2000; ++i) {
            QorHKEY key = nullptr;
            if (QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "K", 0, QOR_KEY_ALL_ACCESS, &key) != 0) {
                ++unexpected;
                continue;
            }
            shared = key;
            QorRegCloseKey(key);
        }
        done = true;
    });
    // The handle may be closed at any moment, and its value handed out
    // again by a later open: a call gives either the value or -1.
    while (!done) {
        QorHKEY key = shared.load();
        if (!key) continue;
        char data[8];
        uint32_t type = QOR_REG_SZ;
        uint32_t size = sizeof data;
        int32_t result = QorRegQueryValueEx(key, "v", nullptr, &type,
                                            reinterpret_cast<unsigned char*>(data), &size);
        if (result != 0 && result != -1) ++unexpected;
        if (result == 0 && std::string(data) != "1") ++unexpected;
    }
    closer.join();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(QueryString(keep, "v"), "1");
}

}  // namespace
}  // namespace qortest
