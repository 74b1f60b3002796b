// POSIX: dlopen/dlsym/dlclose. The library file is libEUSignCP.so; a relative
// folder is taken beside the program only, never from the working folder,
// where any user could plant a library of that name.

#include "PlatformLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace varnok::eusign {

const char* PlatformLibraryFileName()
{
    return "libEUSignCP.so";
}

namespace platform {
namespace {

std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.find_last_of('/'));
}

// dlerror's text names the path itself; it is kept whole.
LibraryHandle Open(const std::string& path, std::string& tried, std::string& failures)
{
    tried = path;
    LibraryHandle library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        failures += reason != nullptr ? std::string(reason) : path;
        failures += '\n';
    }
    return library;
}

}  // namespace

LibraryHandle LoadLibraryFile(const std::string& folder, std::string& path, std::string& failures)
{
    const std::string fileName = PlatformLibraryFileName();
    if (folder.empty())
        return Open(fileName, path, failures);
    const std::string relativePath = folder + "/" + fileName;
    if (folder.front() == '/')
        return Open(relativePath, path, failures);
    return Open(ProgramFolder() + "/" + relativePath, path, failures);
}

EntryAddress FindEntry(LibraryHandle library, const char* name)
{
    return reinterpret_cast<EntryAddress>(dlsym(library, name));
}

void ReleaseLibrary(LibraryHandle library)
{
    dlclose(library);
}

}  // namespace platform
}  // namespace varnok::eusign
