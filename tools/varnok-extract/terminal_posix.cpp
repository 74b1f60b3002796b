#include "Terminal.h"

#include <unistd.h>

namespace varnok {

bool IsTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) == 1;
}

} // namespace varnok
