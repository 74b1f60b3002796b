// Scanners over the text of a hive: section headers, section bodies and
// value lines. Every scan is bounded by the text's length; NUL bytes are
// ordinary bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qor {

// Names compare without regard to case for the 26 ASCII letters only.
bool EqualNoCase(std::string_view a, std::string_view b);

struct Header {
    size_t nameStart;  // first byte after "["
    size_t close;      // position of "]"
    std::string_view Name(std::string_view text) const
    {
        return text.substr(nameStart, close - nameStart);
    }
};

// The next header at or after cursor; on success the cursor moves just past
// its "]", otherwise to the end of the text. A "[" closed by "]" before the
// next line feed is a header wherever it stands in its line; a "[" never
// closed ends the scan.
std::optional<Header> NextSection(std::string_view text, size_t& cursor);

// Body start (just past "]") of the first header named keyPath.
std::optional<size_t> FindSection(std::string_view text, std::string_view keyPath);

// The first "[" at or after bodyStart that stands at bodyStart or begins a
// line; the end of the text when there is none.
size_t SectionBodyEnd(std::string_view text, size_t bodyStart);

struct ValueLine {
    size_t start;
    size_t equals;  // the line's first "="
    size_t end;     // its line feed, or the end of the text
};

// The first value line of the section body at bodyStart (scanning from
// resume when given) whose name equals name; with no name, the first value
// line at all.
std::optional<ValueLine> FindValueLine(std::string_view text, size_t bodyStart,
                                       std::optional<std::string_view> name,
                                       std::optional<size_t> resume = std::nullopt);

// The first value line at or after lineStart, a line start that lies before
// the end of the section body at bodyStart, as the caller knows; the body's
// end is looked for from there on only.
std::optional<ValueLine> FindValueLineFrom(std::string_view text, size_t bodyStart,
                                           size_t lineStart,
                                           std::optional<std::string_view> name = std::nullopt);

}  // namespace qor
