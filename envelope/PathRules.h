#pragma once

#include <QString>

namespace varnok {

// The folder separator written into output paths and the finish text.
QChar FolderSeparator();

// Whether `path` already ends with a folder separator ("/" counts on Windows
// too).
bool EndsWithFolderSeparator(const QString& path);

// The file-name part of the envelope's name as typed: what follows the last
// "\", "/" or drive colon.
QString InputFileNamePart(const QString& typedName);

}  // namespace varnok
