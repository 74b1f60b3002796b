// Differential target: where the scan of the raw text says the content of
// "files_data" lies must be where the parser finds it. The input data saved
// beside the lists is taken by the scan, the description unpacked from the
// parser's tree; any document on which they disagree would let the two
// differ.

#include "XmlLoading.h"
#include "varnok/EnvelopeFormat.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace varnok;

namespace {

constexpr unsigned kOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray original(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray buffer = original;
    buffer.detach();
    const std::optional<ContentRegion> region = LocateFieldContent(buffer, "files_data");
    pugi::xml_document document;
    if (!ParseInPlace(buffer, document, kOptions).isEmpty())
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
