/*
 * Gives the Windows forms of the path rules: "\" as separator, either slash accepted at the end of
 * a path, and a file-name part cut after the last "\", "/" or drive colon, so "C:report.xml" gives
 * "report.xml".
 */
#include "PathRules.h"

#include <algorithm>

namespace varnok {

QChar FolderSeparator() { return QLatin1Char('\\'); }

bool EndsWithFolderSeparator(const QString& path)
{
    return path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/'));
}

QString InputFileNamePart(const QString& typedName)
{
    const qsizetype cut = std::max({typedName.lastIndexOf(QLatin1Char('\\')), typedName.lastIndexOf(QLatin1Char('/')),
                                    typedName.lastIndexOf(QLatin1Char(':'))});
    return typedName.mid(cut + 1);
}

}  // namespace varnok
