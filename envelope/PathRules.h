#pragma once

#include <QString>

namespace varnok {

// The folder separator written into output paths and the finish text.
QChar FolderSeparator();

// The file-name part of the envelope's name as typed: what follows the last
// folder separator or drive colon.
QString InputFileNamePart(const QString& typedName);

// Creates one folder level. On failure returns false with the operating
// system's description of its last error.
bool CreateOneFolder(const QString& path, QString& systemError);

} // namespace varnok
