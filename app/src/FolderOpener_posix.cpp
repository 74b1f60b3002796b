#include "FolderOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace varnok {

void OpenFolder(QWidget*, const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace varnok
