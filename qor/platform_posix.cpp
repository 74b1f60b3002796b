// POSIX file services. There are no share modes here: a reader takes no lock,
// and a save replaces the hive by renaming a finished temporary file over it,
// so any reader sees either the old or the new text whole.
#include "platform.h"

#include "temp_names.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::platform {
namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool Close()
    {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The file a save replaces: path itself, or the end of its chain of symbolic
// links, so that a link stays a link and its target gets the text. None when
// the chain cannot be followed.
std::optional<std::string> SaveTarget(const std::string& path)
{
    constexpr int kMaxLinks = 40;  // as the kernel follows them
    std::string target = path;
    for (int link = 0; link < kMaxLinks; ++link) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
        std::string next(PATH_MAX, '\0');
        ssize_t length = ::readlink(target.c_str(), next.data(), next.size());
        if (length <= 0 || static_cast<size_t>(length) >= next.size()) return std::nullopt;
        next.resize(static_cast<size_t>(length));
        size_t slash = target.rfind('/');
        if (next.front() != '/' && slash != std::string::npos)
            next.insert(0, target, 0, slash + 1);
        target = std::move(next);
    }
    return std::nullopt;
}

// The folder to list for the files beside path.
std::string FolderToList(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is on the disk only once the folder that holds the name is; a
// file system that cannot sync a folder has nothing more to write.
bool SyncFolder(const std::string& target)
{
    Fd folder(::open(FolderToList(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return false;
    return ::fsync(folder.get()) == 0 || errno == EINVAL || errno == ENOTSUP;
}

// Creates a temporary file beside target under a name that nothing has yet,
// locked while it is written so that no cleanup of leftovers takes it.
// Returns the descriptor, or -1; temp is the name.
int CreateTemporary(const std::string& target, mode_t mode, std::string& temp)
{
    for (unsigned attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temp = TemporaryName(target, static_cast<unsigned long>(::getpid()), attempt);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        ::close(fd);
        ::unlink(temp.c_str());
        return -1;
    }
    return -1;
}

// Removes what crashed saves of target left beside it: files of its
// temporary names that are old enough and that no process holds locked, as
// a save under way does. Whatever cannot be looked at stays.
void RemoveLeftovers(const std::string& target)
{
    const std::string folder = FolderToList(target);
    const std::string_view hiveName = FileNameOf(target, "/");
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsTemporaryNameOf(entry->d_name, hiveName)) continue;
        std::string leftover = folder + "/" + entry->d_name;
        Fd fd(::open(leftover.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat info {};
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            now - info.st_mtime < kLeftoverAgeSeconds || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        ::unlink(leftover.c_str());
    }
    ::closedir(listing);
}

struct OldFile {
    bool exists = false;
    struct stat info {};
};

// The file about to be replaced, if there is one. It must be one the process
// could have written in place: renaming over it needs only the folder's
// rights, which would let a read-only hive be replaced.
std::optional<OldFile> ProbeOldFile(const std::string& target)
{
    OldFile old;
    if (::stat(target.c_str(), &old.info) != 0) {
        if (errno == ENOENT) return old;
        return std::nullopt;
    }
    if (!S_ISREG(old.info.st_mode)) return std::nullopt;
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return std::nullopt;
    old.exists = true;
    return old;
}

// Gives the new file the old one's owner, where the process may (a process
// that may not makes a file of its own, as an in-place writer could not
// have changed the owner either), and then its mode.
bool TakeOver(int fd, const OldFile& old)
{
    if (old.info.st_uid != ::geteuid() || old.info.st_gid != ::getegid()) {
        if (::fchown(fd, old.info.st_uid, old.info.st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old.info.st_gid);
    }
    return ::fchmod(fd, old.info.st_mode & 07777) == 0;
}

}  // namespace

std::vector<std::string> SearchFolders()
{
    std::vector<std::string> folders;
    std::string exe(PATH_MAX, '\0');
    ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (length > 0 && static_cast<size_t>(length) < exe.size()) {
        exe.resize(static_cast<size_t>(length));
        folders.push_back(FolderOf(exe));
    }
    std::string cwd(PATH_MAX, '\0');
    if (::getcwd(cwd.data(), cwd.size())) {
        cwd.resize(cwd.find('\0'));
        folders.push_back(cwd);
    }
    return folders;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_size < 0 || info.st_size > INT32_MAX) return false;
    bytes.assign(static_cast<size_t>(info.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

Creation CreateNewFile(const std::string& path)
{
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) return errno == EEXIST ? Creation::Exists : Creation::Failed;
    return fd.Close() ? Creation::Created : Creation::Failed;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    std::optional<std::string> target = SaveTarget(path);
    if (!target) return false;
    std::optional<OldFile> old = ProbeOldFile(*target);
    if (!old) return false;
    std::string temp;
    // Readable by the owner only until it has the old file's owner and mode.
    Fd fd(CreateTemporary(*target, old->exists ? 0600 : 0666, temp));
    if (fd.get() < 0) return false;
    bool written = (!old->exists || TakeOver(fd.get(), *old)) &&
                   WriteAll(fd.get(), bytes.data(), bytes.size()) && ::fsync(fd.get()) == 0 &&
                   fd.Close() && ::rename(temp.c_str(), target->c_str()) == 0;
    if (!written) {
        ::unlink(temp.c_str());
        return false;
    }
    if (!SyncFolder(*target)) return false;
    RemoveLeftovers(*target);
    return true;
}

}  // namespace qor::platform
