#pragma once

// The system's own wording of an error code, for messages that end with
// ": " and the reason the platform gave.

#include <string>

namespace varnok::platform {

// The text Windows has for `code` (as GetLastError returns it) in the user's
// language, without the line break the system ends it with; empty when the
// system has no text for the code.
std::wstring SystemErrorText(unsigned long code);

}  // namespace varnok::platform
