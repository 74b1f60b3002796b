// Process and file services the tests need beyond std::filesystem, one thin
// file per platform.
#pragma once

#include <string>

namespace qortest {

// The folder that holds the running test executable.
std::string OwnFolder();

// The running process's id, as the library puts it in temporary names.
unsigned long ProcessId();

// Runs program with the given working folder and waits for it; returns its
// exit code, or -1 when it could not be started.
int RunProgram(const std::string& program, const std::string& workingFolder);

}  // namespace qortest
