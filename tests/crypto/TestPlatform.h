#pragma once

// Platform helpers of the crypto tests, one thin file per platform.

#include <string>

namespace cryptotest {

// The folder of the running test program.
std::string ProgramFolder();
// Whether the crypto library file from the sub-folder `folder` of the
// program's folder is mapped into this process.
bool IsCryptoLibraryMapped(const std::string& folder);
void SetEnvironment(const std::string& name, const std::string& value);

}  // namespace cryptotest
