// Windows: texts go out in the ANSI code page; the console's echo is switched
// off for the password.

#include "StandIn.h"

#include <windows.h>

#include <cstdlib>
#include <iostream>

namespace standin::platform {
namespace {

std::wstring FromUtf8(const std::string& utf8)
{
    // The first call, with no buffer, returns the needed count of UTF-16 units. A result of 0,
    // from empty or invalid input, gives an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                            length);
    return wide;
}

}  // namespace

std::string ToSystemCodePage(const std::string& utf8)
{
    // The ANSI page is reached through UTF-16. For example, "Пароль" is 12 UTF-8 bytes, becomes 6
    // wide units, then as many bytes as the ANSI code page needs for them.
    const std::wstring wide = FromUtf8(utf8);
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                            length, nullptr, nullptr);
    return narrow;
}

std::string DefaultSettingsPath()
{
    // An unset or empty APPDATA gives an empty path, leaving the caller without a default.
    const char* appData = std::getenv("APPDATA");
    if (appData == nullptr || *appData == '\0')
        return {};
    return std::string(appData) + "\\EUStandIn\\settings.ini";
}

bool CreateFolderFor(const std::string& filePath)
{
    for (std::size_t slash = filePath.find_first_of("\\/", 3); slash != std::string::npos;
         slash = filePath.find_first_of("\\/", slash + 1)) {
        const std::string folder = filePath.substr(0, slash);
        // ERROR_ALREADY_EXISTS is accepted, so existing ancestors pass; any other failure stops
        // the walk.
        if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

std::optional<std::string> ReadTerminalLine(const std::string& prompt, bool hidden)
{
    std::cerr << ToSystemCodePage(prompt) << std::flush;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD savedMode = 0;
    // GetConsoleMode fails when standard input is not a console, so redirected input is read
    // without changing any mode.
    const bool quiet = hidden && GetConsoleMode(input, &savedMode);
    if (quiet)
        SetConsoleMode(input, savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (quiet) {
        SetConsoleMode(input, savedMode);
        // With echo off the console does not echo Enter either, so the newline is written here to
        // keep later output on its own line.
        std::cerr << '\n';
    }
    if (!got)
        return std::nullopt;
    // A trailing carriage return is dropped, so CRLF input gives the same text as LF input.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void WipeString(std::string& text)
{
    // SecureZeroMemory zeroes the bytes in a way the compiler may not remove; only size() bytes
    // are cleared.
    SecureZeroMemory(text.data(), text.size());
}

}  // namespace standin::platform
