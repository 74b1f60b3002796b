#include "varnok/EnvelopeFormat.h"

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

QByteArray DecodeBase64Text(std::string_view text)
{
    // Removing CR LF pairs first and then skipping every character outside
    // the alphabet gives the same bytes as skipping them all in one walk.
    QByteArray bytes(qsizetype(text.size() / 4 * 3 + 3), Qt::Uninitialized);
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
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
    bytes.resize(out - reinterpret_cast<std::uint8_t*>(bytes.data()));
    return bytes;
}

QByteArray DecodeBase64Text(const QString& text)
{
    // Characters beyond Latin-1 become "?", which is skipped like them.
    const QByteArray latin1 = text.toLatin1();
    return DecodeBase64Text(std::string_view(latin1.constData(), size_t(latin1.size())));
}

} // namespace varnok
