// Qor's costs: opening a key, reading or writing one value and closing, on
// hives of growing size (each close unloads the hive, so every iteration
// reads the file again), a lookup in a loaded hive of about 1 MB against one
// memchr pass over the same text, the enumeration of every value of a large
// key, a lookup behind a long line of near-miss headers, and sets from
// several threads at once.
#include "qor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace fs = std::filesystem;

std::string KeyName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "Key%05d", index);
    return name;
}

// keys sections below \Software\Bench, each with two values.
std::string HiveText(int keys)
{
    std::string text = "[\\Software]\n[\\Software\\Bench]\n";
    for (int i = 0; i < keys; ++i) {
        text += "[\\Software\\Bench\\" + KeyName(i) + "]\n";
        text += "Folder=D:\\Lists\\" + KeyName(i) + "\nMode=" + std::to_string(i % 7) + "\n";
    }
    return text;
}

// A working folder of its own holding the current-user hive.
class HiveFolder {
public:
    explicit HiveFolder(const std::string& text)
    {
        folder_ = fs::temp_directory_path() / ("qor-bench-" + std::to_string(text.size()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::ofstream(folder_ / "zatcu.ini", std::ios::binary) << text;
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    ~HiveFolder()
    {
        fs::current_path(previous_);
        fs::remove_all(folder_);
    }

private:
    fs::path folder_;
    fs::path previous_;
};

// The last key: every lookup scans the whole text.
std::string LastKeyPath(int keys)
{
    return "Software\\Bench\\" + KeyName(keys - 1);
}

void OpenQueryClose(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    const std::string text = HiveText(keys);
    HiveFolder folder(text);
    const std::string path = LastKeyPath(keys);
    for (auto _ : state) {
        QorHKEY key = nullptr;
        if (QorRegOpenKeyEx(QorHKEY_CURRENT_USER, path.c_str(), 0, QOR_KEY_READ, &key) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        uint32_t type = QOR_REG_DWORD;
        uint32_t mode = 0;
        uint32_t size = sizeof mode;
        int32_t result = QorRegQueryValueEx(key, "Mode", nullptr, &type,
                                            reinterpret_cast<unsigned char*>(&mode), &size);
        QorRegCloseKey(key);
        if (result != 0) {
            state.SkipWithError("query failed");
            break;
        }
        benchmark::DoNotOptimize(mode);
    }
    state.SetComplexityN(static_cast<int64_t>(text.size()));
    state.counters["hive_bytes"] = static_cast<double>(text.size());
}

void OpenSetClose(benchmark::State& state)
{
    const int keys = static_cast<int>(state.range(0));
    const std::string text = HiveText(keys);
    HiveFolder folder(text);
    const std::string path = LastKeyPath(keys);
    uint32_t mode = 0;
    for (auto _ : state) {
        QorHKEY key = nullptr;
        if (QorRegOpenKeyEx(QorHKEY_CURRENT_USER, path.c_str(), 0, QOR_KEY_ALL_ACCESS, &key) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        ++mode;
        int32_t result = QorRegSetValueEx(key, "Mode", 0, QOR_REG_DWORD,
                                          reinterpret_cast<const unsigned char*>(&mode), sizeof mode);
        QorRegCloseKey(key);
        if (result != 0) {
            state.SkipWithError("set failed");
            break;
        }
    }
    state.SetComplexityN(static_cast<int64_t>(text.size()));
    state.counters["hive_bytes"] = static_cast<double>(text.size());
}

constexpr int kMegabyteKeys = 20000;

// A query through a handle that stays open: the lookup alone, no file access.
void LookupInLoadedHive(benchmark::State& state)
{
    const std::string text = HiveText(kMegabyteKeys);
    HiveFolder folder(text);
    QorHKEY key = nullptr;
    if (QorRegOpenKeyEx(QorHKEY_CURRENT_USER, LastKeyPath(kMegabyteKeys).c_str(), 0, QOR_KEY_READ,
                        &key) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    char folderValue[64];
    for (auto _ : state) {
        uint32_t type = QOR_REG_SZ;
        uint32_t size = sizeof folderValue;
        if (QorRegQueryValueEx(key, "Mode", nullptr, &type,
                               reinterpret_cast<unsigned char*>(folderValue), &size) != 0) {
            state.SkipWithError("query failed");
            break;
        }
        benchmark::DoNotOptimize(folderValue);
    }
    QorRegCloseKey(key);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.counters["hive_bytes"] = static_cast<double>(text.size());
}

void MemchrPass(benchmark::State& state)
{
    const std::string text = HiveText(kMegabyteKeys);
    for (auto _ : state) {
        const void* hit = std::memchr(text.data(), '\x01', text.size());
        benchmark::DoNotOptimize(hit);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.counters["hive_bytes"] = static_cast<double>(text.size());
}

// One key with the given number of values, "NameNNNNNN=D:\\Lists\\NNNNNN".
std::string ManyValuesText(int values)
{
    std::string text = "[\\Software]\n[\\Software\\Many]\n";
    char line[64];
    for (int i = 0; i < values; ++i) {
        std::snprintf(line, sizeof line, "Name%06d=D:\\Lists\\%06d\n", i, i);
        text += line;
    }
    return text;
}

// Every value of the key, one QorRegEnumValue call each, on an open handle;
// memchr_passes relates the time to one memchr pass over the hive's text.
void EnumerateAllValues(benchmark::State& state)
{
    const int values = static_cast<int>(state.range(0));
    const std::string text = ManyValuesText(values);
    HiveFolder folder(text);
    QorHKEY key = nullptr;
    if (QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "Software\\Many", 0, QOR_KEY_READ, &key) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    char name[64];
    unsigned char data[64];
    for (auto _ : state) {
        int seen = 0;
        for (uint32_t index = 0;; ++index) {
            uint32_t nameSize = sizeof name;
            uint32_t dataSize = sizeof data;
            if (QorRegEnumValue(key, index, name, &nameSize, nullptr, nullptr, data, &dataSize) != 0)
                break;
            ++seen;
        }
        if (seen != values) {
            state.SkipWithError("values missing from the enumeration");
            break;
        }
    }
    QorRegCloseKey(key);
    state.SetComplexityN(values);
    state.counters["hive_bytes"] = static_cast<double>(text.size());
}

// A query for a key whose header follows one line of lineBytes made of
// "[[\Software\A]" repeated: every piece looks like the key's header, and
// none is one.
void LookupBehindALongLine(benchmark::State& state)
{
    const size_t lineBytes = static_cast<size_t>(state.range(0));
    const std::string piece = "[[\\Software\\A]";
    std::string text = "[\\Software]\n";
    while (text.size() < lineBytes) text += piece;
    text += "\n[\\Software\\A]\nMode=2\n";
    HiveFolder folder(text);
    QorHKEY key = nullptr;
    if (QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "Software", 0, QOR_KEY_READ, &key) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        QorHKEY found = nullptr;
        if (QorRegOpenKeyEx(key, "A", 0, QOR_KEY_READ, &found) != 0) {
            state.SkipWithError("the key behind the line was not found");
            break;
        }
        QorRegCloseKey(found);
    }
    QorRegCloseKey(key);
    state.SetComplexityN(static_cast<int64_t>(text.size()));
    state.counters["hive_bytes"] = static_cast<double>(text.size());
}

// Threads each set a value of a key of their own, every set saved to disk;
// the root stays loaded through a handle of the main thread.
void SetFromThreads(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    constexpr int kSetsPerThread = 20;
    HiveFolder folder("[\\Software]\n");
    QorHKEY root = nullptr;
    if (QorRegOpenKeyEx(QorHKEY_CURRENT_USER, "Software", 0, QOR_KEY_ALL_ACCESS, &root) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        std::vector<std::thread> workers;
        std::vector<int> failures(static_cast<size_t>(threads), 0);
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([t, &failures] {
                QorHKEY key = nullptr;
                std::string name = "T" + std::to_string(t);
                if (QorRegCreateKeyEx(QorHKEY_CURRENT_USER, ("Software\\" + name).c_str(), 0,
                                      nullptr, 0, QOR_KEY_ALL_ACCESS, nullptr, &key) != 0) {
                    ++failures[static_cast<size_t>(t)];
                    return;
                }
                for (uint32_t i = 0; i < kSetsPerThread; ++i) {
                    if (QorRegSetValueEx(key, "Count", 0, QOR_REG_DWORD,
                                         reinterpret_cast<const unsigned char*>(&i), sizeof i) != 0)
                        ++failures[static_cast<size_t>(t)];
                }
                QorRegCloseKey(key);
            });
        }
        for (std::thread& worker : workers) worker.join();
        for (int failed : failures) {
            if (failed) state.SkipWithError("a set failed");
        }
    }
    QorRegCloseKey(root);
    state.SetItemsProcessed(state.iterations() * threads * kSetsPerThread);
}

}  // namespace

BENCHMARK(OpenQueryClose)->Arg(100)->Arg(1000)->Arg(20000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenSetClose)->Arg(100)->Arg(1000)->Arg(20000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(LookupInLoadedHive)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemchrPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(EnumerateAllValues)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(LookupBehindALongLine)->Arg(56 << 10)->Arg(560 << 10)->Unit(benchmark::kMillisecond);
BENCHMARK(SetFromThreads)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
