// POSIX: the narrow code page is UTF-8; the terminal's echo is switched off
// with termios for the password.

#include "StandIn.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace standin::platform {

std::string ToSystemCodePage(const std::string& utf8)
{
    return utf8;
}

std::string DefaultSettingsPath()
{
    // XDG_CONFIG_HOME wins over HOME. An empty value counts as unset, and with neither the path is
    // empty.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0')
        return std::string(config) + "/EUStandIn/settings.ini";
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return std::string(home) + "/.config/EUStandIn/settings.ini";
    return {};
}

bool CreateFolderFor(const std::string& filePath)
{
    // The search starts after index 0, so an absolute path's root slash never makes an empty
    // folder name. For "/home/u/.config/EUStandIn/settings.ini" it makes /home, /home/u,
    // /home/u/.config and /home/u/.config/EUStandIn, but not the file.
    for (std::size_t slash = filePath.find('/', 1); slash != std::string::npos;
         slash = filePath.find('/', slash + 1)) {
        const std::string folder = filePath.substr(0, slash);
        // An existing folder counts as success; any other mkdir error stops the walk.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

std::optional<std::string> ReadTerminalLine(const std::string& prompt, bool hidden)
{
    std::cerr << prompt << std::flush;
    termios saved{};
    // Echo is only touched for a hidden read from a terminal whose attributes could be read; piped
    // input is read as is.
    const bool quiet = hidden && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the Enter, so whatever follows starts on a new line.
        silent.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    // The attributes are restored before the read result is checked, so end of input still leaves
    // the terminal echoing.
    if (quiet)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!got)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void WipeString(std::string& text)
{
    // Writing through a volatile pointer keeps the stores from being dropped. Only size() bytes
    // are zeroed.
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = 0;
}

}  // namespace standin::platform
