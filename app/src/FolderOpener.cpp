/*
 * Sends a request to show a folder either to a receiver that a test installed or to the platform's
 * file manager. The receiver is a function-local static shared by the whole process.
 */
#include "FolderOpener.h"

#include <utility>

namespace varnok {
namespace {

std::function<QString(const QString&)>& TestOpener()
{
    static std::function<QString(const QString&)> opener;
    return opener;
}

}  // namespace

QString OpenFolder(QWidget* owner, const QString& folder)
{
    if (TestOpener())
        return TestOpener()(folder);
    return OpenFolderInFileManager(owner, folder);
}

void SetFolderOpenerForTesting(std::function<QString(const QString& folder)> opener)
{
    TestOpener() = std::move(opener);
}

}  // namespace varnok
