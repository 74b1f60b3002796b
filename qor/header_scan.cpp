#include "header_scan.h"

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qor {
namespace {

// The bytes a header named like a given name must hold relative to its "[":
// the "]" and the name's last two bytes. Setting bit 0x20 folds ASCII case;
// other bytes that it merges only let through a candidate that the full
// comparison then turns down.
struct CandidateTest {
    size_t span;  // "[", the name, "]"
    unsigned char last;
    unsigned char beforeLast;
};

#if defined(__SSE2__)
// The first position from pos on that may start a candidate, or the position
// where fewer than 32 places are left before lastStart. Without such a pass a
// lookup spends its time stopping at every header of the hive.
size_t SkipNonCandidatesSse2(const char* data, size_t pos, size_t lastStart, CandidateTest test)
{
    const __m128i open = _mm_set1_epi8('[');
    const __m128i close = _mm_set1_epi8(']');
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i last = _mm_set1_epi8(static_cast<char>(test.last));
    const __m128i beforeLast = _mm_set1_epi8(static_cast<char>(test.beforeLast));
    auto load = [&](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
    auto hitsAt = [&](size_t at) {
        __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(load(at), open),
                                     _mm_cmpeq_epi8(load(at + test.span - 1), close));
        hits = _mm_and_si128(hits, _mm_cmpeq_epi8(_mm_or_si128(load(at + test.span - 2), fold), last));
        hits = _mm_and_si128(
            hits, _mm_cmpeq_epi8(_mm_or_si128(load(at + test.span - 3), fold), beforeLast));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    };
    for (; pos + 32 <= lastStart + 1; pos += 32) {
        if (unsigned mask = hitsAt(pos) | hitsAt(pos + 16) << 16)
            return pos + static_cast<size_t>(__builtin_ctz(mask));
    }
    return pos;
}

// Which of the 64 positions in bytes may hold the "]" of a header named like
// test: a "]" with the name's last two bytes (folded) one and two places
// before it. The bits for the two bytes before the block come from the masks
// of the block before (bits 62 and 63), which are then replaced by these.
__attribute__((target("avx512bw"))) inline uint64_t HeaderEndsAvx512(__m512i bytes,
                                                                     CandidateTest test,
                                                                     uint64_t& lastBefore,
                                                                     uint64_t& beforeLastBefore)
{
    const __m512i folded = _mm512_or_si512(bytes, _mm512_set1_epi8(0x20));
    uint64_t last = _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8(static_cast<char>(test.last)));
    uint64_t beforeLast =
        _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8(static_cast<char>(test.beforeLast)));
    uint64_t ends = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(']')) &
                    (last << 1 | lastBefore >> 63) & (beforeLast << 2 | beforeLastBefore >> 62);
    lastBefore = last;
    beforeLastBefore = beforeLast;
    return ends;
}

// The masks HeaderEndsAvx512 carries over, for the two bytes before at.
void MasksBefore(const char* at, CandidateTest test, uint64_t& lastBefore, uint64_t& beforeLastBefore)
{
    auto folded = [](char c) { return static_cast<unsigned char>(c | 0x20); };
    lastBefore = uint64_t{folded(at[-1]) == test.last} << 63;
    beforeLastBefore = uint64_t{folded(at[-2]) == test.beforeLast} << 62 |
                       uint64_t{folded(at[-1]) == test.beforeLast} << 63;
}

// The same pass with AVX-512, which finds headers by where they end: one
// load of 64 bytes yields three of the four tests, and the few positions left
// are looked at for their "[". The loads are aligned after the first block:
// a load across two cache lines costs about as much as a compare.
__attribute__((target("avx512bw"))) size_t SkipNonCandidatesAvx512(const char* data, size_t pos,
                                                                   size_t size,
                                                                   CandidateTest test)
{
    const size_t toClose = test.span - 1;  // from a header's "[" to its "]"
    size_t block = pos + toClose;
    if (block + 64 > size) return pos;
    uint64_t lastBefore;
    uint64_t beforeLastBefore;
    MasksBefore(data + block, test, lastBefore, beforeLastBefore);
    uint64_t ends =
        HeaderEndsAvx512(_mm512_loadu_si512(data + block), test, lastBefore, beforeLastBefore);
    // Then on from the 64-byte boundary at or before the first block's end;
    // positions looked at twice only cost time.
    size_t next = block + 64 - (reinterpret_cast<uintptr_t>(data + block + 64) & 63);
    MasksBefore(data + next, test, lastBefore, beforeLastBefore);
    for (;;) {
        for (; ends; ends &= ends - 1) {
            size_t open = block + static_cast<size_t>(__builtin_ctzll(ends)) - toClose;
            if (data[open] == '[') return open;
        }
        if (next + 64 > size) return next - toClose;
        block = next;
        next = block + 64;
        ends = HeaderEndsAvx512(_mm512_load_si512(data + block), test, lastBefore,
                                beforeLastBefore);
    }
}

bool ProcessorHasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512bw");
    return has;
}
#endif

ScanPath WidestAvailablePath()
{
    if (ScanPathAvailable(ScanPath::Avx512)) return ScanPath::Avx512;
    if (ScanPathAvailable(ScanPath::Sse2)) return ScanPath::Sse2;
    return ScanPath::Plain;
}

ScanPath& ChosenPath()
{
    static ScanPath path = WidestAvailablePath();
    return path;
}

// The first position from pos on that may start a candidate, as far as the
// chosen path can tell; the byte loop checks from there.
size_t SkipNonCandidates(const char* data, size_t pos, size_t lastStart, CandidateTest test)
{
#if defined(__SSE2__)
    switch (ChosenPath()) {
    case ScanPath::Avx512:
        pos = SkipNonCandidatesAvx512(data, pos, lastStart + test.span, test);
        [[fallthrough]];
    case ScanPath::Sse2: return SkipNonCandidatesSse2(data, pos, lastStart, test);
    case ScanPath::Plain: break;
    }
#else
    (void)data;
    (void)lastStart;
    (void)test;
#endif
    return pos;
}

}  // namespace

bool ScanPathAvailable(ScanPath path)
{
    switch (path) {
    case ScanPath::Plain: return true;
#if defined(__SSE2__)
    case ScanPath::Sse2: return true;
    case ScanPath::Avx512: return ProcessorHasAvx512();
#else
    case ScanPath::Sse2:
    case ScanPath::Avx512: return false;
#endif
    }
    return false;
}

ScanPath ActiveScanPath()
{
    return ChosenPath();
}

bool UseScanPath(ScanPath path)
{
    if (!ScanPathAvailable(path)) return false;
    ChosenPath() = path;
    return true;
}

size_t NextHeaderCandidate(std::string_view text, size_t from, std::string_view name)
{
    const size_t span = name.size() + 2;
    if (text.size() < span) return text.size();
    const size_t lastStart = text.size() - span;  // the last position a header fits at
    auto folded = [](char c) { return static_cast<unsigned char>(c | 0x20); };
    const unsigned char last = name.size() >= 1 ? folded(name[name.size() - 1]) : 0;
    const unsigned char beforeLast = name.size() >= 2 ? folded(name[name.size() - 2]) : 0;
    const CandidateTest test{span, last, beforeLast};
    auto matchesAt = [&](size_t pos) {
        return text[pos] == '[' && text[pos + span - 1] == ']' &&
               (name.size() < 1 || folded(text[pos + span - 2]) == last) &&
               (name.size() < 2 || folded(text[pos + span - 3]) == beforeLast);
    };
    size_t pos = from;
    // The vector passes read the name's last two bytes, so need two of them.
    if (name.size() >= 2) pos = SkipNonCandidates(text.data(), pos, lastStart, test);
    for (; pos <= lastStart; ++pos) {
        if (matchesAt(pos)) return pos;
    }
    return text.size();
}

}  // namespace qor
