/*
 * Prepares document bytes for pugixml and finds element contents in them. ConvertToUtf8 turns the
 * input into UTF-8 in place; ParseInPlace parses it under a memory budget tied to the document
 * size, with pugixml's reference handling off and references resolved afterwards, so unknown or
 * bad ones become errors. The Locate functions scan raw bytes without a parser to find a field's
 * content and tell whether it is plain text. ContentAsWritten maps a parsed node back to the
 * original bytes, which needs the parsed buffer to keep the original's size.
 */
#include "XmlLoading.h"

#include "LineBreaks.h"
#include "TextRules.h"

#include <varnok/NamedEncoding.h>

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace varnok {
namespace {

bool StartsWith(const QByteArray& bytes, std::string_view prefix)
{
    // memcmp over the view's size, so prefixes given with embedded NULs compare correctly.
    return bytes.size() >= qsizetype(prefix.size()) && std::memcmp(bytes.constData(), prefix.data(), prefix.size()) == 0;
}

std::optional<QStringConverter::Encoding> UnicodeByMarkOrShape(const QByteArray& bytes)
{
    using E = QStringConverter::Encoding;
    // Four-byte forms are tested first because the UTF-32LE mark FF FE 00 00 begins with the
    // UTF-16LE mark FF FE. Without a mark, the zero bytes around a leading "<" give the width and
    // byte order.
    if (StartsWith(bytes, std::string_view("\xFF\xFE\0\0", 4)) || StartsWith(bytes, std::string_view("<\0\0\0", 4)))
        return E::Utf32LE;
    if (StartsWith(bytes, std::string_view("\0\0\xFE\xFF", 4)) || StartsWith(bytes, std::string_view("\0\0\0<", 4)))
        return E::Utf32BE;
    if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, std::string_view("<\0", 2)))
        return E::Utf16LE;
    if (StartsWith(bytes, "\xFE\xFF") || StartsWith(bytes, std::string_view("\0<", 2)))
        return E::Utf16BE;
    return std::nullopt;
}

// The encoding named by an XML declaration at the very start, if any.
QByteArray DeclaredEncoding(const QByteArray& bytes)
{
    // Only a declaration at byte 0 counts, cut at the first "?>"; blanks may surround "=" and
    // either quote is accepted, so encoding = 'koi8-r' gives koi8-r.
    if (!StartsWith(bytes, "<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0)
        return {};
    const QByteArray declaration = bytes.left(end);
    const qsizetype key = declaration.indexOf("encoding");
    if (key < 0)
        return {};
    qsizetype i = key + 8;
    auto skipBlanks = [&] {
        while (i < declaration.size() && static_cast<unsigned char>(declaration[i]) <= ' ')
            ++i;
    };
    skipBlanks();
    if (i >= declaration.size() || declaration[i] != '=')
        return {};
    ++i;
    skipBlanks();
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const char quote = declaration[i++];
    const qsizetype close = declaration.indexOf(quote, i);
    return close < 0 ? QByteArray() : declaration.mid(i, close - i);
}

bool IsUtf8Name(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    return lower == "utf-8" || lower == "utf8";
}

// For a single-byte encoding, the UTF-8 of every byte value; empty for others.
std::optional<std::array<QByteArray, 256>> SingleByteTable(const QByteArray& name)
{
    // Each byte value is decoded alone; if any fails or gives other than one UTF-16 unit, the
    // encoding is not treated as single-byte and the whole buffer goes to the platform decoder
    // instead.
    std::array<QByteArray, 256> table;
    for (int byte = 0; byte < 256; ++byte) {
        const char c = char(byte);
        const std::optional<QString> decoded = DecodeNamed(name, QByteArrayView(&c, 1));
        if (!decoded || decoded->size() != 1)
            return std::nullopt;
        table[size_t(byte)] = decoded->toUtf8();
    }
    return table;
}

QByteArray ConvertSingleByte(const QByteArray& bytes, const std::array<QByteArray, 256>& table)
{
    std::array<bool, 256> same{};
    for (size_t byte = 0; byte < 256; ++byte)
        same[byte] = table[byte].size() == 1 && static_cast<unsigned char>(table[byte][0]) == byte;
    QByteArray utf8;
    // One eighth extra is reserved because bytes mapping to multi-byte UTF-8 lengthen the output;
    // runs of bytes that decode to themselves are copied at once rather than looked up.
    utf8.reserve(bytes.size() + bytes.size() / 8);
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* run = p;
        while (p < end && same[static_cast<unsigned char>(*p)])
            ++p;
        utf8.append(run, p - run);
        if (p < end)
            utf8.append(table[size_t(static_cast<unsigned char>(*p++))]);
    }
    return utf8;
}

}  // namespace

// Returns an error text, empty on success, and sets `done` to what happened to `bytes`: a UTF-8
// mark is only removed, a UTF-16/32 mark or shape converts everything, no declaration or a UTF-8
// one leaves the bytes alone, and another declared encoding goes through the byte table or the
// platform decoder.
QString ConvertToUtf8(QByteArray& bytes, Utf8Conversion& done)
{
    done = Utf8Conversion::None;
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
        done = Utf8Conversion::MarkDropped;
        return {};
    }
    if (std::optional<QStringConverter::Encoding> unicode = UnicodeByMarkOrShape(bytes)) {
        QStringDecoder decoder(*unicode);
        const QString text = decoder.decode(bytes);
        bytes = text.toUtf8();
        done = Utf8Conversion::Converted;
        return {};
    }
    const QByteArray name = DeclaredEncoding(bytes);
    if (name.isEmpty() || IsUtf8Name(name))
        return {};
    if (!IsKnownEncoding(name))
        return QStringLiteral("unsupported encoding \"%1\"").arg(QString::fromLatin1(name));
    done = Utf8Conversion::Converted;
    if (std::optional<std::array<QByteArray, 256>> table = SingleByteTable(name)) {
        bytes = ConvertSingleByte(bytes, *table);
        return {};
    }
    const std::optional<QString> text = DecodeNamed(name, bytes);
    if (!text)
        return QStringLiteral("unsupported encoding \"%1\"").arg(QString::fromLatin1(name));
    bytes = text->toUtf8();
    return {};
}

namespace {

bool IsReferenceNameByte(char c)
{
    // Letters, digits, the punctuation of names and numeric forms, and every byte of 0x80 and
    // above; the scan for ";" stops at anything else, such as a blank.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '_' || c == ':' || c == '.' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

char* AppendUtf8(char* out, char32_t code)
{
    // Standard UTF-8 layout by range: 0xE9 becomes C3 A9, 0x20AC becomes E2 82 AC.
    if (code < 0x80) {
        *out++ = char(code);
    } else if (code < 0x800) {
        *out++ = char(0xC0 | (code >> 6));
        *out++ = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    } else {
        *out++ = char(0xF0 | (code >> 18));
        *out++ = char(0x80 | ((code >> 12) & 0x3F));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    return out;
}

// The character a numeric reference's digits ("65", "x41") name; 0 for
// digits that name none, or name NUL, a surrogate or a code beyond Unicode.
char32_t ReferencedCharacter(std::string_view digits)
{
    // Only a lowercase "x" marks hex; in "&#X41;" the "X" is not a decimal digit, so the reference
    // is refused.
    const bool hex = !digits.empty() && digits.front() == 'x';
    if (hex)
        digits.remove_prefix(1);
    if (digits.empty())
        return 0;
    char32_t code = 0;
    for (char c : digits) {
        int value = -1;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        if (value < 0)
            return 0;
        code = code * (hex ? 16 : 10) + char32_t(value);
        // Checking after each digit stops the value before it can overflow: "1114112" (0x110000)
        // fails on its last digit. "&#0;" gives 0 and is refused like a surrogate.
        if (code > 0x10FFFF)
            return 0;
    }
    return (code >= 0xD800 && code <= 0xDFFF) ? 0 : code;
}

// Resolves, in place, the references of the text at `text` (never longer
// once resolved). Returns the error for one that is not the five predefined
// entities or a character reference to an allowed character.
QString ResolveReferences(char* text, qsizetype offset)
{
    // Reading and writing share the buffer. Every reference is at least as long as its result
    // ("&#128;" is six bytes for two of UTF-8, "&lt;" four for one), so `out` never passes `in`.
    char* out = text;
    for (const char* in = text; *in;) {
        if (*in != '&') {
            *out++ = *in++;
            continue;
        }
        const char* name = in + 1;
        const char* end = name;
        while (IsReferenceNameByte(*end))
            ++end;
        // Without ";" right after the name bytes, or for "&;", the "&" is copied and the scan
        // moves on by one byte.
        if (*end != ';' || end == name) {
            *out++ = *in++;  // a lone "&", kept as the reader always did
            continue;
        }
        const std::string_view reference(name, size_t(end - name));
        static constexpr std::pair<std::string_view, char> kPredefined[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        const auto predefined = std::find_if(std::begin(kPredefined), std::end(kPredefined),
                                             [&](const auto& entry) { return entry.first == reference; });
        if (predefined != std::end(kPredefined)) {
            *out++ = predefined->second;
        } else if (reference.front() == '#') {
            const char32_t code = ReferencedCharacter(reference.substr(1));
            // The offset reported is where the text or value starts in the buffer, not where the
            // reference stands.
            if (code == 0)
                return QStringLiteral("Invalid character reference &%1; in the text at offset %2")
                    .arg(QString::fromUtf8(reference.data(), qsizetype(reference.size())))
                    .arg(offset);
            out = AppendUtf8(out, code);
        } else {
            return QStringLiteral("Undefined entity reference &%1; in the text at offset %2")
                .arg(QString::fromUtf8(reference.data(), qsizetype(reference.size())))
                .arg(offset);
        }
        in = end + 1;
    }
    *out = '\0';
    return {};
}

// Calls `visit(node, depth)` for every node below `top`, in document order,
// without recursion: documents may nest as deep as they like.
template <typename Visit>
void WalkBelow(pugi::xml_node top, Visit&& visit)
{
    // Preorder walk: after a node without children, climb to the nearest ancestor that has a next
    // sibling, stopping at `top` so nothing outside it is visited.
    pugi::xml_node node = top.first_child();
    int depth = 1;
    while (node) {
        visit(node, depth);
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        while (node != top && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node == top)
            return;
        node = node.next_sibling();
    }
}

// The allocations of the parse running on this thread, if any, draw on its
// budget; all others (and pugixml's own, outside a parse) are unbounded.
struct TreeBudget {
    std::size_t remaining;
    bool exceeded = false;
};
// One pointer per thread, so parses on different threads count only their own allocations.
thread_local TreeBudget* currentBudget = nullptr;

void* AllocateFromBudget(size_t size)
{
    if (TreeBudget* budget = currentBudget) {
        // A refused allocation makes pugixml fail with out of memory; `exceeded` lets ParseInPlace
        // tell this from a real shortage.
        if (size > budget->remaining) {
            budget->exceeded = true;
            return nullptr;
        }
        budget->remaining -= size;
    }
    return std::malloc(size);
}

void Release(void* memory) { std::free(memory); }

// Both go through malloc and free, as pugixml's own defaults do, so memory
// taken before they were installed is released the same way.
void InstallTreeBudget()
{
    // pugixml's allocator is process-wide; the function-local static installs it once.
    static const bool installed = [] {
        pugi::set_memory_management_functions(AllocateFromBudget, Release);
        return true;
    }();
    (void)installed;
}

class BudgetScope {
public:
    // Document size times kTreeBytesPerDocumentByte plus kTreeBytesAtLeast, saturating at SIZE_MAX
    // when that would overflow.
    explicit BudgetScope(std::size_t documentSize)
        : budget_{documentSize > (SIZE_MAX - kTreeBytesAtLeast) / kTreeBytesPerDocumentByte
                      ? SIZE_MAX
                      : documentSize * kTreeBytesPerDocumentByte + kTreeBytesAtLeast}
    {
        InstallTreeBudget();
        // The previous pointer comes back on destruction, so nested scopes on one thread restore
        // budgets in order.
        previous_ = currentBudget;
        currentBudget = &budget_;
    }
    ~BudgetScope() { currentBudget = previous_; }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;
    bool Exceeded() const { return budget_.exceeded; }

private:
    TreeBudget budget_;
    TreeBudget* previous_ = nullptr;
};

}  // namespace

QString ParseInPlace(QByteArray& buffer, pugi::xml_document& document, unsigned options)
{
    document.reset();
    // The reader's own resolution leaves an unknown entity as literal text,
    // which would show "&lol9;" of a declared entity as if it were content,
    // and cuts a text at a reference to NUL. References are resolved here
    // instead, where both are errors.
    pugi::xml_parse_result result;
    bool overBudget = false;
    {
        const BudgetScope budget(size_t(buffer.size()));
        // parse_escapes is masked off so every "&" stays as written, and the buffer is read as
        // UTF-8. The budget's scope closes right after the load, so reference resolution below is
        // not counted.
        result = document.load_buffer_inplace(buffer.data(), size_t(buffer.size()), options & ~unsigned(pugi::parse_escapes),
                                              pugi::encoding_utf8);
        overBudget = budget.Exceeded();
    }
    // A document without an element is not an error here: the caller gets an empty document and no
    // text.
    if (!result && result.status != pugi::status_no_document_element) {
        // What was read before the failure is of no use; it is released here.
        document.reset();
        // The over-budget text replaces pugixml's out-of-memory description when the budget
        // refused an allocation.
        if (overBudget)
            return QStringLiteral("%1 at offset %2").arg(QLatin1String(kOverBudgetText)).arg(result.offset);
        return QStringLiteral("%1 at offset %2").arg(QString::fromLatin1(result.description())).arg(result.offset);
    }
    if (!(options & pugi::parse_escapes))
        return {};
    QString error;
    const char* const start = buffer.constData();
    auto resolve = [&](const char* text) {
        // Only the first error is kept, and values without "&" are skipped. The const_cast writes
        // into the in-place buffer that pugixml's values point into.
        if (error.isEmpty() && std::strchr(text, '&'))
            error = ResolveReferences(const_cast<char*>(text), qsizetype(text - start));
    };
    WalkBelow(document, [&](pugi::xml_node node, int) {
        if (node.type() == pugi::node_pcdata)
            resolve(node.value());
        for (pugi::xml_attribute attribute : node.attributes())
            resolve(attribute.value());
    });
    if (!error.isEmpty())
        document.reset();
    return error;
}

// Checks that a region found by the byte scan still describes `element` after parsing. The name
// offset must match; a blank region needs no child, and a plain one needs a single text child
// starting at region.begin with the stored length, one byte shorter than the raw text for each CR
// before an LF.
bool PlainRegionMatches(const ContentRegion& region, const QByteArray& parsed, pugi::xml_node element)
{
    if (element.type() != pugi::node_element || element.offset_debug() != region.nameOffset)
        return false;
    const pugi::xml_node text = element.first_child();
    if (region.blank)
        return !text;
    return text && text.type() == pugi::node_pcdata && !text.next_sibling() && text.value() == parsed.constData() + region.begin && qsizetype(std::strlen(text.value())) == region.storedLength;
}

bool ContentMatchesElement(std::string_view content, pugi::xml_node element, unsigned options)
{
    // In place, the parser takes the last byte of a fragment for its end.
    QByteArray copy(content.data(), qsizetype(content.size()));
    copy.append('\0');
    pugi::xml_document fragment;
    // The fragment is parsed with the caller's options plus fragment mode, so references resolve
    // as in the element and compare by meaning.
    if (!ParseInPlace(copy, fragment, options | pugi::parse_fragment).isEmpty())
        return false;
    std::vector<std::pair<pugi::xml_node, int>> expected;
    // The element's descendants are listed with depths first; the fragment's are checked against
    // them in the same order, and any difference in depth, type, name, value, attribute list or
    // count gives false.
    WalkBelow(element, [&](pugi::xml_node node, int depth) { expected.emplace_back(node, depth); });
    size_t i = 0;
    bool same = true;
    WalkBelow(fragment, [&](pugi::xml_node node, int depth) {
        if (!same || i == expected.size()) {
            same = false;
            return;
        }
        const auto& [other, otherDepth] = expected[i++];
        same = depth == otherDepth && node.type() == other.type() && std::strcmp(node.name(), other.name()) == 0 && std::strcmp(node.value(), other.value()) == 0;
        pugi::xml_attribute a = node.first_attribute();
        pugi::xml_attribute b = other.first_attribute();
        for (; same && a && b; a = a.next_attribute(), b = b.next_attribute())
            same = std::strcmp(a.name(), b.name()) == 0 && std::strcmp(a.value(), b.value()) == 0;
        same = same && !a && !b;
    });
    return same && i == expected.size();
}

namespace {

// Past the markup that starts at `p` ("<" of a tag, comment, CDATA section or
// processing instruction); sets `selfClosing` for "<x/>".
const char* SkipMarkup(const char* p, const char* end, bool& selfClosing)
{
    selfClosing = false;
    // The terminator is looked for after the opener, as the parser does:
    // "<!-->" and "<!--->" do not close the comment they open.
    auto skipPast = [&](size_t opener, std::string_view terminator) {
        const char* found = std::search(p + opener, end, terminator.begin(), terminator.end());
        return found == end ? end : found + terminator.size();
    };
    const std::string_view rest(p, size_t(end - p));
    if (rest.substr(0, 4) == "<!--")
        return skipPast(4, "-->");
    if (rest.substr(0, 9) == "<![CDATA[")
        return skipPast(9, "]]>");
    if (rest.substr(0, 2) == "<?")
        return skipPast(2, "?>");
    // For a tag, quoted values are skipped whole, so a ">" inside quotes does not end it; the tag
    // is self-closing when "/" precedes ">". Unterminated markup runs to `end`.
    char quote = 0;
    for (++p; p < end; ++p) {
        if (quote) {
            if (*p == quote)
                quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == '>') {
            selfClosing = p[-1] == '/';
            return p + 1;
        }
    }
    return end;
}

}  // namespace

namespace {

// The "<" of the end tag that closes the content starting at `content`.
const char* ContentEnd(const char* content, const char* end)
{
    // Counts nested open elements, so "a<b>c</b>d</x>" returns the "<" of "</x>". Comments, CDATA
    // and processing instructions leave the depth alone; nullptr means no closing tag.
    int depth = 0;
    bool selfClosing = false;
    for (const char* p = content; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            return nullptr;
        if (p + 1 < end && p[1] == '/') {
            if (depth == 0)
                return p;
            --depth;
            p = SkipMarkup(p, end, selfClosing);
            continue;
        }
        const bool element = p + 1 < end && p[1] != '!' && p[1] != '?';
        p = SkipMarkup(p, end, selfClosing);
        if (element && !selfClosing)
            ++depth;
    }
    return nullptr;
}

bool IsNameEnd(char c) { return static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '>' || c == '='; }

// The name that starts at `p`, and whether it is `wanted` regardless of ASCII case.
const char* ReadName(const char* p, const char* end, std::string_view wanted, bool& matches)
{
    const char* start = p;
    while (p < end && !IsNameEnd(*p))
        ++p;
    matches = EqualIgnoringAsciiCase(std::string_view(start, size_t(p - start)), wanted);
    return p;
}

}  // namespace

// Finds by byte scan the first direct child of the root named `field`, in any ASCII case, and
// describes its content. It gives up where a scan could be misled: a document type declaration, a
// root attribute named `field`, a broken root tag, or the root closing first.
std::optional<ContentRegion> LocateFieldContent(const QByteArray& buffer, std::string_view field)
{
    const char* const begin = buffer.constData();
    const char* const end = begin + buffer.size();
    const char* p = begin;
    bool selfClosing = false;
    // Before the root: declarations, comments, processing instructions.
    for (;;) {
        while (p < end && static_cast<unsigned char>(*p) <= ' ')
            ++p;
        const std::string_view rest(p, size_t(end - p));
        if (rest.substr(0, 2) == "<?" || rest.substr(0, 4) == "<!--")
            p = SkipMarkup(p, end, selfClosing);
        else if (rest.size() > 1 && rest[0] == '<' && rest[1] != '!')
            break;
        else
            return std::nullopt;  // a document type declaration, or no root
    }
    // The root's attributes: one with the field's name is left to the parser.
    bool matches = false;
    p = ReadName(p + 1, end, {}, matches);
    for (;;) {
        while (p < end && static_cast<unsigned char>(*p) <= ' ')
            ++p;
        if (p >= end || *p == '/')
            return std::nullopt;
        if (*p == '>')
            break;
        p = ReadName(p, end, field, matches);
        if (matches)
            return std::nullopt;
        // Each attribute is a name, "=", then a value in either quote, skipped to its matching
        // quote.
        p = static_cast<const char*>(std::memchr(p, '=', size_t(end - p)));
        if (!p)
            return std::nullopt;
        while (++p < end && *p != '"' && *p != '\'') {}
        if (p >= end)
            return std::nullopt;
        p = static_cast<const char*>(std::memchr(p + 1, *p, size_t(end - p - 1)));
        if (!p)
            return std::nullopt;
        ++p;
    }
    // The root's children, in document order.
    int depth = 0;
    for (++p; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!p || p + 1 >= end)
            return std::nullopt;
        if (p[1] == '/') {
            // An end tag at depth 0 closes the root before any match, so the field is absent.
            if (depth-- == 0)
                return std::nullopt;
            p = SkipMarkup(p, end, selfClosing);
            continue;
        }
        if (p[1] == '!' || p[1] == '?') {
            p = SkipMarkup(p, end, selfClosing);
            continue;
        }
        const char* name = p + 1;
        ReadName(name, end, field, matches);
        p = SkipMarkup(p, end, selfClosing);
        // Only depth 0 counts: an element of that name nested in another child is passed over.
        if (depth == 0 && matches) {
            ContentRegion region;
            region.nameOffset = name - begin;
            // Both bounds start just after the start tag, so a self-closing field gives an empty
            // region there.
            region.begin = region.end = p - begin;
            if (selfClosing)
                return region;
            // Usually the first "<" closes the element: plain text, found in
            // one pass.
            const char* firstMarkup = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
            // When the first "<" after the start tag is an end tag, the content has no markup and
            // that tag closes it; otherwise ContentEnd counts nesting.
            const char* close = firstMarkup && firstMarkup + 1 < end && firstMarkup[1] == '/' ? firstMarkup : ContentEnd(p, end);
            if (!close)
                return std::nullopt;
            region.end = close - begin;
            const TextBytes bytes = ScanTextBytes(p, close);
            const CarriageReturns& crs = bytes.carriageReturns;
            // Plain means text only, with no "&" and every CR directly before an LF, which the
            // parser stores as a lone LF: "a\r\nb" is four raw bytes, stored length three.
            region.plain = firstMarkup == close && !bytes.ampersand && crs.all == crs.beforeLineFeed;
            if (region.plain) {
                region.nul = bytes.nul;
                region.storedLength = region.end - region.begin - crs.beforeLineFeed;
                region.blank = std::all_of(p, close, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
            }
            return region;
        }
        if (!selfClosing)
            ++depth;
    }
    return std::nullopt;
}

// Collects every plain-text element named `field` at any depth by byte scan. It skips content it
// cannot take as plain (markup, references, NULs, lone CRs, only blanks) but refuses the whole
// document when it has a document type declaration.
std::optional<std::vector<ContentRegion>> LocatePlainContents(const QByteArray& buffer, std::string_view field)
{
    const char* const begin = buffer.constData();
    const char* const end = begin + buffer.size();
    std::vector<ContentRegion> regions;
    bool selfClosing = false;
    for (const char* p = begin; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!p || p + 1 >= end)
            break;
        const std::string_view rest(p, size_t(end - p));
        if (p[1] == '!' && rest.substr(0, 4) != "<!--" && rest.substr(0, 9) != "<![CDATA[")
            return std::nullopt;  // a document type declaration
        if (p[1] == '/' || p[1] == '!' || p[1] == '?') {
            p = SkipMarkup(p, end, selfClosing);
            continue;
        }
        const char* name = p + 1;
        bool matches = false;
        ReadName(name, end, field, matches);
        p = SkipMarkup(p, end, selfClosing);
        if (!matches || selfClosing)
            continue;
        // Only a text that the end tag follows; other content is the parser's.
        const char* close = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!close || close + 1 >= end || close[1] != '/')
            continue;
        const TextBytes bytes = ScanTextBytes(p, close);
        const CarriageReturns& crs = bytes.carriageReturns;
        const bool blank = std::all_of(p, close, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
        if (!bytes.ampersand && !bytes.nul && crs.all == crs.beforeLineFeed && !blank) {
            ContentRegion region;
            region.nameOffset = name - begin;
            region.begin = p - begin;
            region.end = close - begin;
            region.storedLength = region.end - region.begin - crs.beforeLineFeed;
            region.blank = false;
            regions.push_back(region);
        }
        // Resumes at the end tag, which the next round skips as markup.
        p = close;
    }
    return regions;
}

// Returns the raw bytes between an element's tags in the unparsed buffer. The "<" is taken as one
// byte before the name offset that pugixml recorded, which holds only when both buffers have one
// size; an empty view stands for a self-closing element or no end tag.
std::string_view ContentAsWritten(const QByteArray& original, const QByteArray& parsed, pugi::xml_node element)
{
    // The parser keeps every name where it stood in the buffer.
    const ptrdiff_t nameOffset = element.offset_debug();
    if (nameOffset < 1 || nameOffset >= original.size() || original.size() != parsed.size())
        return {};
    const char* begin = original.constData();
    const char* end = begin + original.size();
    bool selfClosing = false;
    const char* content = SkipMarkup(begin + nameOffset - 1, end, selfClosing);
    if (selfClosing)
        return {};
    const char* close = ContentEnd(content, end);
    return close ? std::string_view(content, size_t(close - content)) : std::string_view();
}

// The value's offset in the parsed buffer is reused in the original: the byte before it is the
// opening quote, and the value runs to the next same quote, so references come back unresolved.
std::string_view ContentAsWritten(const QByteArray& original, const QByteArray& parsed, pugi::xml_attribute attribute)
{
    const char* value = attribute.value();
    const ptrdiff_t offset = value - parsed.constData();
    if (offset < 1 || offset >= original.size())
        return {};
    const char quote = original.at(qsizetype(offset - 1));
    const qsizetype close = original.indexOf(quote, qsizetype(offset));
    return close < 0 ? std::string_view() : std::string_view(original.constData() + offset, size_t(close - offset));
}

}  // namespace varnok
