#include "LineBreaks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnok {
namespace {

// The bits set in a 16-bit mask, without the popcount instruction that the
// baseline x86-64 lacks.
int BitsSet(unsigned mask)
{
    mask = mask - ((mask >> 1) & 0x5555u);
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return int((mask + (mask >> 8)) & 0x1Fu);
}

}  // namespace

CarriageReturns CountCarriageReturns(const char* begin, const char* end)
{
    CarriageReturns counts;
    const char* p = begin;
#if defined(__SSE2__)
    // Sixteen bytes at a time, each compared with CR and its next with LF;
    // the next block's first byte is read, so the loop stops one early.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p > 16; p += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const unsigned crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(here, cr)));
        if (crs == 0)
            continue;
        const unsigned lfs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(next, lf)));
        counts.all += BitsSet(crs);
        counts.beforeLineFeed += BitsSet(crs & lfs);
    }
#endif
    for (; p < end; ++p) {
        if (*p != '\r')
            continue;
        ++counts.all;
        counts.beforeLineFeed += p + 1 < end && p[1] == '\n';
    }
    return counts;
}

}  // namespace varnok
