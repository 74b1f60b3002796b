/*
 * Writes a file through a WholeFileWriter, which fills a temporary file beside the target and
 * renames it over the target only on Commit. A failure at any step therefore leaves the target as
 * it was, and the writer's destructor removes the uncommitted temporary. WriteWholeFile hands over
 * one buffer, and StreamListFile inflates gzip straight into the writer.
 */
#include "FileWriting.h"

#include "FileSystem.h"
#include "GzipStream.h"
#include "ListUnpacker.h"

namespace varnok {

bool WriteWholeFile(const QString& path, std::string_view bytes, QString& error)
{
    return WriteWholeFileBy(
        path, [&](const ByteWriter& write) { return write(bytes.data(), bytes.size()); }, error);
}

bool WriteWholeFileBy(const QString& path, const std::function<bool(const ByteWriter&)>& produce, QString& error)
{
    WholeFileWriter file(path);
    const ByteWriter write = [&](const char* data, size_t size) { return file.Write(data, size); };
    // Short-circuit order matters: produce runs only on an open file, and Commit only after every
    // write succeeded.
    if (!file.Open() || !produce(write) || !file.Commit()) {
        error = file.ErrorText();
        return false;
    }
    return true;
}

QString StreamListFile(const QString& path, const QString& name, const QByteArray& packed, qint64 limit,
                       const QString& writeFailure, qint64& size)
{
    WholeFileWriter file(path);
    if (!file.Open())
        return writeFailure + file.ErrorText();
    const StreamResult streamed = StreamGzip(std::string_view(packed.constData(), size_t(packed.size())), limit,
                                             [&](const char* data, size_t count) { return file.Write(data, count); });
    // Checked before the outcome, which says nothing once a write was refused.
    if (streamed.writeFailed)
        return writeFailure + file.ErrorText();
    // Without Commit the destructor deletes the partial temporary file.
    if (streamed.outcome != UnpackOutcome::Unpacked)
        return ListUnpackMessage(streamed.outcome, name, streamed.errorText);
    if (!file.Commit())
        return writeFailure + file.ErrorText();
    size = streamed.size;
    return {};
}

}  // namespace varnok
