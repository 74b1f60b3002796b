#include "varnok/EnvelopeFormat.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

namespace varnok {
namespace {

constexpr int kGzipOnlyWindowBits = 31;
// Deflate cannot expand data by more than about 1032 to 1.
constexpr qint64 kMaxDeflateRatio = 1032;

QString TooLargeText() { return QStringLiteral("розпаковані дані перевищують допустимий розмір"); }

QString ZlibText(const z_stream& stream, int code)
{
    return QString::fromLatin1(stream.msg ? stream.msg : zError(code));
}

UnpackResult Failure(UnpackOutcome outcome, QString text)
{
    UnpackResult result;
    result.outcome = outcome;
    result.errorText = std::move(text);
    return result;
}

UnpackResult Unpacked(QByteArray bytes)
{
    if (bytes.isEmpty())
        return Failure(UnpackOutcome::Empty, {});
    UnpackResult result;
    result.outcome = UnpackOutcome::Unpacked;
    result.bytes = std::move(bytes);
    return result;
}

// libdeflate inflates the common case in one call into a buffer sized by the
// member's trailer. Anything unusual (header CRC that libdeflate does not
// check, trailing data that hides the size, damaged or truncated data) is left
// to zlib, whose outcomes and texts are the ones reported.
std::optional<UnpackResult> InflateWhole(std::string_view packed, qint64 limit)
{
    const auto* in = reinterpret_cast<const unsigned char*>(packed.data());
    const size_t size = packed.size();
    constexpr unsigned char kHeaderCrcFlag = 0x02;
    if (size < 18 || in[0] != 0x1f || in[1] != 0x8b || in[2] != 8 || (in[3] & kHeaderCrcFlag))
        return std::nullopt;
    const qint64 sizeHint = qint64(in[size - 4]) | qint64(in[size - 3]) << 8 | qint64(in[size - 2]) << 16
        | qint64(in[size - 1]) << 24;
    if (sizeHint == 0 || sizeHint > limit || sizeHint > qint64(size) * kMaxDeflateRatio)
        return std::nullopt;

    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor)
        return std::nullopt;
    QByteArray bytes;
    try {
        bytes = QByteArray(qsizetype(sizeHint), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    size_t consumed = 0;
    size_t produced = 0;
    if (libdeflate_gzip_decompress_ex(decompressor.get(), in, size, bytes.data(), size_t(sizeHint), &consumed,
                                      &produced)
        != LIBDEFLATE_SUCCESS)
        return std::nullopt;
    bytes.resize(qsizetype(produced));
    return Unpacked(std::move(bytes));
}

UnpackResult InflateStreaming(std::string_view packed, qint64 limit)
{
    z_stream stream{};
    const int opened = inflateInit2(&stream, kGzipOnlyWindowBits);
    if (opened != Z_OK)
        return Failure(UnpackOutcome::OpenFailure, ZlibText(stream, opened));
    std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&stream, &inflateEnd);

    const auto* next = reinterpret_cast<const Bytef*>(packed.data());
    size_t left = packed.size();
    QByteArray bytes;
    qint64 produced = 0;
    for (;;) {
        if (stream.avail_in == 0 && left > 0) {
            const uInt chunk = uInt(std::min<size_t>(left, 1u << 30));
            stream.next_in = const_cast<Bytef*>(next);
            stream.avail_in = chunk;
            next += chunk;
            left -= chunk;
        }
        if (produced == bytes.size()) {
            // One byte past the limit tells an item that is too large.
            if (produced > limit)
                return Failure(UnpackOutcome::StorageFailure, TooLargeText());
            const qint64 grown = std::min(limit + 1, std::max<qint64>(qint64(packed.size()) * 4, produced * 2) + 4096);
            bytes.resize(qsizetype(grown));
        }
        const qint64 room = std::min<qint64>(bytes.size() - produced, 1 << 30);
        stream.next_out = reinterpret_cast<Bytef*>(bytes.data()) + produced;
        stream.avail_out = uInt(room);
        const int code = inflate(&stream, Z_NO_FLUSH);
        produced += room - stream.avail_out;
        if (code == Z_STREAM_END)
            break;
        if (code == Z_MEM_ERROR)
            return Failure(UnpackOutcome::StorageFailure, OutOfMemoryText());
        if (code != Z_OK && code != Z_BUF_ERROR)
            return Failure(UnpackOutcome::InflaterError, ZlibText(stream, code));
        // Input that ends before the member does yields what came so far.
        if (stream.avail_in == 0 && left == 0 && stream.avail_out > 0)
            break;
    }
    if (produced > limit)
        return Failure(UnpackOutcome::StorageFailure, TooLargeText());
    bytes.resize(qsizetype(produced));
    return Unpacked(std::move(bytes));
}

} // namespace

UnpackResult UnpackGzip(std::string_view packed, qint64 limit)
{
    try {
        if (std::optional<UnpackResult> whole = InflateWhole(packed, limit))
            return std::move(*whole);
        return InflateStreaming(packed, limit);
    } catch (const std::bad_alloc&) {
        return Failure(UnpackOutcome::StorageFailure, OutOfMemoryText());
    }
}

} // namespace varnok
