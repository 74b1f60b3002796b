#pragma once

// The platform's library loader, one thin file per platform.

#include <varnok/eusign/EUSignCP.h>

#include <string>

namespace varnok::eusign::platform {

using LibraryHandle = void*;

// Loads the crypto library file from `folder` (relative folders resolved as
// the platform's library search order does), or by bare file name when
// `folder` is empty. Null when it cannot be loaded. `path` receives the full
// path of the file loaded, or of the last one tried; `failures` one line
// "path: the system's reason" for every attempt that failed (UTF-8).
LibraryHandle LoadLibraryFile(const std::string& folder, std::string& path, std::string& failures);
// The address of an export, null when there is none.
EntryAddress FindEntry(LibraryHandle library, const char* name);
void ReleaseLibrary(LibraryHandle library);

}  // namespace varnok::eusign::platform
