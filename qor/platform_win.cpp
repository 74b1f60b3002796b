// Windows file services on the narrow kernel32 functions. Files are opened
// without sharing, so another process that holds a hive open makes a load pass
// over it and a save fail.
#include "platform.h"

#include <windows.h>

#include <atomic>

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

bool CreateNewFile(const std::string& path)
{
    Handle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            0, nullptr));
    return file.get() != INVALID_HANDLE_VALUE && file.Close();
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    static std::atomic<unsigned> counter{0};
    std::string temp = path + ".qor-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(counter++) + ".tmp";
    Handle file(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    DWORD size = static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    bool saved = (size == 0 || WriteFile(file.get(), bytes.data(), size, &written, nullptr)) &&
                 written == size && FlushFileBuffers(file.get()) && file.Close() &&
                 MoveFileExA(temp.c_str(), path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!saved) DeleteFileA(temp.c_str());
    return saved;
}

}  // namespace qor::platform
