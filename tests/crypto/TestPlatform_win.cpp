/*
 * Finds the program's folder from GetModuleFileNameA and tells whether the loaded crypto library's
 * path ends in the given sub-folder. It sets environment variables with _putenv_s.
 */
#include "TestPlatform.h"

#include <windows.h>

#include <cstdlib>

namespace cryptotest {

std::string ProgramFolder()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string program(path, length);
    // Both slash forms are searched, so the folder is found whichever separator the path uses.
    return program.substr(0, program.find_last_of("\\/"));
}

bool IsCryptoLibraryMapped(const std::string& folder)
{
    // GetModuleHandleA only finds a module that is already loaded and never loads one, so a null
    // handle means the library is not mapped.
    HMODULE module = GetModuleHandleA("EUSignCP.dll");
    if (module == nullptr)
        return false;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    const std::string file = std::string(path, length);
    const std::string tail = "\\" + folder + "\\EUSignCP.dll";
    // _stricmp ignores case, as Windows file names do, so a module path ending "\sub\" plus the
    // library's name in capitals still matches folder "sub".
    return file.size() >= tail.size() &&
           _stricmp(file.c_str() + file.size() - tail.size(), tail.c_str()) == 0;
}

void SetEnvironment(const std::string& name, const std::string& value)
{
    _putenv_s(name.c_str(), value.c_str());
}

}  // namespace cryptotest
