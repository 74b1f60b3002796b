#include "hive_text.h"

#include "header_scan.h"

#include <cstring>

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
