/*
 * Parses a document without copying the plain texts of elements of one name. Read finds the plain
 * texts with LocatePlainContents and copies every byte outside them into rest_. It parses rest_
 * into the document, then walks the tree with CutElementFinder to pair each text with the empty
 * element left where it stood. Text later maps an element back to its text by looking up the
 * element's name offset and checking that it is the same node. If any step fails, Read empties
 * both the document and the held state.
 */
#include "ContentsCut.h"

#include "TextRules.h"

#include <algorithm>

namespace varnok {
namespace {

// Where each region's element has its name in the rest: every region before
// it is cut from the bytes before that name.
std::vector<qsizetype> NameOffsetsInRest(const std::vector<ContentRegion>& regions)
{
    std::vector<qsizetype> offsets;
    offsets.reserve(regions.size());
    qsizetype cutBefore = 0;
    for (const ContentRegion& region : regions) {
        // An element's name lies before its own text, so only earlier regions shift it. Example:
        // regions [10,20) and [40,50) with names at 5 and 30 give offsets 5 and 30-10=20. Because
        // the regions are in document order, these offsets rise, which the binary searches below
        // rely on.
        offsets.push_back(region.nameOffset - cutBefore);
        cutBefore += region.end - region.begin;
    }
    return offsets;
}

// Records, for each offset of `nameOffsets`, the empty element named `field`
// whose name stands there.
class CutElementFinder : public pugi::xml_tree_walker {
public:
    CutElementFinder(const std::vector<qsizetype>& nameOffsets, std::string_view field)
        : nameOffsets_(nameOffsets), field_(field), elements_(nameOffsets.size(), nullptr)
    {
    }

    bool for_each(pugi::xml_node& node) override
    {
        // Only childless elements with the field's name can stand where a text was cut; returning
        // true keeps the walk going past every other node.
        if (node.type() != pugi::node_element || node.first_child() || !EqualIgnoringAsciiCase(node.name(), field_))
            return true;
        // The element counts only when its name offset in rest_ equals one of the recorded offsets
        // exactly.
        const auto found = std::lower_bound(nameOffsets_.begin(), nameOffsets_.end(), qsizetype(node.offset_debug()));
        if (found != nameOffsets_.end() && *found == node.offset_debug())
            elements_[size_t(found - nameOffsets_.begin())] = node.internal_object();
        return true;
    }

    std::vector<const void*> TakeElements() { return std::move(elements_); }

private:
    const std::vector<qsizetype>& nameOffsets_;
    std::string_view field_;
    std::vector<const void*> elements_;
};

}  // namespace

bool ContentsCut::Read(const QByteArray& buffer, std::string_view field, unsigned options, pugi::xml_document& document)
{
    Clear();
    document.reset();
    std::optional<std::vector<ContentRegion>> regions = LocatePlainContents(buffer, field);
    if (!regions || regions->empty())
        return false;
    qsizetype cut = 0;
    for (const ContentRegion& region : *regions)
        cut += region.end - region.begin;
    // Reserving the exact size of the rest means the appends below never reallocate.
    rest_.reserve(buffer.size() - cut);
    qsizetype from = 0;
    for (const ContentRegion& region : *regions) {
        rest_.append(buffer.constData() + from, region.begin - from);
        from = region.end;
    }
    rest_.append(buffer.constData() + from, buffer.size() - from);

    const std::vector<qsizetype> nameOffsets = NameOffsetsInRest(*regions);
    // The tree is matched to the texts only when ParseInPlace reports nothing.
    if (ParseInPlace(rest_, document, options).isEmpty()) {
        CutElementFinder finder(nameOffsets, field);
        document.traverse(finder);
        elements_ = finder.TakeElements();
        // Every text needs its element, so a single entry left null rejects the whole cut.
        if (std::find(elements_.begin(), elements_.end(), nullptr) == elements_.end()) {
            buffer_ = buffer.constData();
            regions_ = std::move(*regions);
            nameOffsets_ = nameOffsets;
            return true;
        }
    }
    document.reset();
    Clear();
    return false;
}

std::optional<std::string_view> ContentsCut::Text(pugi::xml_node element) const
{
    if (!buffer_ || element.type() != pugi::node_element)
        return std::nullopt;
    const auto found = std::lower_bound(nameOffsets_.begin(), nameOffsets_.end(), qsizetype(element.offset_debug()));
    if (found == nameOffsets_.end() || *found != element.offset_debug())
        return std::nullopt;
    const size_t index = size_t(found - nameOffsets_.begin());
    // Another tree can have an element at the same offset, so the stored node must match as well.
    if (elements_[index] != element.internal_object())
        return std::nullopt;
    const ContentRegion& region = regions_[index];
    return std::string_view(buffer_ + region.begin, size_t(region.end - region.begin));
}

void ContentsCut::Clear()
{
    buffer_ = nullptr;
    regions_.clear();
    elements_.clear();
    nameOffsets_.clear();
    rest_ = QByteArray();
}

}  // namespace varnok
