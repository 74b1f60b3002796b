#pragma once

// Counting the carriage returns of large texts in one pass: the reader turns
// each CR LF into LF and every other CR into LF, so these counts tell how a
// text the reader keeps in place changes.

#include <QtGlobal>

namespace varnok {

struct CarriageReturns {
    qsizetype all = 0;
    qsizetype beforeLineFeed = 0;  // the CR LF pairs
};

CarriageReturns CountCarriageReturns(const char* begin, const char* end);

}  // namespace varnok
