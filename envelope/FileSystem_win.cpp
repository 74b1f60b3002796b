#include "FileSystem.h"

#include "TemporaryFiles.h"

#include <varnok/platform/SystemErrorText.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <windows.h>

#include <algorithm>
#include <limits>
#include <new>

namespace varnok {
namespace {

QString SystemText(DWORD code)
{
    const std::wstring text = varnok::platform::SystemErrorText(code);
    return text.empty() ? QStringLiteral("системна помилка %1").arg(code) : QString::fromStdWString(text);
}

// A path as the wide functions take it: past MAX_PATH (less the room a
// folder keeps for an 8.3 name) only in its "\\?\" form, which is taken as
// it stands, so it must be absolute and clean.
struct SystemPath {
    explicit SystemPath(const QString& path) : text(path)
    {
        if (path.size() < MAX_PATH - 12 || path.startsWith(QLatin1String("\\\\?\\")))
            return;
        const QString absolute = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
        text = absolute.startsWith(QLatin1String("\\\\")) ? QStringLiteral("\\\\?\\UNC\\") + absolute.mid(2)
                                                          : QStringLiteral("\\\\?\\") + absolute;
    }
    QString text;
};

LPCWSTR Wide(const SystemPath& path) { return reinterpret_cast<LPCWSTR>(path.text.utf16()); }
LPCWSTR Wide(const QString&) = delete;

QString FolderOf(const QString& path)
{
    return path.left(std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))) + 1);
}

bool EndsWithSeparator(const QString& path) { return path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/')); }

HANDLE AsHandle(long long handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

}  // namespace

std::optional<FileIdentity> IdentityOf(const QString& path)
{
    const HANDLE file = CreateFileW(Wide(SystemPath(path)), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

bool ReadWholeFile(const QString& path, QByteArray& bytes, QString& systemError)
{
    const HANDLE file = CreateFileW(Wide(SystemPath(path)), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        systemError = SystemText(GetLastError());
        return false;
    }
    struct Closer {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{file};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        systemError = SystemText(GetLastError());
        return false;
    }
    if (size.QuadPart >= std::numeric_limits<qsizetype>::max())
        throw std::bad_alloc();
    QByteArray read(qsizetype(size.QuadPart), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < read.size()) {
        DWORD got = 0;
        const DWORD piece = DWORD(std::min<qsizetype>(read.size() - done, qsizetype(1) << 30));
        if (!ReadFile(file, read.data() + done, piece, &got, nullptr)) {
            systemError = SystemText(GetLastError());
            return false;
        }
        if (got == 0)
            break;  // the file became shorter meanwhile
        done += got;
    }
    read.truncate(done);
    bytes = std::move(read);
    return true;
}

bool CreateOneFolder(const QString& path, QString& systemError)
{
    if (CreateDirectoryW(Wide(SystemPath(path)), nullptr))
        return true;
    systemError = SystemText(GetLastError());
    return false;
}

bool PrepareDataFolder(const QString& path, QString& systemError)
{
    QString entry = path;
    while (entry.size() > 1 && (entry.endsWith(QLatin1Char('\\')) || entry.endsWith(QLatin1Char('/'))))
        entry.chop(1);
    const DWORD attributes = GetFileAttributesW(Wide(SystemPath(entry)));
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
    const auto lock = LockTemporaryFiles();
    if (handle_ != -1)
        CloseHandle(AsHandle(handle_));
    if (!committed_ && !temporary_.isEmpty()) {
        DeleteFileW(Wide(SystemPath(temporary_)));
        UnregisterTemporaryFile(temporary_);
    }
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
        const QString candidate = FolderOf(path_) + TemporaryFileName(QRandomGenerator::global()->generate64());
        const auto lock = LockTemporaryFiles();
        // Shared with no one, so that another job's cleanup of leftovers
        // cannot remove it; DELETE lets an interruption mark it for removal.
        const HANDLE file = CreateFileW(Wide(SystemPath(candidate)), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(file));
            temporary_ = candidate;
            RegisterTemporaryFile(temporary_, handle_);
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

// The data is on the disk before the name points at it; a held file is
// flushed by the thread that held it.
bool WholeFileWriter::Hold()
{
    if (!FlushFileBuffers(AsHandle(handle_)))
        return Fail();
    held_ = true;
    return true;
}

bool WholeFileWriter::Commit()
{
    if (!held_ && !Hold())
        return false;
    // An interruption waits until the file is renamed or removed: its handle
    // is closed meanwhile.
    const auto lock = LockTemporaryFiles();
    const HANDLE file = AsHandle(handle_);
    handle_ = -1;
    if (!CloseHandle(file))
        return Fail();
    // Replaces the entry at the name, a symbolic link itself rather than its
    // target.
    if (!MoveFileExW(Wide(SystemPath(temporary_)), Wide(SystemPath(path_)), MOVEFILE_REPLACE_EXISTING))
        return Fail();
    committed_ = true;
    UnregisterTemporaryFile(temporary_);
    return true;
}

// The file goes when its handle closes, as the process ends.
void DiscardOpenTemporaryFile(const QString&, long long handle)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(AsHandle(handle), FileDispositionInfo, &disposition, sizeof disposition);
}

QStringList TemporaryFileCandidates(const QString& folder)
{
    QStringList paths;
    const QString prefix = EndsWithSeparator(folder) ? folder : folder + QLatin1Char('\\');
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(Wide(SystemPath(prefix + QStringLiteral(".varnok-*.tmp"))), &found);
    if (search == INVALID_HANDLE_VALUE)
        return paths;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) && IsTemporaryFileName(name))
            paths << prefix + name;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return paths;
}

// A writer shares its temporary file with no one, so this fails while it is
// in use.
void RemoveUnlessInUse(const QString& path) { DeleteFileW(Wide(SystemPath(path))); }

}  // namespace varnok
