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
    // Differs between any two texts an image has held, across images too, so
    // that what was found in a text can be reused while it stays the same.
    uint64_t version = 0;
};

// Records an edit of the image's text: sets the changed flag and a new
// version.
void NoteEdit(HiveImage& image);

struct HiveRecord {
    const char* fileName;
    std::unique_ptr<HiveImage> image;
    int32_t openCount = 0;
};

// The interface's contract counts a text's length as a 32-bit signed
// integer and reads a file's size as a 32-bit count, so a hive stays below
// 2 GiB.
constexpr size_t kMaxTextLength = 0x7FFFFFFF;

// The interface's contract builds a candidate path "folder/file" in 528
// bytes, its NUL included; with the nine-byte file names that leaves 517
// bytes for the folder.
constexpr size_t kMaxCandidatePath = 527;

// Makes sure the root's image is loaded and counts one more open handle.
bool AcquireHive(HiveRecord& hive);

// Counts one handle less; the last one saves a changed image and drops it.
void ReleaseHive(HiveRecord& hive);

// Writes a changed image back to its path.
bool SaveHive(HiveImage& image);

// Reads an existing file (create false) or creates a new, empty one (create
// true; an existing file of that name fails the load and stays untouched,
// and existed, when given, is set).
std::unique_ptr<HiveImage> LoadHiveFile(const std::string& path, bool create,
                                        bool* existed = nullptr);

}  // namespace qor
