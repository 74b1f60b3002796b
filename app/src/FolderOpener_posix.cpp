/*
 * Opens the folder through the desktop's URL handler. Success yields an empty string; a refused
 * open yields a reason that names the folder.
 */
#include "FolderOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace varnok {

QString OpenFolderInFileManager(QWidget*, const QString& folder)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return {};
    return QStringLiteral("Не вдалося відкрити папку %1: не знайдено програму для перегляду папок").arg(folder);
}

}  // namespace varnok
