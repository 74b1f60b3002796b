/*
 * Finds the test program's folder from /proc/self/exe and tells whether the crypto library from a
 * given sub-folder is loaded by scanning /proc/self/maps. It sets environment variables with
 * setenv, which overwrites any value already there.
 */
#include "TestPlatform.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace cryptotest {

std::string ProgramFolder()
{
    char path[PATH_MAX];
    // readlink does not end the name with a null byte, so the length it returns bounds the string;
    // on failure it returns -1, the program path is then empty, find_last_of gives npos and the
    // folder is empty too.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string program(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return program.substr(0, program.find_last_of('/'));
}

bool IsCryptoLibraryMapped(const std::string& folder)
{
    const std::string file = "/" + folder + "/libEUSignCP.so";
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // Each maps line ends with the path of the mapped file, so a suffix match on "/<folder>/"
        // plus the library's file name only finds that library when it was loaded from that
        // sub-folder.
        if (line.size() >= file.size() && line.compare(line.size() - file.size(), file.size(), file) == 0)
            return true;
    }
    return false;
}

void SetEnvironment(const std::string& name, const std::string& value)
{
    setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace cryptotest
