#include "hive_text.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qor {
namespace {

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

size_t Find(std::string_view text, char c, size_t from)
{
    if (from >= text.size()) return text.size();
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : text.size();
}

// Position of the "]" closing the "[" at open, or npos when a line feed or the
// end of the text comes first.
size_t HeaderClose(std::string_view text, size_t open)
{
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == ']') return i;
        if (text[i] == '\n') break;
    }
    return std::string_view::npos;
}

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

size_t SkipNonCandidates(const char* data, size_t pos, size_t lastStart, CandidateTest test)
{
    static const bool hasAvx512 = __builtin_cpu_supports("avx512bw");
    if (hasAvx512) pos = SkipNonCandidatesAvx512(data, pos, lastStart + test.span, test);
    return SkipNonCandidatesSse2(data, pos, lastStart, test);
}
#endif

// The next position at or after from where a header named like name may
// start: a "[", the name's last two bytes in place (either ASCII case) and a
// "]" right after it.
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
#if defined(__SSE2__)
    // The vector passes read the name's last two bytes, so need two of them.
    if (name.size() >= 2) pos = SkipNonCandidates(text.data(), pos, lastStart, test);
#endif
    for (; pos <= lastStart; ++pos) {
        if (matchesAt(pos)) return pos;
    }
    return text.size();
}

// Whether the section scan, which restarts at every line start, stops at the
// "[" at open rather than passing over it inside another header's name.
bool ScanStopsAt(std::string_view text, size_t open)
{
    size_t lineStart = open;
    while (lineStart > 0 && text[lineStart - 1] != '\n') --lineStart;
    size_t pos = lineStart;
    while (pos < open) {
        size_t bracket = Find(text, '[', pos);
        if (bracket >= open) return bracket == open;
        size_t close = HeaderClose(text, bracket);
        if (close == std::string_view::npos || close >= open) return false;
        pos = close + 1;
    }
    return true;
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

std::optional<Header> NextSection(std::string_view text, size_t& cursor)
{
    size_t pos = cursor;
    while (pos < text.size()) {
        size_t open = Find(text, '[', pos);
        if (open >= text.size()) break;
        size_t close = HeaderClose(text, open);
        if (close != std::string_view::npos) {
            cursor = close + 1;
            return Header{open + 1, close};
        }
        pos = Find(text, '\n', open + 1);
    }
    cursor = text.size();
    return std::nullopt;
}

std::optional<size_t> FindSection(std::string_view text, std::string_view keyPath)
{
    // A header name ends at its first "]" and never spans a line.
    if (keyPath.find_first_of("]\n") != std::string_view::npos) return std::nullopt;
    // Only a "[" whose "]" stands exactly keyPath's length further on can be
    // the header; the full section scan is replayed for that one line only.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = NextHeaderCandidate(text, pos, keyPath);
        if (open >= text.size()) break;
        if (EqualNoCase(text.substr(open + 1, keyPath.size()), keyPath) && ScanStopsAt(text, open))
            return open + 1 + keyPath.size() + 1;
        pos = open + 1;
    }
    return std::nullopt;
}

size_t SectionBodyEnd(std::string_view text, size_t bodyStart)
{
    size_t pos = bodyStart;
    while (pos < text.size()) {
        size_t open = Find(text, '[', pos);
        if (open >= text.size()) break;
        if (open == bodyStart || text[open - 1] == '\n') return open;
        pos = open + 1;
    }
    return text.size();
}

std::optional<ValueLine> FindValueLine(std::string_view text, size_t bodyStart,
                                       std::optional<std::string_view> name,
                                       std::optional<size_t> resume)
{
    size_t bodyEnd = SectionBodyEnd(text, bodyStart);
    size_t lineStart = resume ? *resume : bodyStart;
    while (lineStart < bodyEnd) {
        size_t lineEnd = Find(text, '\n', lineStart);
        if (text[lineStart] != ';') {
            size_t equals = Find(text.substr(0, lineEnd), '=', lineStart);
            if (equals < lineEnd &&
                (!name || EqualNoCase(text.substr(lineStart, equals - lineStart), *name))) {
                return ValueLine{lineStart, equals, lineEnd};
            }
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

}  // namespace qor
