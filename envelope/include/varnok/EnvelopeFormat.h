#pragma once

// The reading operations of the payment-list envelope format, shared by the
// three steps, the tests and the benchmarks. The documents are pugixml trees
// whose texts are UTF-8.

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

namespace varnok {

// A field of an element: one of its attributes or one of its child elements.
class Field {
public:
    Field() = default;
    explicit Field(pugi::xml_attribute attribute) : attribute_(attribute) {}
    explicit Field(pugi::xml_node node) : node_(node) {}

    explicit operator bool() const { return attribute_ || node_; }
    bool IsAttribute() const { return static_cast<bool>(attribute_); }
    pugi::xml_attribute Attribute() const { return attribute_; }
    pugi::xml_node Node() const { return node_; }

private:
    pugi::xml_attribute attribute_;
    pugi::xml_node node_;
};

// The first attribute, else the first child element, of `parent` whose name
// equals `name` regardless of ASCII letter case. Deeper nodes are not searched.
Field FindField(pugi::xml_node parent, std::string_view name);

// The field's text as stored, before trimming and line-break conversion: the
// value of an attribute, or the first text or CDATA content of an element.
// Base64 decoding gives the same bytes from it as from FieldText, without a
// copy of a large payload.
std::string_view FieldTextView(const Field& field);

// The field's text: an attribute's value as it is; an element's first text
// content trimmed of codes 0 to 32 with every line break written as CR LF.
QString FieldText(const Field& field);
QString FieldText(pugi::xml_node node);

// FieldText read as a 64-bit signed decimal integer with an optional sign.
// Throws ConversionError (EnvelopeSteps.h) for any other text.
qint64 FieldInteger(const Field& field);

// The entries of a container ("branches", "ecp_list"): its child elements in
// document order. Comments, processing instructions and text are not entries.
std::vector<pugi::xml_node> ContainerEntries(const Field& container);

// Standard base64; every character outside the alphabet is skipped, "="
// included. Leftover characters at the end: 2 give one byte, 3 give two, 1
// gives none. Never fails on content (throws std::bad_alloc only).
QByteArray DecodeBase64Text(std::string_view text);

enum class UnpackOutcome {
    Unpacked,
    OpenFailure,
    InflaterError,
    Empty,
    StorageFailure
};

struct UnpackResult {
    UnpackOutcome outcome = UnpackOutcome::Empty;
    QByteArray bytes;   // the unpacked bytes when outcome is Unpacked
    QString errorText;  // the error's text for the failures
};

// The largest unpacked item; anything bigger is a storage failure.
constexpr qint64 kUnpackLimit = qint64(1) << 31;

// Inflates the first gzip member of `packed` (gzip wrapper only; zlib-wrapped
// or raw deflate data is an inflater error). Bytes after the member are
// ignored; input that ends before the member's trailer is an inflater error.
// Never throws.
UnpackResult UnpackGzip(std::string_view packed, qint64 limit = kUnpackLimit);

// The error text that follows the messages when memory runs out.
QString OutOfMemoryText();

// DDMMYYYY shown as DD.MM.YYYY; a shorter text gives shorter pieces.
QString FormatEnvelopeDate(const QString& text);

// value / 100 exactly, in the shortest form: no trailing zeros, no group
// separator, and `locale`'s decimal separator.
QString FormatHundredths(qint64 value, const QLocale& locale);

}  // namespace varnok
