// The few file-system services the hive files need, one thin file per platform.
#pragma once

#include <string>
#include <vector>

namespace qor::platform {

// The folders a hive is looked for in, in order: the running executable's
// folder, then the current working folder. A folder the platform cannot
// report is left out.
std::vector<std::string> SearchFolders();

// Reads a whole regular file. Fails when the file cannot be opened, is
// 2 GiB or larger, or cannot be read in full.
bool ReadWholeFile(const std::string& path, std::string& bytes);

enum class Creation {
    Created,
    Exists,  // something of that name was there already and stays untouched
    Failed
};

// Creates an empty file unless anything of that name exists already.
Creation CreateNewFile(const std::string& path);

// Replaces the file at path by bytes through a temporary file in the same
// folder; on failure the old file is left as it was.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace qor::platform
