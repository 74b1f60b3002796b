#include "TemporaryFiles.h"


#include <algorithm>
#include <vector>

namespace varnok {
namespace {

struct OpenTemporary {
    QString path;
    long long handle;
};

std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<OpenTemporary>& Registry()
{
    static std::vector<OpenTemporary> files;
    return files;
}

}  // namespace

QString TemporaryFileName(quint64 random)
{
    return QStringLiteral(".varnok-%1.tmp").arg(random, 16, 16, QLatin1Char('0'));
}

bool IsTemporaryFileName(const QString& name)
{
    static const QString prefix = QStringLiteral(".varnok-");
    static const QString suffix = QStringLiteral(".tmp");
    if (name.size() != prefix.size() + 16 + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return false;
    const QStringView digits = QStringView(name).mid(prefix.size(), 16);
    return std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

std::unique_lock<std::mutex> LockTemporaryFiles() { return std::unique_lock<std::mutex>(RegistryMutex()); }

void RegisterTemporaryFile(const QString& path, long long handle) { Registry().push_back({path, handle}); }

void UnregisterTemporaryFile(const QString& path)
{
    std::vector<OpenTemporary>& files = Registry();
    files.erase(std::remove_if(files.begin(), files.end(), [&](const OpenTemporary& file) { return file.path == path; }),
                files.end());
}

void DiscardTemporaryFilesForExit()
{
    RegistryMutex().lock();  // never released: the process is ending
    for (const OpenTemporary& file : Registry())
        DiscardOpenTemporaryFile(file.path, file.handle);
}

void RemoveLeftoverTemporaryFiles(const QString& folder)
{
    for (const QString& path : TemporaryFileCandidates(folder)) {
        const auto lock = LockTemporaryFiles();
        RemoveUnlessInUse(path);
    }
}

}  // namespace varnok
