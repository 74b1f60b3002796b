#include "FileSystem.h"

#include "SideBySide.h"
#include "TemporaryFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {
namespace {

QString ErrnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// The folder part of `path`, with its separator.
QString FolderOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Below this size a second thread costs more than it saves.
constexpr qint64 kReadInHalvesFrom = qint64(16) << 20;

// Reads `size` bytes at `offset` of `fd` into `into`; the errno of a
// failure, or -1 when the file ended before.
int ReadAt(int fd, char* into, qint64 offset, qint64 size)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, into, size_t(size), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : -1;
        into += got;
        offset += got;
        size -= got;
    }
    return 0;
}

// A large regular file read as its size says, in two halves on two threads
// (the copying and the pages' first touch take about as long as everything
// else that must wait for them); false when it is not such a file or its size
// changed meanwhile, and it is then read the usual way. On a read error,
// `systemError` is set.
bool ReadInHalves(int fd, QByteArray& bytes, QString& systemError)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < kReadInHalvesFrom)
        return false;
    const qint64 size = status.st_size;
    const qint64 half = size / 2;
    QByteArray read(qsizetype(size), Qt::Uninitialized);
    char* const into = read.data();
    int headResult = 0;
    int tailResult = 0;
    const auto readTail = [&] { tailResult = ReadAt(fd, into + half, half, size - half); };
    const auto readHead = [&] { headResult = ReadAt(fd, into, 0, half); };
    RunSideBySide(readTail, readHead);
    char more = 0;
    const int code = headResult > 0 ? headResult : tailResult;
    if (code > 0) {
        systemError = ErrnoText(code);
        return false;
    }
    if (headResult != 0 || tailResult != 0 || ::pread(fd, &more, 1, off_t(size)) != 0)
        return false;
    bytes = std::move(read);
    return true;
}

}  // namespace

// POSIX has no share modes: a writer elsewhere cannot be kept out.
bool ReadWholeFile(const QString& path, QByteArray& bytes, QString& systemError)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        systemError = file.errorString();
        return false;
    }
    if (ReadInHalves(file.handle(), bytes, systemError))
        return true;
    if (!systemError.isEmpty())
        return false;
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        systemError = file.errorString();
        return false;
    }
    return true;
}

bool CreateOneFolder(const QString& path, QString& systemError)
{
    if (::mkdir(Native(path).constData(), 0777) == 0)
        return true;
    systemError = ErrnoText(errno);
    return false;
}

bool PrepareDataFolder(const QString& path, QString& systemError)
{
    QString entry = path;
    // With a trailing "/" the system would look through a link.
    while (entry.size() > 1 && entry.endsWith(QLatin1Char('/')))
        entry.chop(1);
    struct stat status {};
    if (::lstat(Native(entry).constData(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            systemError = QStringLiteral("підпапка є символьним посиланням");
            return false;
        }
        if (S_ISDIR(status.st_mode))
            return true;
    } else if (errno != ENOENT) {
        systemError = ErrnoText(errno);
        return false;
    }
    return CreateOneFolder(entry, systemError);
}

std::optional<FileIdentity> IdentityOf(const QString& path)
{
    struct stat status {};
    if (::lstat(Native(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

namespace {

// Opens `path` with `flags` and runs `flush` on it.
template <typename Flush>
bool FlushOpened(const QString& path, int flags, Flush flush, QString& systemError)
{
    const int fd = ::open(Native(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) {
        systemError = ErrnoText(errno);
        return false;
    }
    int code = 0;
    while (flush(fd) != 0) {
        if (errno != EINTR) {
            code = errno;
            break;
        }
    }
    ::close(fd);
    if (code != 0)
        systemError = ErrnoText(code);
    return code == 0;
}

}  // namespace

// The write-back Commit started is waited for here, file by file, so that a
// job never waits for what other programs have left unwritten on the same
// file system (as syncfs would).
bool FlushWrittenFile(const QString& path, QString& systemError)
{
    return FlushOpened(path, O_RDONLY | O_NOFOLLOW, ::fdatasync, systemError);
}

bool FlushFolder(const QString& folder, QString& systemError)
{
    return FlushOpened(folder, O_RDONLY | O_DIRECTORY, ::fsync, systemError);
}

WholeFileWriter::WholeFileWriter(const QString& path) : path_(path) {}

WholeFileWriter::~WholeFileWriter()
{
    const auto lock = LockTemporaryFiles();
    if (handle_ >= 0)
        ::close(int(handle_));
    if (!committed_ && !temporary_.isEmpty()) {
        ::unlink(Native(temporary_).constData());
        UnregisterTemporaryFile(temporary_);
    }
}

bool WholeFileWriter::Fail()
{
    if (error_.isEmpty())
        error_ = ErrnoText(errno);
    return false;
}

bool WholeFileWriter::Open()
{
    // A short name of its own, whatever the length of the target's name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = FolderOf(path_) + TemporaryFileName(QRandomGenerator::global()->generate64());
        const auto lock = LockTemporaryFiles();
        const int fd = ::open(Native(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held while the file is written, so that another job's cleanup
            // of leftovers passes it by.
            ::flock(fd, LOCK_EX | LOCK_NB);
            handle_ = fd;
            temporary_ = candidate;
            RegisterTemporaryFile(temporary_, handle_);
            return true;
        }
        if (errno != EEXIST)
            return Fail();
    }
    return Fail();
}

bool WholeFileWriter::Write(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(int(handle_), data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail();
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool WholeFileWriter::Hold()
{
    const auto lock = LockTemporaryFiles();
    const int fd = int(handle_);
    handle_ = -1;
    // Starts the write-back now, while the job goes on; FlushWrittenFile
    // waits for it.
    const bool started = ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
    const int code = errno;
    if (::close(fd) != 0 || !started) {
        if (!started)
            errno = code;
        return Fail();
    }
    held_ = true;
    return true;
}

bool WholeFileWriter::Commit()
{
    if (!held_ && !Hold())
        return false;
    const auto lock = LockTemporaryFiles();
    // rename replaces whatever entry bears the name, a link included, and
    // never writes through it.
    if (::rename(Native(temporary_).constData(), Native(path_).constData()) != 0)
        return Fail();
    committed_ = true;
    UnregisterTemporaryFile(temporary_);
    return true;
}

void DiscardOpenTemporaryFile(const QString& path, long long) { ::unlink(Native(path).constData()); }

QStringList TemporaryFileCandidates(const QString& folder)
{
    QStringList paths;
    DIR* dir = ::opendir(Native(folder).constData());
    if (!dir)
        return paths;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (IsTemporaryFileName(name))
            paths << prefix + name;
    }
    ::closedir(dir);
    return paths;
}

void RemoveUnlessInUse(const QString& path)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(Native(path).constData());
    ::close(fd);
}

}  // namespace varnok
