#pragma once

// The least work that extracting an envelope needs, as a yardstick for the
// real job: find the payloads by a plain scan for their tags (no XML reading,
// no checks), base64-decode them, inflate them with zlib and write the files.

#include <string>
#include <string_view>

namespace varnok::bench {

// The text between the next "<tag>" at or after `pos` and its "</tag>";
// `pos` moves past it. False when there is none.
bool NextElementText(std::string_view document, std::string_view tag, std::size_t& pos, std::string_view& text);

// Standard base64, every character outside the alphabet skipped.
std::string DecodeBase64(std::string_view text);

// The first gzip member's content; empty on any zlib error.
std::string InflateGzip(std::string_view packed);

// Reads the envelope file and writes every list file into `outDirectory`.
// Returns the number of files written.
int ExtractFloor(const std::string& envelopePath, const std::string& outDirectory);

}  // namespace varnok::bench
