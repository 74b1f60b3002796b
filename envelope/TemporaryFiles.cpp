#include "TemporaryFiles.h"

#include <QHashFunctions>

#include <algorithm>
#include <unordered_map>

namespace varnok {
namespace {

std::mutex& RegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct PathHash {
    size_t operator()(const QString& path) const { return qHash(path); }
};

// Path to handle; a job may hold a thousand files at once. Qt's QHash would
// end the program when memory runs out while it inserts.
using OpenTemporaries = std::unordered_map<QString, long long, PathHash>;

OpenTemporaries& Registry()
{
    static OpenTemporaries files;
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

void RegisterTemporaryFile(const QString& path, long long handle) { Registry().emplace(path, handle); }

void UnregisterTemporaryFile(const QString& path) { Registry().erase(path); }

void DiscardTemporaryFilesForExit()
{
    RegistryMutex().lock();  // never released: the process is ending
    for (const auto& [path, handle] : Registry())
        DiscardOpenTemporaryFile(path, handle);
}

void RemoveLeftoverTemporaryFiles(const QString& folder)
{
    for (const QString& path : TemporaryFileCandidates(folder)) {
        const auto lock = LockTemporaryFiles();
        // A file this process holds complete may have no open handle.
        if (Registry().count(path) == 0)
            RemoveUnlessInUse(path);
    }
}

}  // namespace varnok
