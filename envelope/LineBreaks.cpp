#include "LineBreaks.h"

#include "SideBySide.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnok {
namespace {

// Below this size a second thread costs more than it saves.
constexpr qsizetype kSideBySideFrom = qsizetype(1) << 20;

// The bits set in a 16-bit mask, without the popcount instruction that the
// baseline x86-64 lacks.
int BitsSet(unsigned mask)
{
    mask = mask - ((mask >> 1) & 0x5555u);
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return int((mask + (mask >> 8)) & 0x1Fu);
}

// One pass over the text; a CR at its last byte is counted alone.
TextBytes ScanPart(const char* begin, const char* end)
{
    TextBytes found;
    CarriageReturns& counts = found.carriageReturns;
    const char* p = begin;
#if defined(__SSE2__)
    // Sixteen bytes at a time, each compared with CR, "&" and NUL and its next
    // with LF; the next block's first byte is read, so the loop stops one
    // early.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i zero = _mm_setzero_si128();
    __m128i ampersands = zero;
    __m128i nuls = zero;
    for (; end - p > 16; p += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        ampersands = _mm_or_si128(ampersands, _mm_cmpeq_epi8(here, ampersand));
        nuls = _mm_or_si128(nuls, _mm_cmpeq_epi8(here, zero));
        const unsigned crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(here, cr)));
        if (crs == 0)
            continue;
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const unsigned lfs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(next, lf)));
        counts.all += BitsSet(crs);
        counts.beforeLineFeed += BitsSet(crs & lfs);
    }
    found.ampersand = _mm_movemask_epi8(ampersands) != 0;
    found.nul = _mm_movemask_epi8(nuls) != 0;
#endif
    for (; p < end; ++p) {
        found.ampersand = found.ampersand || *p == '&';
        found.nul = found.nul || *p == '\0';
        if (*p != '\r')
            continue;
        ++counts.all;
        counts.beforeLineFeed += p + 1 < end && p[1] == '\n';
    }
    return found;
}

}  // namespace

TextBytes ScanTextBytes(const char* begin, const char* end)
{
    if (end - begin < kSideBySideFrom)
        return ScanPart(begin, end);
    // The halves meet after a byte that is no CR, so that no CR LF pair is
    // split between them.
    const char* middle = begin + (end - begin) / 2;
    while (middle < end && middle[-1] == '\r')
        ++middle;
    TextBytes head;
    TextBytes tail;
    const auto scanHead = [&] { head = ScanPart(begin, middle); };
    const auto scanTail = [&] { tail = ScanPart(middle, end); };
    RunSideBySide(scanHead, scanTail);
    TextBytes both;
    both.carriageReturns.all = head.carriageReturns.all + tail.carriageReturns.all;
    both.carriageReturns.beforeLineFeed = head.carriageReturns.beforeLineFeed + tail.carriageReturns.beforeLineFeed;
    both.ampersand = head.ampersand || tail.ampersand;
    both.nul = head.nul || tail.nul;
    return both;
}

}  // namespace varnok
