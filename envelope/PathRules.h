#pragma once

#include <QString>

namespace varnok {

// The folder separator written into output paths and the finish text.
QChar FolderSeparator();

// The file-name part of the envelope's name as typed: what follows the last
// folder separator or drive colon.
QString InputFileNamePart(const QString& typedName);

}  // namespace varnok
