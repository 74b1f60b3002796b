// The hive files: one per root, found, loaded, saved and released here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qor {

// The loaded text of one hive file.
struct HiveImage {
    std::string text;
    std::string path;      // the path it was loaded or created by; saves go there
    bool changed = false;  // set by every edit, kept for the image's whole life
};

struct HiveRecord {
    const char* fileName;
    std::unique_ptr<HiveImage> image;
    int32_t openCount = 0;
};

// A text grows no further than a 32-bit signed length.
constexpr size_t kMaxTextLength = 0x7FFFFFFF;

// A candidate path "folder/file" is built in 528 bytes, its NUL included.
constexpr size_t kMaxCandidatePath = 527;

// Makes sure the root's image is loaded and counts one more open handle.
bool AcquireHive(HiveRecord& hive);

// Counts one handle less; the last one saves a changed image and drops it.
void ReleaseHive(HiveRecord& hive);

// Writes a changed image back to its path.
bool SaveHive(HiveImage& image);

// Reads an existing file (create false) or creates a new, empty one (create
// true; an existing file of that name fails the load and stays untouched).
std::unique_ptr<HiveImage> LoadHiveFile(const std::string& path, bool create);

}  // namespace qor
