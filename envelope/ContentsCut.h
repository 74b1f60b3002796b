#pragma once

// Reading a large document without the plain texts of its elements of one
// name: the texts stay as written in the document's buffer, and the parser
// walks only the rest, a copy of a few bytes per element. The texts are plain
// when the parser stores them as they stand but for CR LF, which it reads as
// LF: no markup, references, lone CR or NUL.

#include "XmlLoading.h"

#include <QByteArray>

#include <pugixml.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace varnok {

class ContentsCut {
public:
    // Finds, by scanning `buffer`, the plain texts that are the whole
    // content of an element named `field` (ASCII case ignored), and parses the
    // rest with `options` into `document`. False, with `document` empty, when
    // there is nothing to cut, the scan cannot tell (a document type
    // declaration), the rest does not parse, or its tree does not have an
    // empty element of that name where each text was: the whole buffer is to
    // be parsed then. `buffer` must outlive the texts and not change.
    bool Read(const QByteArray& buffer, std::string_view field, unsigned options, pugi::xml_document& document);

    // Whether the last Read succeeded and its texts are held.
    bool Holds() const { return buffer_ != nullptr; }

    // The text cut from `element` of the tree read, as written; none for
    // any other element.
    std::optional<std::string_view> Text(pugi::xml_node element) const;

    void Clear();

private:
    const char* buffer_ = nullptr;
    std::vector<ContentRegion> regions_;  // in document order
    std::vector<qsizetype> nameOffsets_;  // of each region's element in the rest
    std::vector<const void*> elements_;   // the tree's element of each region
    QByteArray rest_;
};

}  // namespace varnok
