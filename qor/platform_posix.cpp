// POSIX file services. There are no share modes here: a reader takes no lock,
// and a save replaces the hive by renaming a finished temporary file over it,
// so any reader sees either the old or the new text whole.
#include "platform.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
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

bool CreateNewFile(const std::string& path)
{
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    return fd.get() >= 0 && fd.Close();
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    static std::atomic<unsigned> counter{0};
    std::string temp = path + ".qor-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter++) + ".tmp";
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) return false;
    bool written = WriteAll(fd.get(), bytes.data(), bytes.size()) &&
                   ::fsync(fd.get()) == 0 && fd.Close() &&
                   ::rename(temp.c_str(), path.c_str()) == 0;
    if (!written) ::unlink(temp.c_str());
    return written;
}

}  // namespace qor::platform
