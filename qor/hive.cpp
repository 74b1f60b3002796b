/*
 * Keeps each root's hive file as text in memory, counts the handles that use it, and writes it
 * back. AcquireHive loads a root on its first handle: it searches the platform's folders, and
 * failing that creates an empty file under the bare file name; if another process created that
 * file in the meantime, it searches again. NoteEdit marks each edit with the changed flag and a
 * fresh version. SaveHive writes only changed images, and when ReleaseHive drops the last handle
 * it saves the image and then discards it.
 */
#include "hive.h"

#include "platform.h"

#include <atomic>

namespace qor {
namespace {

// One counter for the whole process and every image, so no two texts share a version. The
// pre-increment starts at 1, so a default-constructed image's version 0 never matches a loaded
// one.
uint64_t NewVersion()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

void NoteEdit(HiveImage& image)
{
    image.changed = true;
    // A fresh version is taken even when changed was already set, so anything found in the older
    // text is not reused.
    image.version = NewVersion();
}

std::unique_ptr<HiveImage> LoadHiveFile(const std::string& path, bool create, bool* existed)
{
    auto image = std::make_unique<HiveImage>();
    bool loaded = false;
    // In create mode the text stays empty, matching the empty file just made; existed is set only
    // in this mode.
    if (create) {
        platform::Creation creation = platform::CreateNewFile(path);
        loaded = creation == platform::Creation::Created;
        if (existed) *existed = creation == platform::Creation::Exists;
    } else {
        loaded = platform::ReadWholeFile(path, image->text);
    }
    if (!loaded) return nullptr;
    image->path = path;
    // Each load gets a new version, so a root that is released and then loaded again does not
    // match findings about its earlier text.
    image->version = NewVersion();
    return image;
}

namespace {

std::unique_ptr<HiveImage> LoadFromSearchFolders(const HiveRecord& hive)
{
    for (const std::string& folder : platform::SearchFolders()) {
        std::string candidate = folder + "/" + hive.fileName;
        // A folder whose candidate path would exceed the contract's limit is skipped, and the
        // search goes on to the next folder.
        if (candidate.size() > kMaxCandidatePath) continue;
        if (std::unique_ptr<HiveImage> image = LoadHiveFile(candidate, false)) return image;
    }
    return nullptr;
}

}  // namespace

bool AcquireHive(HiveRecord& hive)
{
    if (hive.openCount > 0) {
        ++hive.openCount;
        return true;
    }
    // Several processes may use a root for the first time at once: the one
    // whose creation finds the file made meanwhile searches again and loads
    // it. An existing file is never emptied.
    constexpr int kSearches = 3;
    std::unique_ptr<HiveImage> image;
    // At most three rounds. The loop ends when a search loads the file, when creation succeeds, or
    // when creation fails for any reason other than an existing file.
    for (int search = 0; search < kSearches && !image; ++search) {
        image = LoadFromSearchFolders(hive);
        if (image) break;
        bool existed = false;
        image = LoadHiveFile(hive.fileName, true, &existed);
        if (!existed) break;
    }
    if (!image) return false;
    hive.image = std::move(image);
    hive.openCount = 1;
    return true;
}

bool SaveHive(HiveImage& image)
{
    // The changed flag is never cleared, so after the first edit every save rewrites the file.
    if (!image.changed) return true;
    return platform::WriteFileAtomically(image.path, image.text);
}

void ReleaseHive(HiveRecord& hive)
{
    if (hive.openCount <= 0) return;
    if (--hive.openCount > 0) return;
    // The image is dropped whether or not this save succeeds.
    if (hive.image) SaveHive(*hive.image);
    hive.image.reset();
}

}  // namespace qor
