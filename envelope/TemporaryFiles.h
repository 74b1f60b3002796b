#pragma once

// The temporary files the writers of this process have open, so that an
// interruption can remove them, and the leftovers an earlier, killed job
// left in a folder.

#include <QString>
#include <QStringList>

#include <mutex>

namespace varnok {

// The name pattern of the temporary files, ".varnok-<16 hex digits>.tmp".
QString TemporaryFileName(quint64 random);
bool IsTemporaryFileName(const QString& name);

// Every creation, commit and removal of a temporary file happens under this
// lock, with the file registered from its creation until it is renamed or
// removed.
std::unique_lock<std::mutex> LockTemporaryFiles();
void RegisterTemporaryFile(const QString& path, long long handle);
void UnregisterTemporaryFile(const QString& path);

// For a process ending on an interruption (Ctrl+C, a closed console, a
// signal to stop): removes the temporary files of the writers still at work
// and keeps the lock, so that none is made afterwards.
void DiscardTemporaryFilesForExit();

// Removes from `folder` the temporary files no writer has open or holds:
// leftovers of a job that was killed. A job of another process that is
// writing there keeps its own.
void RemoveLeftoverTemporaryFiles(const QString& folder);

// The platform's halves (FileSystem_posix.cpp, FileSystem_win.cpp).
// Removes the open temporary file `path` whose handle is `handle`.
void DiscardOpenTemporaryFile(const QString& path, long long handle);
// The paths of the regular files in `folder` whose names follow the pattern.
QStringList TemporaryFileCandidates(const QString& folder);
// Removes the file at `path` unless a writer has it open.
void RemoveUnlessInUse(const QString& path);

}  // namespace varnok
