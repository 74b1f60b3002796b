// The parse budget from both sides: the input, repeated inside one root
// until the document outgrows the budget's fixed allowance, is refused for
// its size only when its tree could indeed outgrow the budget, and a tree
// that was read stays within it.

#include "XmlLoading.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace varnok;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// pugixml's node and attribute records: eight and five pointers.
constexpr std::size_t kNodeBytes = 8 * sizeof(void*);
constexpr std::size_t kAttributeBytes = 5 * sizeof(void*);

std::size_t Budget(std::size_t size) { return size * kTreeBytesPerDocumentByte + kTreeBytesAtLeast; }

// What the tree of `document` takes at least.
std::size_t TreeBytes(const pugi::xml_document& document)
{
    std::size_t bytes = 0;
    struct Walker : pugi::xml_tree_walker {
        std::size_t* bytes;
        bool for_each(pugi::xml_node& node) override
        {
            *bytes += kNodeBytes;
            for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
                *bytes += kAttributeBytes;
            return true;
        }
    } walker;
    walker.bytes = &bytes;
    const_cast<pugi::xml_document&>(document).traverse(walker);
    return bytes;
}

// What the tree of `text` could take at most: every "<" a node and the text
// after it another, every "=" an attribute, and the document itself.
std::size_t MostTreeBytes(const QByteArray& text)
{
    return (2 * std::size_t(text.count('<')) + 2) * kNodeBytes + std::size_t(text.count('=')) * kAttributeBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const QByteArray piece(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray document = "<r>";
    while (std::size_t(document.size()) < kTreeBytesAtLeast / 2)
        document += piece;
    document += "</r>";
    const QByteArray original = document;
    pugi::xml_document tree;
    const QString error = ParseInPlace(document, tree, pugi::parse_default | pugi::parse_comments | pugi::parse_pi);
    if (error.isEmpty())
        Check(TreeBytes(tree) <= Budget(std::size_t(original.size())));
    else if (error.startsWith(QStringLiteral("Too many nodes")))  // pages cost a little beyond their records
        Check(MostTreeBytes(original) + MostTreeBytes(original) / 64 + (64 << 10) > Budget(std::size_t(original.size())));
    return 0;
}
