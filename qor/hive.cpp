#include "hive.h"

#include "platform.h"

#include <atomic>

namespace qor {
namespace {

uint64_t NewVersion()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

void NoteEdit(HiveImage& image)
{
    image.changed = true;
    image.version = NewVersion();
}

std::unique_ptr<HiveImage> LoadHiveFile(const std::string& path, bool create)
{
    auto image = std::make_unique<HiveImage>();
    bool loaded = create ? platform::CreateNewFile(path)
                         : platform::ReadWholeFile(path, image->text);
    if (!loaded) return nullptr;
    image->path = path;
    image->version = NewVersion();
    return image;
}

bool AcquireHive(HiveRecord& hive)
{
    if (hive.openCount > 0) {
        ++hive.openCount;
        return true;
    }
    std::unique_ptr<HiveImage> image;
    for (const std::string& folder : platform::SearchFolders()) {
        std::string candidate = folder + "/" + hive.fileName;
        if (candidate.size() > kMaxCandidatePath) continue;
        image = LoadHiveFile(candidate, false);
        if (image) break;
    }
    if (!image) image = LoadHiveFile(hive.fileName, true);
    if (!image) return false;
    hive.image = std::move(image);
    hive.openCount = 1;
    return true;
}

bool SaveHive(HiveImage& image)
{
    if (!image.changed) return true;
    return platform::WriteFileAtomically(image.path, image.text);
}

void ReleaseHive(HiveRecord& hive)
{
    if (hive.openCount <= 0) return;
    if (--hive.openCount > 0) return;
    if (hive.image) SaveHive(*hive.image);
    hive.image.reset();
}

}  // namespace qor
