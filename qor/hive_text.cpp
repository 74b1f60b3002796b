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

// Tells, for candidates at growing positions, whether the section walk stops
// at a candidate's "[" rather than passing over it inside another header's
// name or behind an unclosed "[". The walk starts afresh at every line start,
// so it is replayed from the candidate's line start, and on the same line it
// goes on from where the last candidate left it: each byte is looked at a
// bounded number of times however many candidates share a line.
class WalkReplay {
public:
    explicit WalkReplay(std::string_view text) : text_(text) {}

    bool StopsAt(size_t open)
    {
        // Back from the candidate to its line start, or to the last candidate
        // when that stands on the same line.
        size_t lineStart = open;
        while (lineStart > seen_ && text_[lineStart - 1] != '\n') --lineStart;
        if (lineStart > seen_) walk_ = lineStart;
        seen_ = open;
        while (walk_ < open) {
            size_t bracket = FindBefore('[', walk_, open);
            if (bracket == open) {
                walk_ = open;
                break;
            }
            size_t close = bracket + 1;
            while (close < text_.size() && text_[close] != ']' && text_[close] != '\n') ++close;
            if (close == text_.size() || text_[close] == '\n') {
                // Unclosed on its line: the walk goes on at the next line.
                walk_ = close;
                return false;
            }
            walk_ = close + 1;
        }
        return walk_ == open;
    }

private:
    // The first c in [from, to), or to.
    size_t FindBefore(char c, size_t from, size_t to) const
    {
        if (from >= to) return to;
        const void* hit = std::memchr(text_.data() + from, c, to - from);
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text_.data()) : to;
    }

    std::string_view text_;
    size_t seen_ = 0;  // the last candidate's position: the lines before it are done
    size_t walk_ = 0;  // where the walk looks for its next "[" on the current line
};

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
    // the header; the section walk is replayed for the lines of those only.
    WalkReplay walk(text);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = NextHeaderCandidate(text, pos, keyPath);
        if (open >= text.size()) break;
        if (EqualNoCase(text.substr(open + 1, keyPath.size()), keyPath) && walk.StopsAt(open))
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
    if (!resume || *resume <= bodyStart) return FindValueLineFrom(text, bodyStart, bodyStart, name);
    // A resume position from an older text may lie past the body's end.
    if (*resume >= SectionBodyEnd(text, bodyStart)) return std::nullopt;
    return FindValueLineFrom(text, bodyStart, *resume, name);
}

std::optional<ValueLine> FindValueLineFrom(std::string_view text, size_t bodyStart,
                                           size_t lineStart, std::optional<std::string_view> name)
{
    // Every place where the body can end is a line start: its own start, or
    // the byte after a line feed.
    while (lineStart < text.size()) {
        if (text[lineStart] == '[' && (lineStart == bodyStart || text[lineStart - 1] == '\n')) break;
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
