#pragma once

// The file-system operations of the extraction that differ by platform.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace varnok {

// Reads the whole file at `path` into `bytes`, opened so that other programs
// may read it meanwhile but not write it: on Windows a file another program
// holds open for writing is not read. On failure returns false with the
// system's text. Running out of memory throws std::bad_alloc.
bool ReadWholeFile(const QString& path, QByteArray& bytes, QString& systemError);

// Creates one folder level. On failure returns false with the operating
// system's description of its last error.
bool CreateOneFolder(const QString& path, QString& systemError);

// Makes `path` an existing folder of its own: a folder there is used, a
// missing one is created (one level), and a symbolic link, junction or other
// reparse point is refused, so that nothing lands outside the output folder.
bool PrepareDataFolder(const QString& path, QString& systemError);

// Waits until the data of `path`, a file a WholeFileWriter committed, is on
// the disk. Where Commit flushed the file before its rename there is nothing
// left to wait for.
bool FlushWrittenFile(const QString& path, QString& systemError);

// Makes the entries of `folder` (the names given by renames) durable, where
// the file system needs that.
bool FlushFolder(const QString& folder, QString& systemError);

// What identifies a file whatever name leads to it: the device and inode, or
// on Windows the volume's serial number and the file's index.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity& other) const { return volume == other.volume && file == other.file; }
};

// The identity of the entry at `path` itself (a link is not followed); none
// when there is no entry or it cannot be asked.
std::optional<FileIdentity> IdentityOf(const QString& path);

// Writes one file whole or not at all: the bytes go into a new temporary file
// in the target's folder, which replaces the target (a file, or a symbolic
// link, which is never followed) only when every write and the close have
// succeeded. Commit also sets the file on its way to the disk (see
// FlushWrittenFile). Dropped without Commit, it removes the temporary file.
//
// A file written before its name is known (a list unpacked ahead) is made in
// the folder of the `path` given, held complete under its temporary name
// (Hold), and committed once SetTarget has named it.
class WholeFileWriter {
public:
    explicit WholeFileWriter(const QString& path);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    bool Open();
    bool Write(const char* data, size_t size);
    // Ends the writing: the file is complete and on its way to the disk, and
    // waits under its temporary name, still counted as this writer's (no
    // cleanup of leftovers takes it), for Commit or removal. On POSIX its
    // descriptor is closed, so that many files can wait at once; on Windows
    // it is flushed and its handle, shared with no one, stays open.
    bool Hold();
    void SetTarget(const QString& path) { path_ = path; }
    bool Commit();
    // The system's description of the first failure.
    const QString& ErrorText() const { return error_; }

private:
    bool Fail();

    QString path_;
    QString temporary_;
    QString error_;
    long long handle_ = -1;
    bool held_ = false;
    bool committed_ = false;
};

}  // namespace varnok
