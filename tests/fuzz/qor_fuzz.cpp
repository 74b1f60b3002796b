// Drives the hive scanners and the key and value operations over a fuzzed
// hive text with a fuzzed sequence of operations, checking that every
// position they report lies within the text and that what was written can be
// found again.
#include "hive.h"
#include "hive_text.h"
#include "keys.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Names the broken property on failure; libFuzzer keeps the input.
#define Require(condition)                                                     \
    do {                                                                       \
        if (!(condition)) {                                                    \
            std::fprintf(stderr, "property broken at line %d: %s\n", __LINE__, \
                         #condition);                                          \
            std::abort();                                                      \
        }                                                                      \
    } while (false)

// Walks every section header with NextSection and, inside each, every value line FindValueLine
// reports, checking that each position lies within the text. A line that ends at the text's end
// stops the inner walk. When NextSection finds no more headers, the cursor must stand at the
// text's end, so no byte is left unscanned.
void ScanEverything(std::string_view text)
{
    size_t cursor = 0;
    while (std::optional<qor::Header> header = qor::NextSection(text, cursor)) {
        Require(header->nameStart <= header->close && header->close < text.size());
        // After a header, the cursor resumes one past its close position. A later scan starts from
        // there.
        Require(cursor == header->close + 1);
        size_t bodyEnd = qor::SectionBodyEnd(text, cursor);
        Require(bodyEnd >= cursor && bodyEnd <= text.size());
        std::optional<size_t> resume;
        while (std::optional<qor::ValueLine> line =
                   qor::FindValueLine(text, cursor, std::nullopt, resume)) {
            Require(line->start <= line->equals && line->equals < line->end && line->end <= text.size());
            // A line that reaches the text's end has no byte after it. Setting resume to end + 1
            // would point past the text.
            if (line->end >= text.size()) break;
            // The next search starts on the byte after this line's end, so each line is reported
            // once.
            resume = line->end + 1;
        }
    }
    Require(cursor == text.size());
}

// Makes one enumeration call with name and data sizes from 0 to 40, taken from the input. Its
// result is ignored: only a write outside the buffers or an abort matters. A size of 0 still gives
// a valid zero-length array.
void EnumerateSome(QorKey& handle, FuzzedDataProvider& input)
{
    uint32_t nameSize = input.ConsumeIntegralInRange<uint32_t>(0, 40);
    uint32_t dataSize = input.ConsumeIntegralInRange<uint32_t>(0, 40);
    // Exactly sized buffers, so that a write past the size is caught.
    auto name = std::make_unique<char[]>(nameSize);
    auto data = std::make_unique<unsigned char[]>(dataSize);
    bool restart = input.ConsumeBool();
    if (input.ConsumeBool()) {
        qor::NextSubkey(handle, restart, name.get(), nameSize);
    } else {
        // Receives the sizes the call reports as needed. It is not checked here.
        qor::ValueSizes needed;
        bool withData = input.ConsumeBool();
        // When withData is false, a null data buffer is passed, so the call that reports only
        // sizes is driven too. dataSize is passed by pointer and may be changed.
        qor::NextValue(handle, restart, name.get(), nameSize, withData ? data.get() : nullptr,
                       &dataSize, needed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider input(bytes, size);
    // The image starts empty, and its text is then replaced by up to 4096 input bytes, which need
    // not form a valid hive.
    qor::HiveRecord hive{"fuzz.ini", std::make_unique<qor::HiveImage>(), 1};
    qor::HiveImage& image = *hive.image;
    image.text = input.ConsumeRandomLengthString(4096);

    // The root handle has no path. The key handle below has a fuzzed path of up to 32 bytes, which
    // may name no section at all.
    QorKey root;
    root.root = &hive;
    QorKey key;
    key.root = &hive;
    key.path = input.ConsumeRandomLengthString(32);

    // There are at most 24 steps, and the loop stops early once the input runs out.
    for (int step = 0; step < 24 && input.remaining_bytes() > 0; ++step) {
        QorKey& handle = input.ConsumeBool() ? root : key;
        switch (input.ConsumeIntegralInRange(0, 6)) {
        case 0: {
            std::string path = input.ConsumeRandomLengthString(40);
            // An insert that reports success must leave a section that can be found under the same
            // path.
            if (qor::InsertSection(image, path)) Require(qor::FindSection(image.text, path).has_value());
            break;
        }
        case 1: {
            std::string subKey = input.ConsumeRandomLengthString(40);
            size_t before = image.text.size();
            // Another handle's edit may have left a cursor past the end, which
            // is clamped where it is used; one inside must stay inside.
            bool subkeyInside = handle.subkeyCursor && *handle.subkeyCursor <= before;
            bool valueInside = handle.valueCursor.kind == qor::ValueCursor::Kind::At &&
                               handle.valueCursor.pos <= before;
            // Removal must shrink the text exactly when it reports success. On failure, the text
            // length must be unchanged.
            if (qor::RemoveKeyRun(image, handle, subKey)) Require(image.text.size() < before);
            else Require(image.text.size() == before);
            if (subkeyInside) Require(*handle.subkeyCursor <= image.text.size());
            if (valueInside) Require(handle.valueCursor.pos <= image.text.size());
            break;
        }
        case 2: {
            std::string name = input.ConsumeRandomLengthString(24);
            std::string data = input.ConsumeRandomLengthString(64);
            std::string before = image.text;
            // A set that reports success must read back byte for byte. A refused set must leave
            // the whole text unchanged.
            if (qor::SetValueText(image, handle.path, name, data)) {
                Require(qor::GetValueText(image.text, handle.path, name) == std::string_view(data));
            } else {
                Require(image.text == before);
            }
            break;
        }
        case 3: {
            std::string name = input.ConsumeRandomLengthString(24);
            // Both results are ignored. These calls are checked only for not crashing or aborting
            // on any text and name.
            qor::ReadStringValue(image.text, handle.path, name);
            qor::ReadNumberValue(image.text, handle.path, name);
            break;
        }
        case 4:
        case 5:
            EnumerateSome(handle, input);
            break;
        // Handles choice 6.
        default:
            ScanEverything(image.text);
            break;
        }
    }
    // A final scan runs over whatever text the edits left.
    ScanEverything(image.text);
    return 0;
}
