// The section lookup against the plain header walk it shortcuts: on every
// text both must find the same header, wherever the text lies in memory and
// whatever stands around it, on every scan path the processor can run.
#include "header_scan.h"
#include "hive_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qor {

// Names the path in test names and output instead of showing its bytes.
void PrintTo(ScanPath path, std::ostream* out)
{
    switch (path) {
    case ScanPath::Plain: *out << "Plain"; return;
    case ScanPath::Sse2: *out << "Sse2"; return;
    case ScanPath::Avx512: *out << "Avx512"; return;
    }
}

}  // namespace qor

namespace qortest {
namespace {

// The first header the walk meets whose name equals path, ASCII case aside.
std::optional<size_t> WalkFind(std::string_view text, std::string_view path)
{
    size_t cursor = 0;
    while (std::optional<qor::Header> header = qor::NextSection(text, cursor)) {
        if (qor::EqualNoCase(header->Name(text), path)) return header->close + 1;
    }
    return std::nullopt;
}

// Every name the walk reports, each also in upper case, and a few that are
// not in the text or that no header can have.
std::vector<std::string> PathsToTry(std::string_view text)
{
    std::vector<std::string> paths = {"", "x", "\\A", "\\A]", "\\A\n", "\\B\\C", "\\a\\b"};
    size_t cursor = 0;
    while (std::optional<qor::Header> header = qor::NextSection(text, cursor)) {
        std::string name(header->Name(text));
        paths.push_back(name);
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        paths.push_back(name);
    }
    return paths;
}

// Filler without brackets, to move the case about within the text.
std::string Filler(size_t length)
{
    std::string filler;
    while (filler.size() < length) filler += "Mode=2\n";
    filler.resize(length);
    if (!filler.empty()) filler.back() = '\n';
    return filler;
}

// The text is looked up from every offset within a 64-byte block.
void ExpectSameAsWalk(const std::string& text)
{
    std::vector<char> storage(text.size() + 128);
    char* aligned = storage.data() + (64 - reinterpret_cast<uintptr_t>(storage.data()) % 64);
    for (size_t offset = 0; offset < 64; ++offset) {
        std::copy(text.begin(), text.end(), aligned + offset);
        std::string_view placed(aligned + offset, text.size());
        for (const std::string& path : PathsToTry(placed)) {
            ASSERT_EQ(qor::FindSection(placed, path), WalkFind(placed, path))
                << "path \"" << path << "\" in \"" << text << "\" at offset " << offset;
        }
    }
}

struct TrickyText {
    const char* what;
    std::string text;
};

const std::vector<TrickyText> trickyTexts = {
    {"bracketed text in a value", "[\\A]\nv=see [\\B] here\n[\\B]\nw=1\n"},
    {"a [ never closed", "[\\A]\nv=[open\n[\\B]\n"},
    {"a [ closed only on a later line", "v=[\\A\n]\n[\\A]\n"},
    {"a [ never closed before the end", "[\\A]\nv=[\\B"},
    {"a candidate after an unclosed [ on its line", "v=[x [\\B]\n[\\B]\n"},
    {"a candidate inside another header's name", "[x[\\B]\n[\\B]\n"},
    {"two [ on a line", "[a][\\B] [c]\n[\\B]\n"},
    {"headers back to back", "[\\A][\\B]\n[\\B]\n"},
    {"CR LF lines", "[\\A]\r\nv=1\r\n[\\B]\r\nw=2\r\n"},
    {"NUL bytes", std::string("[\\A]\nv=\0[\\B]\n[\\\0B]\n[\\B]\n", 24)},
    {"case differences", "[\\software\\EXAMPLE]\n[\\SOFTWARE\\example]\n"},
    {"a name that is longer", "[\\AA]\n[\\A]\n"},
    {"bytes that fold only under bit 0x20", "[\\{]\n[\\[]\n[\\A\x01]\n[\\A!]\n"},
    {"a bracket where the name ends", "[\\A]]\n[\\A[]\n[\\A]\n"},
    {"no line feed at the end", "[\\A]\nv=1"},
    {"empty names", "[]\n[\\A]\n"},
    {"candidates inside and behind headers on one line", "[[\\B][x[\\B]][\\B] [\\B]\n[\\B]\n"},
    {"candidates behind an unclosed [ on one line", "v [ [\\B] [\\B]\n[\\B] [\\B]\n"},
};

class FindSectionTest : public ::testing::TestWithParam<qor::ScanPath> {
protected:
    void SetUp() override
    {
        if (!qor::UseScanPath(GetParam())) GTEST_SKIP() << "this processor lacks the scan path";
    }
    void TearDown() override { qor::UseScanPath(previous_); }

private:
    qor::ScanPath previous_ = qor::ActiveScanPath();
};

TEST_P(FindSectionTest, FindsWhatTheWalkFindsWhereverTheTextLies)
{
    for (const TrickyText& tricky : trickyTexts) {
        SCOPED_TRACE(tricky.what);
        for (size_t before : {0u, 1u, 2u, 62u, 63u, 64u, 65u, 127u}) {
            for (size_t after : {0u, 70u}) {
                ExpectSameAsWalk(Filler(before) + tricky.text + Filler(after));
            }
        }
    }
}

TEST_P(FindSectionTest, AHeaderInALineOfManyIsFoundOnlyWhereTheWalkStops)
{
    // The candidate stands behind a long run of headers and unclosed
    // brackets on one line, far beyond one block of the wide passes.
    std::string line;
    for (int i = 0; i < 40; ++i) line += "[k" + std::to_string(i) + "]";
    ExpectSameAsWalk(Filler(100) + line + "[\\B]\n" + Filler(100));
    ExpectSameAsWalk(Filler(100) + line + " [ [\\B]\n" + Filler(100) + "[\\B]\n");
    ExpectSameAsWalk(Filler(100) + line + "[\\B" + Filler(100) + "[\\B]\n");
}

TEST_P(FindSectionTest, RandomTextsOfFewBytes)
{
    // Few distinct bytes make brackets, line ends and near-miss names dense.
    const std::string alphabet = std::string("[]\n\r\\aAbB\0", 10);
    std::mt19937 random(20261212);
    for (int round = 0; round < 300; ++round) {
        std::string text(std::uniform_int_distribution<size_t>(0, 300)(random), ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        ExpectSameAsWalk(text);
    }
}

INSTANTIATE_TEST_SUITE_P(ScanPaths, FindSectionTest,
                         ::testing::Values(qor::ScanPath::Plain, qor::ScanPath::Sse2,
                                           qor::ScanPath::Avx512),
                         [](const ::testing::TestParamInfo<qor::ScanPath>& path) {
                             return ::testing::PrintToString(path.param);
                         });

}  // namespace
}  // namespace qortest
