#pragma once

#include <QString>

namespace varnok {

// A name that stays inside the output folder and reads as what it is: not
// empty, "." or "..", no folder parts or drive colon, no NUL or other control
// characters, and no format characters (bidirectional overrides, zero-width
// joiners) that would disguise it.
bool IsSafeFileName(const QString& name);

// A name as a case-insensitive file system compares it, so that two lists
// never land in one file on Windows.
QString FolderKey(const QString& name);

}  // namespace varnok
