// Differential target: where the scan of the raw text says the content of
// "files_data" lies must be where the parser finds it. The input data saved
// beside the lists is taken by the scan, the description unpacked from the
// parser's tree; any document on which they disagree would let the two
// differ. Where the tree is read without plain contents (the outer
// document's "files_data", the description's lists), it must be the whole
// document's tree but for those contents, each the parser's text as written.

#include "ContentsCut.h"
#include "XmlLoading.h"
#include "varnok/EnvelopeFormat.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace varnok;

namespace {

constexpr unsigned kOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Printed(const pugi::xml_document& document)
{
    std::ostringstream out;
    document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// The document read without the plain content at `region` against the whole
// one read as `document` with `error`.
void CheckReadWithoutContent(const QByteArray& original, const ContentRegion& region, const pugi::xml_document& document,
                             const QString& error)
{
    const qsizetype contentSize = region.end - region.begin;
    if (!region.plain || region.blank || region.nul)
        return;
    Check(!std::memchr(original.constData() + region.begin, '\0', size_t(contentSize)));
    QByteArray markup = original.left(region.begin) + original.mid(region.end);
    pugi::xml_document withoutContent;
    // Where that reading fails, the whole document is read instead.
    if (!ParseInPlace(markup, withoutContent, kOptions).isEmpty())
        return;
    Check(error.isEmpty());
    pugi::xml_document whole;
    whole.reset(document);
    // A NUL before the content ends both documents there, before any root.
    if (const Field field = FindField(whole.document_element(), "files_data"); field && !field.IsAttribute()) {
        while (field.Node().first_child())
            field.Node().remove_child(field.Node().first_child());
    }
    Check(Printed(whole) == Printed(withoutContent));
}

// The tree read without the plain texts of every "file_data", as a
// description is, against the whole document's.
void CheckReadWithoutListTexts(const QByteArray& original)
{
    constexpr unsigned kInnerOptions = pugi::parse_default;
    QByteArray buffer = original;
    buffer.detach();
    pugi::xml_document whole;
    const bool wholeRead = ParseInPlace(buffer, whole, kInnerOptions).isEmpty();
    ContentsCut cut;
    pugi::xml_document withoutTexts;
    if (!cut.Read(original, "file_data", kInnerOptions, withoutTexts))
        return;
    Check(wholeRead);
    // Both trees in document order: each cut element's text is the whole
    // tree's text with CR LF as LF, and it is the only difference.
    std::vector<pugi::xml_node> cutNodes;
    std::vector<pugi::xml_node> wholeNodes;
    struct Collect : pugi::xml_tree_walker {
        std::vector<pugi::xml_node>& nodes;
        explicit Collect(std::vector<pugi::xml_node>& n) : nodes(n) {}
        bool for_each(pugi::xml_node& node) override
        {
            nodes.push_back(node);
            return true;
        }
    };
    Collect collectCut(cutNodes);
    withoutTexts.traverse(collectCut);
    Collect collectWhole(wholeNodes);
    whole.traverse(collectWhole);
    size_t w = 0;
    for (const pugi::xml_node node : cutNodes) {
        Check(w < wholeNodes.size());
        const pugi::xml_node other = wholeNodes[w++];
        Check(node.type() == other.type() && std::strcmp(node.name(), other.name()) == 0 &&
              std::strcmp(node.value(), other.value()) == 0);
        pugi::xml_attribute a = node.first_attribute();
        pugi::xml_attribute b = other.first_attribute();
        for (; a && b; a = a.next_attribute(), b = b.next_attribute())
            Check(std::strcmp(a.name(), b.name()) == 0 && std::strcmp(a.value(), b.value()) == 0);
        Check(!a && !b);
        if (const std::optional<std::string_view> text = cut.Text(node)) {
            Check(w < wholeNodes.size() && wholeNodes[w].type() == pugi::node_pcdata && !wholeNodes[w].next_sibling());
            QByteArray stored(text->data(), qsizetype(text->size()));
            stored.replace("\r\n", "\n");
            Check(stored == wholeNodes[w++].value());
        }
    }
    Check(w == wholeNodes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray original(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray buffer = original;
    buffer.detach();
    CheckReadWithoutListTexts(original);
    const std::optional<ContentRegion> region = LocateFieldContent(buffer, "files_data");
    pugi::xml_document document;
    const QString error = ParseInPlace(buffer, document, kOptions);
    if (region)
        CheckReadWithoutContent(original, *region, document, error);
    if (!error.isEmpty())
        return 0;
    const pugi::xml_node root = document.document_element();
    const Field field = FindField(root, "files_data");
    if (!field || field.IsAttribute())
        return 0;
    const pugi::xml_node element = field.Node();
    if (region) {
        if (region->plain) {
            Check(PlainRegionMatches(*region, buffer, element));
        } else {
            const std::string_view content(original.constData() + region->begin, size_t(region->end - region->begin));
            Check(element.offset_debug() == region->nameOffset);
            Check(ContentMatchesElement(content, element, kOptions));
        }
    }
    // The scan that takes the content from the parser's own element.
    const std::string_view content = ContentAsWritten(original, buffer, element);
    Check(ContentMatchesElement(content, element, kOptions));
    return 0;
}
