// The whole job on an envelope file: open, load the description, extract
// the lists and the sub-folder's files into a fresh folder.

#include "JobHarness.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    varnok::fuzz::RunJob(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
