#include "SafeNames.h"

#include <algorithm>

namespace varnok {

bool IsSafeFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() == 0 || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
}

QString FolderKey(const QString& name) { return name.toCaseFolded(); }

}  // namespace varnok
