/*
 * Detects consoles through the C runtime and holds the console's output code page at UTF-8 while a
 * Utf8Console lives.
 */
#include "Terminal.h"

#include <io.h>
#include <windows.h>

namespace varnok {

bool IsTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}

Utf8Console::Utf8Console()
    : previousCodePage_(GetConsoleOutputCP())
{
    // Zero, meaning no console or a failed switch, leaves the destructor nothing to restore.
    if (previousCodePage_ != 0 && previousCodePage_ != CP_UTF8 && !SetConsoleOutputCP(CP_UTF8))
        previousCodePage_ = 0;
}

Utf8Console::~Utf8Console()
{
    if (previousCodePage_ != 0 && previousCodePage_ != CP_UTF8)
        SetConsoleOutputCP(previousCodePage_);
}

}  // namespace varnok
