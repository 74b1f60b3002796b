#pragma once

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace varnok {

// What ConvertToUtf8 did to the bytes: nothing, only dropped the UTF-8
// byte-order mark (three bytes), or converted them.
enum class Utf8Conversion {
    None,
    MarkDropped,
    Converted
};

// Turns `bytes` into UTF-8 as the document declares (byte-order mark, else
// the encoding declaration, else UTF-8 as it is). Returns the reader's error
// text, empty on success; `done` tells what it did on success.
QString ConvertToUtf8(QByteArray& bytes, Utf8Conversion& done);
inline QString ConvertToUtf8(QByteArray& bytes)
{
    Utf8Conversion done = Utf8Conversion::None;
    return ConvertToUtf8(bytes, done);
}

// What the tree of a document may cost: pugixml spends 64 bytes on a node and
// 40 on an attribute, so "<a/>" costs 16 times its size. The densest sound
// description (one-character fields, one-byte lists) costs 4.4 times its
// size, a usual one 3.5; a document past this budget is refused, so that no
// document costs more than a small multiple of its size.
constexpr std::size_t kTreeBytesPerDocumentByte = 6;
constexpr std::size_t kTreeBytesAtLeast = std::size_t(1) << 20;

// What the reader says of a tree past its budget, before " at offset N".
inline constexpr char kOverBudgetText[] = "Too many nodes for the document's size";

// Parses the UTF-8 `buffer` in place into `document`; `buffer` must outlive
// it and not move. Returns the reader's error text, empty on success; on
// failure `document` is left empty. A document without a root element loads
// as an empty document. With pugi::parse_escapes, a reference to anything
// but the five predefined entities or an allowed character is an error. A
// tree beyond its budget (above) is an error too, as is running out of
// memory for it.
QString ParseInPlace(QByteArray& buffer, pugi::xml_document& document, unsigned options);

// Where the content of the root's first child element named `field` (ASCII
// case ignored) lies in the unparsed `buffer`: offsets of its name and of the
// content between its tags. `plain` content holds no markup, references or
// lone CR, so that the parser stores it as written with CR LF as LF. None when
// the parser's own reading is needed (a document type declaration, an
// attribute of the root with that name, anything unexpected).
struct ContentRegion {
    qsizetype nameOffset = 0;
    qsizetype begin = 0;
    qsizetype end = 0;
    bool plain = true;
    // For plain content: its length once CR LF is read as LF, whether it is
    // blank, which the parser keeps no text for, and whether it holds a NUL,
    // where the parser's document ends.
    qsizetype storedLength = 0;
    bool blank = true;
    bool nul = false;
};
std::optional<ContentRegion> LocateFieldContent(const QByteArray& buffer, std::string_view field);

// The plain, non-blank contents without NUL of every element named `field`
// (ASCII case ignored) at any depth, in document order, found by scanning
// `buffer`; none when the scan cannot tell (a document type declaration).
// What the parser makes of them is to be checked against its tree.
std::optional<std::vector<ContentRegion>> LocatePlainContents(const QByteArray& buffer, std::string_view field);

// Whether the parser agrees with the locator: `element`, parsed in place in
// `parsed`, is the one at the plain `region`, holding its text and nothing
// else.
bool PlainRegionMatches(const ContentRegion& region, const QByteArray& parsed, pugi::xml_node element);

// Whether `content`, read as written, parses into exactly the nodes below
// `element`: a content located by scanning agrees with the parser's tree.
bool ContentMatchesElement(std::string_view content, pugi::xml_node element, unsigned options);

// The content of `field` exactly as written between its tags (or, for an
// attribute, between its quotes) in `original`, the bytes `parsed` held before
// they were parsed in place.
std::string_view ContentAsWritten(const QByteArray& original, const QByteArray& parsed, pugi::xml_node element);
std::string_view ContentAsWritten(const QByteArray& original, const QByteArray& parsed,
                                  pugi::xml_attribute attribute);

}  // namespace varnok
