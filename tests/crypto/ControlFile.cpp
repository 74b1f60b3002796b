/*
 * Gives each test a private temporary folder holding a control file and a call log, and points
 * EUSTANDIN_CONTROL at that file for the object's life. Each Write puts the log line first, so the
 * library always logs to calls.log. TakeLog splits the log into lines and deletes it; LogText
 * reads it without deleting.
 */
#include "ControlFile.h"

#include "TestPlatform.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace cryptotest {
namespace fs = std::filesystem;

ControlFile::ControlFile()
{
    // The clock stamp together with a process-wide counter keeps folder names distinct across
    // processes and across objects made in the same tick.
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = fs::temp_directory_path() /
              ("eustandin-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(folder_);
    // The file is written before the variable points at it, so the library never sees a missing
    // control file.
    Write();
    SetEnvironment("EUSTANDIN_CONTROL", Path("control.txt"));
}

ControlFile::~ControlFile()
{
    // On destruction the variable is emptied, and the folder is removed with any error ignored.
    SetEnvironment("EUSTANDIN_CONTROL", "");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void ControlFile::Write(const std::vector<std::string>& lines)
{
    std::ofstream out(folder_ / "control.txt", std::ios::binary | std::ios::trunc);
    out << "# stand-in control\nlog=" << Path("calls.log") << '\n';
    for (const std::string& line : lines)
        out << line << '\n';
}

std::vector<std::string> ControlFile::TakeLog()
{
    std::vector<std::string> calls;
    std::istringstream text(LogText());
    for (std::string line; std::getline(text, line);)
        calls.push_back(line);
    std::error_code ignored;
    // The log is removed rather than truncated; reading a missing file yields an empty list.
    fs::remove(folder_ / "calls.log", ignored);
    return calls;
}

std::string ControlFile::LogText() const
{
    return ReadFile(Path("calls.log"));
}

std::string ControlFile::MakeFile(const std::string& name, const std::string& content) const
{
    std::ofstream(folder_ / name, std::ios::binary | std::ios::trunc) << content;
    return Path(name);
}

std::string ControlFile::Path(const std::string& name) const
{
    return (folder_ / name).string();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, because the stream yields no characters.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace cryptotest
