#pragma once

#include "varnok/EnvelopeFormat.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace varnok {

// The error text of an item beyond its limit.
QString TooLargeText();

// UnpackGzip that also tells an item beyond `limit` (a storage failure)
// apart from the other failures.
UnpackResult UnpackGzipWithin(std::string_view packed, qint64 limit, bool& tooLarge);

// Watches an inflation into one buffer from another thread's side: after
// each piece of at most `piece` bytes, `arrived` gets the buffer and how many
// of its bytes are final; every step that may move the buffer (growing it,
// giving it its final size) runs through `move`, so that readers of the
// arrived bytes can keep off meanwhile.
struct InflateWatch {
    qint64 piece = qint64(1) << 20;
    std::function<void(const char* bytes, qint64 produced)> arrived;
    std::function<void(const std::function<const char*()>& step)> move;  // `step` gives where the buffer is
};

// UnpackGzip by zlib alone, watched as it goes: the outcomes and texts are
// zlib's. A member that only libdeflate takes (an incomplete code that the
// trailer's CRC proves) is refused here, where UnpackGzip takes it.
UnpackResult UnpackGzipWatched(std::string_view packed, qint64 limit, const InflateWatch& watch);

struct StreamResult {
    UnpackOutcome outcome = UnpackOutcome::Empty;  // Unpacked when every byte was handed on
    QString errorText;
    qint64 size = 0;           // bytes handed on
    bool writeFailed = false;  // `write` refused a piece; outcome says nothing then
};

// Inflates the first gzip member of `packed` as UnpackGzip does, handing the
// bytes to `write` in pieces of bounded size instead of keeping them, so that
// memory stays bounded whatever the member expands to.
StreamResult StreamGzip(std::string_view packed, qint64 limit, const std::function<bool(const char*, size_t)>& write);

}  // namespace varnok
