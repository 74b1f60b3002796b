// Windows: the path is put together as ANSI text and widened for LoadLibraryW;
// the bare name goes to LoadLibraryA. The system's search order resolves a
// relative path, starting with the program's folder.

#include "PlatformLibrary.h"

#include <windows.h>

#include <vector>

namespace varnok::eusign {

const char* PlatformLibraryFileName() {
    return kCryptoLibraryFileName;
}

namespace platform {
namespace {

std::wstring WidenAnsi(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return {};
    std::vector<wchar_t> wide(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    return std::wstring(wide.data());
}

}  // namespace

LibraryHandle LoadLibraryFile(const std::string& folder) {
    if (folder.empty())
        return LoadLibraryA(kCryptoLibraryFileName);
    const std::wstring path = WidenAnsi(folder + "\\" + kCryptoLibraryFileName);
    return path.empty() ? nullptr : LoadLibraryW(path.c_str());
}

EntryAddress FindEntry(LibraryHandle library, const char* name) {
    return reinterpret_cast<EntryAddress>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ReleaseLibrary(LibraryHandle library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace platform
}  // namespace varnok::eusign
