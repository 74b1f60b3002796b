#include "Terminal.h"

#include <unistd.h>

namespace varnok {

bool IsTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) == 1;
}

// Terminals here take the bytes as they come; their encoding is the locale's.
Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

}  // namespace varnok
