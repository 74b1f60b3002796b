#include "Terminal.h"

#include <io.h>

namespace varnok {

bool IsTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}

} // namespace varnok
