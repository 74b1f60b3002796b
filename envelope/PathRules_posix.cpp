/*
 * Gives the Linux forms of the path rules: "/" as separator, a file-name part cut after the last
 * "/", "\" or ":" (the same three cuts as the Windows build), and creation of one folder through
 * mkdir, reporting the system's error text.
 */
#include "PathRules.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace varnok {

QChar FolderSeparator() { return QLatin1Char('/'); }

QString InputFileNamePart(const QString& typedName)
{
    const qsizetype cut = std::max({typedName.lastIndexOf(QLatin1Char('/')), typedName.lastIndexOf(QLatin1Char('\\')),
                                    typedName.lastIndexOf(QLatin1Char(':'))});
    return typedName.mid(cut + 1);
}

bool CreateOneFolder(const QString& path, QString& systemError)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return true;
    systemError = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace varnok
