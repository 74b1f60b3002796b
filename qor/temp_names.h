// The names of the temporary files a save writes before it renames one over
// the hive, and how a later save tells the leftovers of a crashed one.
#pragma once

#include <string>
#include <string_view>

namespace qor {

// A save tries this many names before it gives up.
constexpr unsigned kTemporaryNameAttempts = 100;

// A leftover is removed only when it is at least this old, so that a save of
// another process that is still writing it keeps it.
constexpr long kLeftoverAgeSeconds = 60;

// "<target>.qor-<process>-<attempt>.tmp", beside the target.
std::string TemporaryName(const std::string& target, unsigned long process, unsigned attempt);

// Whether fileName (without its folder) is a temporary name of the hive file
// named hiveName, and nothing else.
bool IsTemporaryNameOf(std::string_view fileName, std::string_view hiveName);

// The file name of a path: what follows its last "/" (or "\" where the
// platform has it).
std::string_view FileNameOf(std::string_view path, std::string_view separators);

}  // namespace qor
