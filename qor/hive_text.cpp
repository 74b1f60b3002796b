#include "hive_text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// The next position at or after from where a header named like name may
// start: a "[", the name's last two bytes in place (either ASCII case) and a
// "]" right after it. Positions are tested sixteen at a time where the
// processor allows: a lookup would otherwise spend its time stopping at every
// header of the hive.
size_t NextHeaderCandidate(std::string_view text, size_t from, std::string_view name)
{
    const size_t span = name.size() + 2;  // "[", the name, "]"
    if (text.size() < span) return text.size();
    const size_t lastStart = text.size() - span;  // the last position a header fits at
    // Setting bit 0x20 folds ASCII case; other bytes that it merges only let
    // through a candidate that the full comparison then turns down.
    auto folded = [](char c) { return static_cast<unsigned char>(c | 0x20); };
    const unsigned char last = name.size() >= 1 ? folded(name[name.size() - 1]) : 0;
    const unsigned char beforeLast = name.size() >= 2 ? folded(name[name.size() - 2]) : 0;
    auto matchesAt = [&](size_t pos) {
        return text[pos] == '[' && text[pos + span - 1] == ']' &&
               (name.size() < 1 || folded(text[pos + span - 2]) == last) &&
               (name.size() < 2 || folded(text[pos + span - 3]) == beforeLast);
    };
    size_t pos = from;
#if defined(__SSE2__)
    if (name.size() >= 2) {
        const char* data = text.data();
        const __m128i open = _mm_set1_epi8('[');
        const __m128i close = _mm_set1_epi8(']');
        const __m128i fold = _mm_set1_epi8(0x20);
        const __m128i lastBytes = _mm_set1_epi8(static_cast<char>(last));
        const __m128i beforeLastBytes = _mm_set1_epi8(static_cast<char>(beforeLast));
        auto load = [&](size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        };
        auto hitsAt = [&](size_t at) {
            __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(load(at), open),
                                         _mm_cmpeq_epi8(load(at + span - 1), close));
            hits = _mm_and_si128(hits, _mm_cmpeq_epi8(_mm_or_si128(load(at + span - 2), fold),
                                                      lastBytes));
            hits = _mm_and_si128(hits, _mm_cmpeq_epi8(_mm_or_si128(load(at + span - 3), fold),
                                                      beforeLastBytes));
            return static_cast<unsigned>(_mm_movemask_epi8(hits));
        };
        for (; pos + 32 <= lastStart + 1; pos += 32) {
            if (unsigned mask = hitsAt(pos) | hitsAt(pos + 16) << 16)
                return pos + static_cast<size_t>(__builtin_ctz(mask));
        }
    }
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
