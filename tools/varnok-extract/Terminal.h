#pragma once

#include <cstdio>

namespace varnok {

// Whether the stream goes to an interactive terminal (progress is only shown there).
bool IsTerminal(std::FILE* stream);

} // namespace varnok
