// Windows file services on the narrow kernel32 functions. Files are opened
// without sharing, so another process that holds a hive open makes a load pass
// over it and a save fail.
#include "platform.h"

#include "temp_names.h"

#include <windows.h>

#include <cstdint>
#include <optional>

namespace qor::platform {
namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle()
    {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool Close()
    {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return CloseHandle(h) != 0;
    }

private:
    HANDLE h_;
};

std::string FolderOf(const std::string& path)
{
    size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// A narrow path in the process's code page, as the A functions take it.
std::wstring Wide(const std::string& narrow)
{
    if (narrow.empty() || narrow.size() > 0x7FFFFFFF) return std::wstring();
    int size = static_cast<int>(narrow.size());
    int length = MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, wide.data(), length) != length)
        return std::wstring();
    return wide;
}

std::string FullPathOf(const std::string& path)
{
    DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return std::string();
    std::string full(needed, '\0');
    DWORD length = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return std::string();
    full.resize(length);
    return full;
}

// Whether the file a save replaces exists; none when it does but this
// process could not write it in place (read-only, denied by its ACL, held by
// another opener), so that such a hive is never replaced.
std::optional<bool> ProbeOldFile(const std::wstring& target)
{
    Handle old(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (old.get() != INVALID_HANDLE_VALUE) return true;
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return false;
    return std::nullopt;
}

// Creates a temporary file beside target under a name that nothing has yet;
// it is held without sharing while written, so no cleanup of leftovers can
// delete it. temp is the name.
HANDLE CreateTemporary(const std::string& target, std::wstring& temp)
{
    for (unsigned attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temp = Wide(TemporaryName(target, GetCurrentProcessId(), attempt));
        if (temp.empty()) break;
        HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
}

// Removes what crashed saves of target left beside it: files of its
// temporary names that are old enough; one that a save holds open cannot be
// deleted and stays, as does whatever cannot be looked at.
void RemoveLeftovers(const std::string& target)
{
    const std::string_view hiveName = FileNameOf(target, "\\/");
    const std::string folder = target.substr(0, target.size() - hiveName.size());
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((target + ".qor-*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](FILETIME time) {
        return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    constexpr uint64_t kTicksPerSecond = 10000000;  // FILETIME counts 100 ns
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !IsTemporaryNameOf(found.cFileName, hiveName))
            continue;
        uint64_t written = ticks(found.ftLastWriteTime);
        if (ticks(now) < written ||
            ticks(now) - written < static_cast<uint64_t>(kLeftoverAgeSeconds) * kTicksPerSecond)
            continue;
        DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// ReplaceFileW keeps the old file's attributes and ACL on the new
// text; the flush then commits the replacement to the disk, which the
// write-through flag of ReplaceFileW is documented not to do.
bool ReplaceKeepingRights(const std::wstring& target, const std::wstring& temp)
{
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (!ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                      nullptr, nullptr))
        return false;
    // Set again for implementations that move the new file over the old one
    // without taking its attributes, as Wine's does.
    if (attributes != INVALID_FILE_ATTRIBUTES && GetFileAttributesW(target.c_str()) != attributes &&
        !SetFileAttributesW(target.c_str(), attributes))
        return false;
    Handle replaced(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return replaced.get() != INVALID_HANDLE_VALUE && FlushFileBuffers(replaced.get()) &&
           replaced.Close();
}

}  // namespace

std::vector<std::string> SearchFolders()
{
    std::vector<std::string> folders;
    std::string exe(32768, '\0');
    DWORD length = GetModuleFileNameA(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (length > 0 && length < exe.size()) {
        exe.resize(length);
        folders.push_back(FolderOf(exe));
    }
    DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed > 0) {
        std::string cwd(needed, '\0');
        DWORD got = GetCurrentDirectoryA(needed, cwd.data());
        if (got > 0 && got < needed) {
            cwd.resize(got);
            folders.push_back(cwd);
        }
    }
    return folders;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    Handle file(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD size = GetFileSize(file.get(), &high);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
    if (high != 0 || size > 0x7FFFFFFF) return false;
    bytes.assign(size, '\0');
    DWORD got = 0;
    if (size > 0 && !ReadFile(file.get(), bytes.data(), size, &got, nullptr)) return false;
    return got == size;
}

Creation CreateNewFile(const std::string& path)
{
    Handle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            0, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Creation::Exists
                                                                           : Creation::Failed;
    }
    return file.Close() ? Creation::Created : Creation::Failed;
}

bool WriteFileAtomically(const std::string& givenPath, const std::string& bytes)
{
    // A bare name is the working folder's of the moment, as for the A
    // functions; Wine's ReplaceFileW takes full paths only.
    std::string path = FullPathOf(givenPath);
    std::wstring target = Wide(path);
    if (target.empty()) return false;
    std::optional<bool> exists = ProbeOldFile(target);
    if (!exists) return false;
    std::wstring temp;
    Handle file(CreateTemporary(path, temp));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    DWORD size = static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    bool saved = (size == 0 || WriteFile(file.get(), bytes.data(), size, &written, nullptr)) &&
                 written == size && FlushFileBuffers(file.get()) && file.Close() &&
                 (*exists ? ReplaceKeepingRights(target, temp)
                          : MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0);
    if (!saved) {
        DeleteFileW(temp.c_str());
        return false;
    }
    RemoveLeftovers(path);
    return true;
}

}  // namespace qor::platform
