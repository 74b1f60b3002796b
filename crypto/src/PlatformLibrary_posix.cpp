// POSIX: dlopen/dlsym/dlclose. The library file is libEUSignCP.so; a relative
// folder is looked for beside the program first, then relative to the current
// folder, as Windows' search order starts with the program's folder.

#include "PlatformLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace varnok::eusign {

const char* PlatformLibraryFileName() {
    return "libEUSignCP.so";
}

namespace platform {
namespace {

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.find_last_of('/'));
}

LibraryHandle Open(const std::string& path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

LibraryHandle LoadLibraryFile(const std::string& folder) {
    const std::string fileName = PlatformLibraryFileName();
    if (folder.empty())
        return Open(fileName);
    const std::string relativePath = folder + "/" + fileName;
    if (folder.front() == '/')
        return Open(relativePath);
    const std::string programFolder = ProgramFolder();
    if (!programFolder.empty()) {
        if (LibraryHandle library = Open(programFolder + "/" + relativePath))
            return library;
    }
    return Open("./" + relativePath);
}

EntryAddress FindEntry(LibraryHandle library, const char* name) {
    return reinterpret_cast<EntryAddress>(dlsym(library, name));
}

void ReleaseLibrary(LibraryHandle library) {
    dlclose(library);
}

}  // namespace platform
}  // namespace varnok::eusign
