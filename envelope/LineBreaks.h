#pragma once

// Reading large texts in one pass for what the reader does to them: it turns
// each CR LF into LF and every other CR into LF, resolves what "&" starts,
// and takes a NUL for the end of the document.

#include <QtGlobal>

namespace varnok {

struct CarriageReturns {
    qsizetype all = 0;
    qsizetype beforeLineFeed = 0;  // the CR LF pairs
};

struct TextBytes {
    CarriageReturns carriageReturns;
    bool ampersand = false;
    bool nul = false;
};

// The carriage returns, ampersands and NULs of the text from `begin` to
// `end`; a large text is read in two halves side by side.
TextBytes ScanTextBytes(const char* begin, const char* end);

}  // namespace varnok
