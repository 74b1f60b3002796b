#pragma once

// The XML reader's and the inflater's own error texts in Ukrainian, so that
// the messages that end with them read whole. A text without a translation is
// kept as it is.

#include <QString>

namespace varnok {

// "<reader status> at offset N" and the reference errors of the reference
// resolution, with the offset kept.
QString UkrainianReaderText(const QString& text);

// The inflater's texts (zlib's messages and error names).
QString UkrainianInflaterText(const QString& text);

}  // namespace varnok
