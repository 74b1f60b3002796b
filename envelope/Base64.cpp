#include "Base64Layout.h"
#include "varnok/EnvelopeFormat.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace varnok {
namespace {

constexpr std::uint8_t kSkip = 0x80;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable()
{
    std::array<std::uint8_t, 256> table{};
    for (auto& value : table)
        value = kSkip;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = MakeDecodeTable();

} // namespace

size_t DecodeBase64Into(std::string_view text, char* output)
{
    // Removing CR LF pairs first and then skipping every character outside
    // the alphabet gives the same bytes as skipping them all in one walk.
    auto* out = reinterpret_cast<std::uint8_t*>(output);
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = in + text.size();

    std::uint32_t bits = 0;
    int pending = 0;
    while (in < end) {
        if (pending == 0) {
            // Whole groups of four alphabet characters, the common case.
            while (end - in >= 4) {
                const std::uint32_t a = kDecode[in[0]], b = kDecode[in[1]], c = kDecode[in[2]],
                                    d = kDecode[in[3]];
                if ((a | b | c | d) & kSkip)
                    break;
                const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
                out[0] = std::uint8_t(group >> 16);
                out[1] = std::uint8_t(group >> 8);
                out[2] = std::uint8_t(group);
                out += 3;
                in += 4;
            }
            if (in == end)
                break;
        }
        const std::uint8_t value = kDecode[*in++];
        if (value & kSkip)
            continue;
        bits = bits << 6 | value;
        if (++pending == 4) {
            out[0] = std::uint8_t(bits >> 16);
            out[1] = std::uint8_t(bits >> 8);
            out[2] = std::uint8_t(bits);
            out += 3;
            bits = 0;
            pending = 0;
        }
    }
    if (pending == 2) {
        *out++ = std::uint8_t(bits >> 4);
    } else if (pending == 3) {
        *out++ = std::uint8_t(bits >> 10);
        *out++ = std::uint8_t(bits >> 2);
    }
    return size_t(out - reinterpret_cast<std::uint8_t*>(output));
}

QByteArray DecodeBase64Text(std::string_view text)
{
    QByteArray bytes(qsizetype(text.size() / 4 * 3 + 3), Qt::Uninitialized);
    bytes.resize(qsizetype(DecodeBase64Into(text, bytes.data())));
    return bytes;
}

int CanonicalBase64LineLength(std::string_view text)
{
    const size_t firstBreak = text.find('\n');
    const size_t lineLength = firstBreak == std::string_view::npos ? text.size() : firstBreak;
    if (lineLength == 0 || lineLength % 4 != 0 || lineLength > 1u << 30)
        return -1;
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    const std::string_view body = text.substr(0, text.size() - padding);
    if (body.empty() || kDecode[static_cast<unsigned char>(body.back())] & kSkip)
        return -1;
    // The bits of the last character that no byte uses must be zero.
    const std::uint8_t last = kDecode[static_cast<unsigned char>(body.back())];
    if ((padding == 1 && (last & 3)) || (padding == 2 && (last & 15)))
        return -1;
    size_t characters = 0;
    for (size_t start = 0; start < body.size();) {
        const size_t lineEnd = std::min(body.size(), start + lineLength);
        std::uint8_t seen = 0;
        for (size_t i = start; i < lineEnd; ++i)
            seen |= kDecode[static_cast<unsigned char>(body[i])];
        if (seen & kSkip)
            return -1;
        characters += lineEnd - start;
        if (lineEnd == body.size())
            break;
        if (body[lineEnd] != '\n' || lineEnd + 1 == body.size())
            return -1;
        start = lineEnd + 1;
    }
    // The last line holds the padding too and is not longer than the others.
    const size_t lastLineStart = text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1;
    if ((characters + padding) % 4 != 0 || text.size() - lastLineStart > lineLength)
        return -1;
    return firstBreak == std::string_view::npos ? 0 : int(lineLength);
}

bool EncodeBase64Lines(std::string_view bytes, int lineLength, const std::function<bool(const char*, size_t)>& write)
{
    // Whole lines at a time, so that only the last piece is padded.
    const size_t lineBytes = lineLength > 0 ? size_t(lineLength) / 4 * 3 : 3 << 16;
    const size_t linesPerPiece = std::max<size_t>(1, (3 << 18) / lineBytes);
    for (size_t start = 0; start < bytes.size();) {
        const size_t pieceBytes = std::min(bytes.size() - start, lineBytes * linesPerPiece);
        const QByteArray encoded =
            QByteArray::fromRawData(bytes.data() + start, qsizetype(pieceBytes)).toBase64();
        QByteArray piece;
        if (lineLength > 0) {
            piece.reserve(encoded.size() + encoded.size() / lineLength + 1);
            for (qsizetype i = 0; i < encoded.size(); i += lineLength) {
                if (start > 0 || i > 0)
                    piece += '\n';
                piece.append(encoded.constData() + i, std::min<qsizetype>(lineLength, encoded.size() - i));
            }
        } else {
            piece = encoded;
        }
        if (!write(piece.constData(), size_t(piece.size())))
            return false;
        start += pieceBytes;
    }
    return true;
}

QByteArray DecodeBase64Text(const QString& text)
{
    // Characters beyond Latin-1 become "?", which is skipped like them.
    const QByteArray latin1 = text.toLatin1();
    return DecodeBase64Text(std::string_view(latin1.constData(), size_t(latin1.size())));
}

} // namespace varnok
