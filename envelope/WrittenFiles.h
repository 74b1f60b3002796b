#pragma once

#include "FileSystem.h"

#include <QString>

#include <cstddef>
#include <unordered_set>

namespace varnok {

// The files one job has written, by identity, so that a later file of the
// job never replaces an earlier one under another name that the file system
// resolves to it (an 8.3 short name on Windows, a folder that ignores case).
class WrittenFiles {
public:
    // Whether the entry at `path` is one of the files written so far.
    bool Holds(const QString& path) const
    {
        const std::optional<FileIdentity> identity = IdentityOf(path);
        return identity && identities_.count(*identity) != 0;
    }
    // Remembers the file now at `path`.
    void Add(const QString& path)
    {
        if (const std::optional<FileIdentity> identity = IdentityOf(path))
            identities_.insert(*identity);
    }

private:
    struct Hash {
        std::size_t operator()(const FileIdentity& id) const { return std::hash<std::uint64_t>()(id.file * 31u + id.volume); }
    };
    std::unordered_set<FileIdentity, Hash> identities_;
};

}  // namespace varnok
