#include "FileSystem.h"

#include <varnok/platform/SystemErrorText.h>

#include <QRandomGenerator>

#include <windows.h>

#include <algorithm>

namespace varnok {
namespace {

QString SystemText(DWORD code)
{
    const std::wstring text = varnok::platform::SystemErrorText(code);
    return text.empty() ? QStringLiteral("системна помилка %1").arg(code) : QString::fromStdWString(text);
}

LPCWSTR Wide(const QString& path) { return reinterpret_cast<LPCWSTR>(path.utf16()); }

QString FolderOf(const QString& path)
{
    return path.left(std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))) + 1);
}

HANDLE AsHandle(long long handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

}  // namespace

bool CreateOneFolder(const QString& path, QString& systemError)
{
    if (CreateDirectoryW(Wide(path), nullptr))
        return true;
    systemError = SystemText(GetLastError());
    return false;
}

bool PrepareDataFolder(const QString& path, QString& systemError)
{
    QString entry = path;
    while (entry.size() > 1 && (entry.endsWith(QLatin1Char('\\')) || entry.endsWith(QLatin1Char('/'))))
        entry.chop(1);
    const DWORD attributes = GetFileAttributesW(Wide(entry));
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Symbolic links and junctions are both reparse points.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            systemError = QStringLiteral("підпапка є посиланням");
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return true;
    }
    return CreateOneFolder(entry, systemError);
}

// Commit flushed each file before its rename, and NTFS keeps the names in its
// journal; a volume flush would need rights the user does not have.
bool FlushWrittenFile(const QString&, QString&) { return true; }

bool FlushFolder(const QString&, QString&) { return true; }

WholeFileWriter::WholeFileWriter(const QString& path) : path_(path) {}

WholeFileWriter::~WholeFileWriter()
{
    if (handle_ != -1)
        CloseHandle(AsHandle(handle_));
    if (!committed_ && !temporary_.isEmpty())
        DeleteFileW(Wide(temporary_));
}

bool WholeFileWriter::Fail()
{
    if (error_.isEmpty())
        error_ = SystemText(GetLastError());
    return false;
}

bool WholeFileWriter::Open()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = FolderOf(path_) + QStringLiteral(".varnok-%1.tmp")
                                                        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const HANDLE file = CreateFileW(Wide(candidate), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(file));
            temporary_ = candidate;
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return Fail();
    }
    return Fail();
}

bool WholeFileWriter::Write(const char* data, size_t size)
{
    while (size > 0) {
        const DWORD piece = DWORD(std::min<size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(AsHandle(handle_), data, piece, &written, nullptr))
            return Fail();
        data += written;
        size -= written;
    }
    return true;
}

bool WholeFileWriter::Commit()
{
    const HANDLE file = AsHandle(handle_);
    handle_ = -1;
    // The data is on the disk before the name points at it.
    const bool flushed = FlushFileBuffers(file);
    const DWORD code = GetLastError();
    if (!CloseHandle(file) || !flushed) {
        if (!flushed)
            SetLastError(code);
        return Fail();
    }
    // Replaces the entry at the name, a symbolic link itself rather than its
    // target.
    if (!MoveFileExW(Wide(temporary_), Wide(path_), MOVEFILE_REPLACE_EXISTING))
        return Fail();
    committed_ = true;
    return true;
}

}  // namespace varnok
