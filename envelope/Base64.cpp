#include "Base64Layout.h"
#include "SideBySide.h"
#include "varnok/EnvelopeFormat.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// The classes of 16 characters. Compares are signed, so bytes from 0x80 on
// fall in no range.
struct SixteenCharacters {
    explicit SixteenCharacters(const std::uint8_t* in) : c(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))) {}
    __m128i Range(char low, char high) const
    {
        return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(char(low - 1))), _mm_cmplt_epi8(c, _mm_set1_epi8(char(high + 1))));
    }
    __m128i c;
    __m128i upper = Range('A', 'Z');
    __m128i lower = Range('a', 'z');
    __m128i digit = Range('0', '9');
    __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
    __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
    bool AllInAlphabet() const
    {
        const __m128i valid = _mm_or_si128(_mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, plus)), slash);
        return _mm_movemask_epi8(valid) == 0xFFFF;
    }
};

// Whether the 16 characters at `in` are all in the alphabet.
bool SixteenInAlphabet(const std::uint8_t* in) { return SixteenCharacters(in).AllInAlphabet(); }

// Decodes the 16 characters at `in` into 12 bytes at `out`, which may lie
// over them; false, with nothing written, when one is outside the alphabet.
bool DecodeSixteen(const std::uint8_t* in, std::uint8_t* out)
{
    const SixteenCharacters chars(in);
    if (!chars.AllInAlphabet())
        return false;
    // Each class's distance to its values; the classes do not overlap.
    const __m128i offset = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(chars.upper, _mm_set1_epi8(-65)), _mm_and_si128(chars.lower, _mm_set1_epi8(-71))),
        _mm_or_si128(_mm_and_si128(chars.digit, _mm_set1_epi8(4)),
                     _mm_or_si128(_mm_and_si128(chars.plus, _mm_set1_epi8(19)), _mm_and_si128(chars.slash, _mm_set1_epi8(16)))));
    const __m128i values = _mm_add_epi8(chars.c, offset);
    // Two values to 12 bits in each 16-bit lane, then two of those to a
    // group of 24 bits in each 32-bit lane, the first character highest.
    const __m128i pairs =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 6), _mm_srli_epi16(values, 8));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    // Each group's three bytes in writing order at the start of its lane:
    // the bytes of each 16-bit half swapped, then the halves.
    const __m128i halvesSwapped = _mm_or_si128(_mm_slli_epi16(groups, 8), _mm_srli_epi16(groups, 8));
    const __m128i reversed = _mm_shufflehi_epi16(_mm_shufflelo_epi16(halvesSwapped, 0xB1), 0xB1);
    const __m128i bytes = _mm_srli_epi32(reversed, 8);
    // Two groups side by side in each 64-bit half: six bytes, then twelve.
    const __m128i low = _mm_set_epi32(0, -1, 0, -1);
    const __m128i six = _mm_or_si128(_mm_and_si128(bytes, low), _mm_srli_epi64(_mm_andnot_si128(low, bytes), 8));
    const auto first = std::uint64_t(_mm_cvtsi128_si64(six));
    const auto second = std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(six, six)));
    const std::uint64_t head = first | second << 48;
    const auto tail = std::uint32_t(second >> 16);
    std::memcpy(out, &head, 8);
    std::memcpy(out + 8, &tail, 4);
    return true;
}

// Whether the `size` characters at `text` are all in the alphabet.
bool AllInAlphabet(const char* text, size_t size)
{
    const auto* in = reinterpret_cast<const std::uint8_t*>(text);
    for (; size >= 16; in += 16, size -= 16) {
        if (!SixteenInAlphabet(in))
            return false;
    }
    std::uint8_t seen = 0;
    for (size_t i = 0; i < size; ++i)
        seen |= kDecode[in[i]];
    return !(seen & kSkip);
}
#else
bool AllInAlphabet(const char* text, size_t size)
{
    std::uint8_t seen = 0;
    for (size_t i = 0; i < size; ++i)
        seen |= kDecode[static_cast<unsigned char>(text[i])];
    return !(seen & kSkip);
}
#endif

// Below this size a second thread costs more than it saves.
constexpr size_t kSideBySideFrom = size_t(1) << 20;

// Whether `lines` is whole lines of `lineLength` alphabet characters, each
// ended by `lineBreak`.
bool FullLinesAreBase64(std::string_view lines, size_t lineLength, std::string_view lineBreak)
{
    for (size_t start = 0; start < lines.size(); start += lineLength + lineBreak.size()) {
        if (!AllInAlphabet(lines.data() + start, lineLength) || lines.substr(start + lineLength, lineBreak.size()) != lineBreak)
            return false;
    }
    return true;
}

// The alphabet characters of `body` from the line at `start` on, when those
// lines have `lineLength` of them at most, are joined by `lineBreak` and the
// last is not empty; none otherwise.
std::optional<size_t> LastLinesCharacters(std::string_view body, size_t lineLength, size_t start, std::string_view lineBreak)
{
    size_t characters = 0;
    while (start < body.size()) {
        const size_t lineEnd = std::min(body.size(), start + lineLength);
        if (!AllInAlphabet(body.data() + start, lineEnd - start))
            return std::nullopt;
        characters += lineEnd - start;
        if (lineEnd == body.size())
            break;
        if (body.substr(lineEnd, lineBreak.size()) != lineBreak || lineEnd + lineBreak.size() == body.size())
            return std::nullopt;
        start = lineEnd + lineBreak.size();
    }
    return characters;
}

// The number of whole lines of `lineLength` characters and a line break of
// `breakSize` that split a large text in two halves; 0 for a small one, which
// is not worth splitting.
size_t LinesInFirstHalf(size_t size, size_t lineLength, size_t breakSize)
{
    return size < kSideBySideFrom ? 0 : size / (lineLength + breakSize) / 2;
}

}  // namespace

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
#if defined(__SSE2__)
            // Sixteen alphabet characters at once, the common case.
            while (end - in >= 16 && DecodeSixteen(in, out)) {
                in += 16;
                out += 12;
            }
#endif
            // Whole groups of four alphabet characters.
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

int CanonicalBase64LineLength(std::string_view text, std::string_view lineBreak)
{
    const size_t firstBreak = text.find(lineBreak);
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
    // The first half of the lines is checked aside while the rest is here.
    const size_t headLines = LinesInFirstHalf(body.size(), lineLength, lineBreak.size());
    const std::string_view head = body.substr(0, headLines * (lineLength + lineBreak.size()));
    bool headSound = true;
    std::optional<size_t> tailCharacters;
    const auto checkHead = [&] { headSound = FullLinesAreBase64(head, lineLength, lineBreak); };
    const auto checkTail = [&] { tailCharacters = LastLinesCharacters(body, lineLength, head.size(), lineBreak); };
    if (head.empty())
        checkTail();
    else
        RunSideBySide(checkHead, checkTail);
    if (!headSound || !tailCharacters)
        return -1;
    const size_t characters = headLines * lineLength + *tailCharacters;
    // The last line holds the padding too and is not longer than the others.
    const size_t lastBreak = text.rfind(lineBreak);
    const size_t lastLineStart = lastBreak == std::string_view::npos ? 0 : lastBreak + lineBreak.size();
    if ((characters + padding) % 4 != 0 || text.size() - lastLineStart > lineLength)
        return -1;
    return firstBreak == std::string_view::npos ? 0 : int(lineLength);
}

size_t DecodeCanonicalBase64InPlace(char* text, size_t size, int lineLength, size_t breakSize)
{
    // Whole lines hold whole groups of four characters, so each half decodes
    // on its own: the first where it lies, the second behind its own text,
    // from where it joins the first.
    const size_t headLines = lineLength > 0 ? LinesInFirstHalf(size, size_t(lineLength), breakSize) : 0;
    if (headLines == 0)
        return DecodeBase64Into(std::string_view(text, size), text);
    const size_t headSize = headLines * (size_t(lineLength) + breakSize);
    const size_t headBytes = headLines * size_t(lineLength) / 4 * 3;
    size_t tailBytes = 0;
    const auto decodeHead = [&] { DecodeBase64Into(std::string_view(text, headSize), text); };
    const auto decodeTail = [&] {
        tailBytes = DecodeBase64Into(std::string_view(text + headSize, size - headSize), text + headSize);
    };
    RunSideBySide(decodeHead, decodeTail);
    std::memmove(text + headBytes, text + headSize, tailBytes);
    return headBytes + tailBytes;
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

}  // namespace varnok
