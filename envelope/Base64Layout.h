#pragma once

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <string_view>

namespace varnok {

// Decodes `text` as DecodeBase64Text does into `out`, which has room for
// text.size() / 4 * 3 + 3 bytes and may be text.data() itself (the bytes are
// written behind the characters read). Returns the number of bytes.
size_t DecodeBase64Into(std::string_view text, char* out);

// When `text` is the standard padded encoding of its bytes in lines of one
// length joined by `lineBreak`, that length (0 for a single line); -1
// otherwise. Such a text, each `lineBreak` read as LF, is given back exactly
// by EncodeBase64Lines.
int CanonicalBase64LineLength(std::string_view text, std::string_view lineBreak = "\n");

// Decodes over itself the `size` characters at `text`, for which
// CanonicalBase64LineLength gave `lineLength` (-1: any text) with a line break
// of `breakSize` characters, as DecodeBase64Into does. Returns the number of
// bytes, which start at `text`.
size_t DecodeCanonicalBase64InPlace(char* text, size_t size, int lineLength, size_t breakSize = 1);

// Standard padded base64 of `bytes` in lines of `lineLength` characters (0: one
// line) joined by LF, handed to `write` in pieces. Stops when `write` fails.
bool EncodeBase64Lines(std::string_view bytes, int lineLength, const std::function<bool(const char*, size_t)>& write);

}  // namespace varnok
