// The search for places where a header of a given name may stand, the inner
// loop of a section lookup. A plain byte loop decides every position; vector
// passes over SSE2 and AVX-512 skip ahead to the first position that may
// hold such a header, and the plain loop takes over from there.
#pragma once

#include <cstddef>
#include <string_view>

namespace qor {

enum class ScanPath {
    Plain,   // the byte loop alone
    Sse2,    // SSE2 skips 32 positions a round
    Avx512,  // AVX-512 skips 64, SSE2 then the byte loop finish the tail
};

// Whether this build and this processor can run the path.
bool ScanPathAvailable(ScanPath path);

// The path lookups use: the widest available one unless another was chosen.
ScanPath ActiveScanPath();

// Makes lookups use the path; false, with nothing changed, when it is not
// available. Lets the tests run every path on a processor that has them all.
bool UseScanPath(ScanPath path);

// The next position at or after from where a header named like name may
// start: a "[", the name's last two bytes in place (either ASCII case) and a
// "]" right after it; the end of the text when there is none.
size_t NextHeaderCandidate(std::string_view text, size_t from, std::string_view name);

}  // namespace qor
