/*
 * Windows versions of the test helpers on kernel32: the folder is the module path cut at its last
 * separator, and a program runs with its quoted path as the whole command line.
 */
#include "test_platform.h"

#include <windows.h>

#include <string>

namespace qortest {

std::string OwnFolder()
{
    // 32768 characters covers the longest extended-length path, so the returned length fits the
    // buffer.
    std::string path(32768, '\0');
    DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path.substr(0, path.find_last_of("\\/"));
}

unsigned long ProcessId()
{
    return GetCurrentProcessId();
}

int RunProgram(const std::string& program, const std::string& workingFolder)
{
    std::string commandLine = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessA takes a writable command line, hence the string's data rather than a literal.
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.c_str(), &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    // Both handles are closed whether or not the exit code could be read; -1 then stands for an
    // unknown code.
    bool known = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return known ? static_cast<int>(code) : -1;
}

}  // namespace qortest
