#pragma once

#include <cstdio>

namespace varnok {

// Whether the stream goes to an interactive terminal (progress is only shown there).
bool IsTerminal(std::FILE* stream);

// The program writes UTF-8. A Windows console shows its own code page, so for
// as long as this object lives the console's output code page is UTF-8; the
// previous one comes back at the end, as the console is shared with the shell.
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    unsigned int previousCodePage_ = 0;
};

}  // namespace varnok
