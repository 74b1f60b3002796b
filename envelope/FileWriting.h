#pragma once

// Writing the extraction's files, each whole or not at all, and unpacking a
// list too large for memory straight into its file.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <string_view>

namespace varnok {

using ByteWriter = std::function<bool(const char*, size_t)>;

// Writes `bytes` to `path`. On failure `error` receives the system's text.
bool WriteWholeFile(const QString& path, std::string_view bytes, QString& error);

// Writes what `produce` hands to its writer; `produce` returns false when a
// write failed.
bool WriteWholeFileBy(const QString& path, const std::function<bool(const ByteWriter&)>& produce, QString& error);

// Unpacks the list file `packed` straight into `path`, at most `limit` bytes,
// for a list too large to unpack in memory. Returns the message of its
// failure (`writeFailure` followed by the system's text for the file's own
// failures), empty on success with `size` set to the bytes written.
QString StreamListFile(const QString& path, const QString& name, const QByteArray& packed, qint64 limit,
                       const QString& writeFailure, qint64& size);

}  // namespace varnok
