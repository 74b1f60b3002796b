#pragma once

#include <QString>

namespace varnok {

// A list file name that the output folder holds as written on Windows and on
// Linux alike, that stays inside that folder and that reads as what it is:
// - not empty, not made only of dots and blanks, not ending in a dot or a
//   space (Windows drops those, so "a.txt." would land on "a.txt");
// - no folder parts or drive colon, none of `<>"|?*`, no control characters;
// - not a device name Windows reserves in every folder (CON, PRN, AUX, NUL,
//   COM0-9, LPT0-9 and their superscript-digit forms, CONIN$, CONOUT$), in
//   any case, with or without an extension;
// - no format characters (bidirectional overrides, zero-width joiners), line
//   or paragraph separators, or other characters that are never drawn (the
//   Hangul fillers among them), which would disguise it;
// - at most 255 bytes of UTF-8, which also keeps it within the 255 UTF-16
//   units of NTFS: the stricter of the two limits, so both builds agree.
bool IsSafeFileName(const QString& name);

// A name as the target file system resolves it: without the trailing dots
// and spaces Windows drops, and without regard to letter case (Unicode case
// folding, as a Windows folder compares names), so that two lists never land
// in one file.
QString FolderKey(const QString& name);

}  // namespace varnok
