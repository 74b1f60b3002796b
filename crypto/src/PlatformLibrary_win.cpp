// Windows: the path is put together as ANSI text and widened for LoadLibraryW;
// the bare name goes to LoadLibraryA. A relative folder is taken beside the
// program only: the system's search order would go on to the working folder,
// where any user could plant a library of that name.

#include "PlatformLibrary.h"

#include <varnok/platform/SystemErrorText.h>

#include <windows.h>

#include <vector>

namespace varnok::eusign {

const char* PlatformLibraryFileName()
{
    return kCryptoLibraryFileName;
}

namespace platform {
namespace {

std::wstring WidenAnsi(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return {};
    std::vector<wchar_t> wide(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    return std::wstring(wide.data());
}

std::string Utf8(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::vector<char> narrow(static_cast<std::size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow.data(), length, nullptr, nullptr);
    return std::string(narrow.data());
}

std::string SystemReason(DWORD code)
{
    const std::wstring text = ::varnok::platform::SystemErrorText(code);
    return text.empty() ? "code " + std::to_string(code) : Utf8(text);
}

// A relative path made full against the program's folder.
std::wstring FullPath(const std::wstring& path)
{
    if (path.size() > 1 && (path[1] == L':' || path[0] == L'\\'))
        return path;
    std::vector<wchar_t> program(32768);
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    std::wstring folder(program.data(), length);
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
    return folder + path;
}

}  // namespace

LibraryHandle LoadLibraryFile(const std::string& folder, std::string& path, std::string& failures)
{
    const std::wstring wide = WidenAnsi(folder.empty() ? std::string(kCryptoLibraryFileName)
                                                       : folder + "\\" + kCryptoLibraryFileName);
    path = Utf8(FullPath(wide));
    HMODULE library = nullptr;
    if (!wide.empty())
        library = folder.empty() ? LoadLibraryA(kCryptoLibraryFileName) : LoadLibraryW(FullPath(wide).c_str());
    if (library == nullptr) {
        failures += path + ": " + SystemReason(GetLastError()) + "\n";
        return nullptr;
    }
    std::vector<wchar_t> loaded(32768);
    const DWORD length = GetModuleFileNameW(library, loaded.data(), static_cast<DWORD>(loaded.size()));
    if (length != 0)
        path = Utf8(std::wstring(loaded.data(), length));
    return library;
}

EntryAddress FindEntry(LibraryHandle library, const char* name)
{
    return reinterpret_cast<EntryAddress>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ReleaseLibrary(LibraryHandle library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace platform
}  // namespace varnok::eusign
