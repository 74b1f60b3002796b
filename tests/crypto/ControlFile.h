#pragma once

// A stand-in control file and its call log in a fresh folder, named to the
// library through EUSTANDIN_CONTROL for the life of the object.

#include <filesystem>
#include <string>
#include <vector>

namespace cryptotest {

class ControlFile {
public:
    ControlFile();
    ~ControlFile();
    ControlFile(const ControlFile&) = delete;
    ControlFile& operator=(const ControlFile&) = delete;

    // Rewrites the control file: the log line plus `lines` ("key=value").
    void Write(const std::vector<std::string>& lines = {});
    // The calls logged since the last TakeLog, and empties the log.
    std::vector<std::string> TakeLog();
    // Whole log text without emptying it.
    std::string LogText() const;

    // A file of the folder with the given content; returns its path.
    std::string MakeFile(const std::string& name, const std::string& content) const;
    std::string Path(const std::string& name) const;

private:
    std::filesystem::path folder_;
};

std::string ReadFile(const std::string& path);

}  // namespace cryptotest
