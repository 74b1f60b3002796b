/*
 * Reads the test control file named by an environment variable into a Control, and reads and
 * writes the library's settings file, both in the same key=value line format. ReadControl and
 * LoadSettings read from disk on each call, so nothing is cached between calls. LoadSettings takes
 * the Control because the control file may name the settings file. Log appends one line per call
 * to the control file's log, and ReadWholeFile gives raw bytes to the key and password readers.
 */
#include "StandIn.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace standin {
namespace {

const char* const kControlVariable = "EUSTANDIN_CONTROL";
const char* const kResultPrefix = "result.";
const char* const kKeyFolderKey = "keyfolder";

// Accepts only an unsigned decimal that fits 32 bits: "42" gives 42, while "", "-1", "4x" and
// "4294967296" give nothing, so the caller leaves that setting unset.
std::optional<Code> ParseCode(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<Code>(value);
}

// Calls `handle(key, value)` for each `key=value` line of a file.
template <class Handler>
void ForEachSetting(const std::string& path, Handler handle)
{
    // A file that cannot be opened yields no lines, so its settings simply stay at their defaults.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Strips the CR of a CRLF line end so keys and values compare the same whatever the file's
        // line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c"; a line without '=' is
        // skipped.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        handle(line.substr(0, equals), line.substr(equals + 1));
    }
}

}  // namespace

std::optional<Code> Control::Forced(const std::string& operation) const
{
    const auto found = forcedResults.find(operation);
    if (found == forcedResults.end())
        return std::nullopt;
    return found->second;
}

Control ReadControl()
{
    Control control;
    const char* path = std::getenv(kControlVariable);
    if (path == nullptr || *path == '\0')
        return control;
    // Unknown keys are ignored, and for a repeated key the last line wins.
    ForEachSetting(path, [&](const std::string& key, const std::string& value) {
        if (key == "log")
            control.logPath = value;
        else if (key.rfind(kResultPrefix, 0) == 0) {
            // For example "result.EUReadPrivateKey=5" stores 5 under "EUReadPrivateKey", which
            // that export then returns; a value that is not a code is dropped.
            if (const auto code = ParseCode(value))
                control.forcedResults[key.substr(std::char_traits<char>::length(kResultPrefix))] =
                    *code;
        } else if (key == "keyfile")
            control.keyFile = value;
        else if (key == "passwordfile")
            control.passwordFile = value;
        else if (key == "develop.output")
            control.developOutput = value;
        else if (key == "develop.length") {
            if (const auto length = ParseCode(value))
                control.developLength = *length;
        } else if (key == "errordesc.empty")
            control.emptyErrorDescription = value == "1";
        else if (key == "settingsfile")
            control.settingsFile = value;
    });
    return control;
}

void Log(const Control& control, const std::string& line)
{
    if (control.logPath.empty())
        return;
    // The log is opened and closed for each line in append mode, so earlier lines are already on
    // disk when the next call comes.
    if (std::FILE* log = std::fopen(control.logPath.c_str(), "ab")) {
        std::fputs((line + "\n").c_str(), log);
        std::fclose(log);
    }
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // An empty file gives true with no bytes; once the file has opened, only a stream error while
    // reading gives false.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

namespace {

std::string SettingsPath(const Control& control)
{
    // A settings file named in the control file overrides the platform's default path.
    return control.settingsFile.empty() ? platform::DefaultSettingsPath() : control.settingsFile;
}

}  // namespace

Settings LoadSettings(const Control& control)
{
    Settings settings;
    const std::string path = SettingsPath(control);
    if (path.empty())
        return settings;
    ForEachSetting(path, [&](const std::string& key, const std::string& value) {
        if (key == kKeyFolderKey)
            settings.keyFolder = value;
    });
    return settings;
}

bool SaveSettings(const Control& control, const Settings& settings)
{
    const std::string path = SettingsPath(control);
    // Nothing is written when no path is known or its folder cannot be made; otherwise the file is
    // truncated and rewritten with its one known key.
    if (path.empty() || !platform::CreateFolderFor(path))
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "# Settings of the EUSignCP stand-in library\n"
        << kKeyFolderKey << '=' << settings.keyFolder << '\n';
    out.close();
    return !out.fail();
}

}  // namespace standin
