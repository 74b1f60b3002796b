#include "GzipStream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <tuple>
#include <utility>

namespace varnok {
namespace {

constexpr int kGzipOnlyWindowBits = 31;
constexpr unsigned char kHeaderCrcFlag = 0x02;
// Deflate cannot expand data by more than about 1032 to 1.
constexpr qint64 kMaxDeflateRatio = 1032;

// Deflate data that stops before the member's end, or a member without its
// CRC and size trailer.
QString TruncatedText() { return QStringLiteral("unexpected end of file"); }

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

quint32 LittleEndian32(const unsigned char* bytes)
{
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
}

// The member's size as its trailer gives it, when that is plausible.
qint64 TrailerSize(std::string_view packed, qint64 limit)
{
    const auto* in = reinterpret_cast<const unsigned char*>(packed.data());
    const size_t size = packed.size();
    if (size < 18)
        return 0;
    const qint64 hint = LittleEndian32(in + size - 4);
    return hint > limit || hint > qint64(size) * kMaxDeflateRatio ? 0 : hint;
}

// libdeflate inflates the common case in one call into a buffer sized by the
// member's trailer. Anything unusual (header CRC that libdeflate does not
// check, trailing data that hides the size, damaged or truncated data) is left
// to zlib, whose outcomes and texts are the ones reported.
std::optional<UnpackResult> InflateWhole(std::string_view packed, qint64 limit)
{
    const auto* in = reinterpret_cast<const unsigned char*>(packed.data());
    const size_t size = packed.size();
    if (size < 18 || in[0] != 0x1f || in[1] != 0x8b || in[2] != 8 || (in[3] & kHeaderCrcFlag))
        return std::nullopt;
    const qint64 sizeHint = TrailerSize(packed, limit);
    if (sizeHint == 0)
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
                                      &produced) != LIBDEFLATE_SUCCESS)
        return std::nullopt;
    bytes.resize(qsizetype(produced));
    return Unpacked(std::move(bytes));
}

// Feeds `packed` to zlib and hands every piece it inflates to `deliver`,
// which gives the room for the next piece (none: stop, the consumer failed).
struct Inflation {
    UnpackOutcome outcome = UnpackOutcome::Unpacked;
    QString errorText;
    qint64 produced = 0;
    bool stopped = false;
};

// zlib's check of the member's trailer, with zlib's texts, on the CRC that
// libdeflate took of the bytes inflated (several times faster than zlib's
// own, which runs on the inflating thread). `end` is where zlib stopped
// reading: just past the trailer.
std::optional<QString> TrailerMismatch(const Bytef* end, quint32 crc, qint64 produced)
{
    if (LittleEndian32(end - 8) != crc)
        return QStringLiteral("incorrect data check");
    if (LittleEndian32(end - 4) != quint32(produced))
        return QStringLiteral("incorrect length check");
    return std::nullopt;
}

// `piece` bounds what one call of zlib may inflate, and `arrived` learns the
// bytes produced after each.
template <typename Deliver, typename Arrived>
Inflation Inflate(std::string_view packed, Deliver&& deliver, qint64 piece, Arrived&& arrived)
{
    Inflation result;
    z_stream stream{};
    const int opened = inflateInit2(&stream, kGzipOnlyWindowBits);
    if (opened != Z_OK) {
        result.outcome = UnpackOutcome::OpenFailure;
        result.errorText = ZlibText(stream, opened);
        return result;
    }
    std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&stream, &inflateEnd);
    // A header with a CRC of its own keeps zlib's checks, which cover it.
    const bool ownCheck = packed.size() > 3 && (static_cast<unsigned char>(packed[3]) & kHeaderCrcFlag) == 0 &&
                          inflateValidate(&stream, 0) == Z_OK;
    quint32 crc = 0;

    const auto* next = reinterpret_cast<const Bytef*>(packed.data());
    size_t left = packed.size();
    char* room = nullptr;
    qint64 roomSize = 0;
    for (;;) {
        if (stream.avail_in == 0 && left > 0) {
            const uInt chunk = uInt(std::min<size_t>(left, 1u << 30));
            stream.next_in = const_cast<Bytef*>(next);
            stream.avail_in = chunk;
            next += chunk;
            left -= chunk;
        }
        if (roomSize == 0) {
            std::tie(room, roomSize) = deliver(result.produced, false);
            if (!room) {
                result.stopped = true;
                return result;
            }
        }
        const uInt offered = uInt(std::min<qint64>(roomSize, piece));
        stream.next_out = reinterpret_cast<Bytef*>(room);
        stream.avail_out = offered;
        const int code = inflate(&stream, Z_NO_FLUSH);
        const qint64 got = offered - stream.avail_out;
        if (ownCheck)
            crc = quint32(libdeflate_crc32(crc, room, size_t(got)));
        result.produced += got;
        room += got;
        roomSize -= got;
        if (got > 0)
            arrived(result.produced);
        if (code == Z_STREAM_END) {
            if (const std::optional<QString> mismatch = ownCheck ? TrailerMismatch(stream.next_in, crc, result.produced) : std::nullopt) {
                result.outcome = UnpackOutcome::InflaterError;
                result.errorText = *mismatch;
                return result;
            }
            break;
        }
        if (code == Z_MEM_ERROR) {
            result.outcome = UnpackOutcome::StorageFailure;
            result.errorText = OutOfMemoryText();
            return result;
        }
        if (code != Z_OK && code != Z_BUF_ERROR) {
            result.outcome = UnpackOutcome::InflaterError;
            result.errorText = ZlibText(stream, code);
            return result;
        }
        // Out of input with room to spare: the member never reached its end.
        if (stream.avail_in == 0 && left == 0 && stream.avail_out > 0) {
            result.outcome = UnpackOutcome::InflaterError;
            result.errorText = TruncatedText();
            return result;
        }
    }
    if (!deliver(result.produced, true).first)
        result.stopped = true;
    return result;
}

constexpr qint64 kWholeCall = qint64(1) << 30;

void NoWatch(qint64) {}

UnpackResult InflateStreaming(std::string_view packed, qint64 limit, bool& tooLarge, const InflateWatch* watch = nullptr)
{
    QByteArray bytes;
    // Bytes that are not handed on go only while the watch keeps readers off.
    struct Release {
        QByteArray& bytes;
        const InflateWatch* watch;
        ~Release()
        {
            if (watch && !bytes.isNull())
                watch->move([this] {
                    bytes = QByteArray();
                    return nullptr;
                });
        }
    } release{bytes, watch};
    const auto resize = [&](qint64 size) {
        if (watch)
            watch->move([&] {
                bytes.resize(qsizetype(size));
                return bytes.constData();
            });
        else
            bytes.resize(qsizetype(size));
    };
    const auto deliver = [&](qint64 produced, bool finished) -> std::pair<char*, qint64> {
        if (finished) {
            resize(produced);
            return {bytes.data(), 0};
        }
        // One byte past the limit tells an item that is too large.
        if (produced > limit)
            return {nullptr, 0};
        qint64 grown = std::min(limit + 1, std::max<qint64>(qint64(packed.size()) * 4, produced * 2) + 4096);
        // A watched buffer is sized once where the trailer is right: every
        // move makes the readers wait.
        if (const qint64 trailerSize = watch && produced == 0 ? TrailerSize(packed, limit) : 0; trailerSize > 0)
            grown = trailerSize + 1;
        resize(grown);
        return {bytes.data() + produced, grown - produced};
    };
    const Inflation inflation =
        watch ? Inflate(packed, deliver, watch->piece, [&](qint64 produced) { watch->arrived(bytes.constData(), produced); })
              : Inflate(packed, deliver, kWholeCall, NoWatch);
    if (inflation.stopped || inflation.produced > limit) {
        tooLarge = true;
        return Failure(UnpackOutcome::StorageFailure, TooLargeText());
    }
    if (inflation.outcome != UnpackOutcome::Unpacked)
        return Failure(inflation.outcome, inflation.errorText);
    return Unpacked(std::move(bytes));
}

}  // namespace

QString TooLargeText() { return QStringLiteral("розпаковані дані перевищують допустимий розмір"); }

UnpackResult UnpackGzipWithin(std::string_view packed, qint64 limit, bool& tooLarge)
{
    tooLarge = false;
    try {
        if (std::optional<UnpackResult> whole = InflateWhole(packed, limit))
            return std::move(*whole);
        return InflateStreaming(packed, limit, tooLarge);
    } catch (const std::bad_alloc&) {
        return Failure(UnpackOutcome::StorageFailure, OutOfMemoryText());
    }
}

UnpackResult UnpackGzipWatched(std::string_view packed, qint64 limit, const InflateWatch& watch)
{
    bool tooLarge = false;
    try {
        return InflateStreaming(packed, limit, tooLarge, &watch);
    } catch (const std::bad_alloc&) {
        return Failure(UnpackOutcome::StorageFailure, OutOfMemoryText());
    }
}

UnpackResult UnpackGzip(std::string_view packed, qint64 limit)
{
    bool tooLarge = false;
    return UnpackGzipWithin(packed, limit, tooLarge);
}

StreamResult StreamGzip(std::string_view packed, qint64 limit, const std::function<bool(const char*, size_t)>& write)
{
    constexpr qint64 kPiece = qint64(1) << 20;
    StreamResult result;
    try {
        const std::unique_ptr<char[]> piece(new char[size_t(kPiece)]);
        qint64 handed = 0;
        bool tooLarge = false;
        const auto deliver = [&](qint64 produced, bool) -> std::pair<char*, qint64> {
            if (produced > limit) {
                tooLarge = true;
                return {nullptr, 0};
            }
            if (produced > handed && !write(piece.get(), size_t(produced - handed))) {
                result.writeFailed = true;
                return {nullptr, 0};
            }
            handed = produced;
            return {piece.get(), kPiece};
        };
        const Inflation inflation = Inflate(packed, deliver, kWholeCall, NoWatch);
        result.size = handed;
        if (result.writeFailed)
            return result;
        if (tooLarge) {
            result.outcome = UnpackOutcome::StorageFailure;
            result.errorText = TooLargeText();
        } else if (inflation.outcome != UnpackOutcome::Unpacked) {
            result.outcome = inflation.outcome;
            result.errorText = inflation.errorText;
        } else {
            result.outcome = handed == 0 ? UnpackOutcome::Empty : UnpackOutcome::Unpacked;
        }
    } catch (const std::bad_alloc&) {
        result.outcome = UnpackOutcome::StorageFailure;
        result.errorText = OutOfMemoryText();
    }
    return result;
}

}  // namespace varnok
