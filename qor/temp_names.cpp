/*
 * Builds and recognises the temporary file names a save writes beside its target.
 * IsTemporaryNameOf walks a bare file name through the same parts TemporaryName joins, in the same
 * order. FileNameOf strips the folder from a path before that test.
 */
#include "temp_names.h"

namespace qor {
namespace {

constexpr std::string_view kInfix = ".qor-";
constexpr std::string_view kSuffix = ".tmp";

// One or more decimal digits from pos on; pos moves past them.
bool SkipDigits(std::string_view text, size_t& pos)
{
    size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    return pos > start;
}

}  // namespace

// For target "hive", process 4021 and attempt 3 the result is "hive.qor-4021-3.tmp".
std::string TemporaryName(const std::string& target, unsigned long process, unsigned attempt)
{
    return target + std::string(kInfix) + std::to_string(process) + "-" + std::to_string(attempt) +
           std::string(kSuffix);
}

bool IsTemporaryNameOf(std::string_view fileName, std::string_view hiveName)
{
    if (fileName.substr(0, hiveName.size()) != hiveName) return false;
    size_t pos = hiveName.size();
    if (fileName.substr(pos, kInfix.size()) != kInfix) return false;
    pos += kInfix.size();
    // At least one digit must precede the dash and follow it, and the suffix must end the name:
    // "hive.qor-4021-.tmp" and "hive.qor-1-3.tmp.bak" are both rejected.
    if (!SkipDigits(fileName, pos) || pos >= fileName.size() || fileName[pos] != '-') return false;
    ++pos;
    return SkipDigits(fileName, pos) && fileName.substr(pos) == kSuffix;
}

std::string_view FileNameOf(std::string_view path, std::string_view separators)
{
    size_t separator = path.find_last_of(separators);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace qor
