#include <varnok/NamedEncoding.h>

#include "NamedEncodingPlatform.h"

#include <QHash>

#include <array>
#include <iterator>
#include <utility>

namespace varnok {
namespace {

// KOI8-U (RFC 2319) is KOI8-R with eight Ukrainian letters in place of box
// drawing characters; KOI8-RU adds the Belarusian short u. Both are read
// here through KOI8-R, which Linux and Windows decode alike, so that they
// too decode alike: Windows' code page 21866, its "KOI8-U", is in truth
// KOI8-RU, and Linux has no KOI8-RU at all.
using Replacement = std::pair<unsigned char, char16_t>;
constexpr Replacement kUkrainian[] = {{0xA4, u'є'}, {0xA6, u'і'}, {0xA7, u'ї'}, {0xAD, u'ґ'}, {0xB4, u'Є'}, {0xB6, u'І'}, {0xB7, u'Ї'}, {0xBD, u'Ґ'}};
constexpr Replacement kBelarusian[] = {{0xAE, u'ў'}, {0xBE, u'Ў'}};

struct Koi8Variant {
    const char* name;
    bool belarusian;
};
constexpr Koi8Variant kVariants[] = {{"koi8-u", false}, {"koi8-ru", true}};

const Koi8Variant* VariantOf(const QByteArray& name)
{
    const QByteArray lower = name.trimmed().toLower();
    for (const Koi8Variant& variant : kVariants) {
        if (lower == variant.name)
            return &variant;
    }
    return nullptr;
}

const QByteArray kBase = QByteArrayLiteral("koi8-r");

template <typename Visit>
void ForEachReplacement(const Koi8Variant& variant, Visit&& visit)
{
    for (const Replacement& r : kUkrainian)
        visit(r);
    if (variant.belarusian) {
        for (const Replacement& r : kBelarusian)
            visit(r);
    }
}

std::optional<QString> DecodeVariant(const Koi8Variant& variant, QByteArrayView bytes)
{
    std::optional<QString> text = PlatformDecode(kBase, bytes);
    if (!text || text->size() != bytes.size())
        return std::nullopt;  // every byte of KOI8-R is one UTF-16 unit
    std::array<char16_t, 256> replaced{};
    ForEachReplacement(variant, [&](const Replacement& r) { replaced[r.first] = r.second; });
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (const char16_t c = replaced[static_cast<unsigned char>(bytes[i])])
            (*text)[i] = QChar(c);
    }
    return text;
}

std::optional<QByteArray> EncodeVariant(const Koi8Variant& variant, QStringView text)
{
    QHash<char16_t, char> bytes;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        const char c = char(byte);
        const std::optional<QString> decoded = DecodeVariant(variant, QByteArrayView(&c, 1));
        if (!decoded || decoded->size() != 1)
            return std::nullopt;
        bytes.insert(decoded->at(0).unicode(), c);
    }
    QByteArray encoded;
    encoded.reserve(text.size());
    for (QChar c : text)
        encoded.append(c.unicode() < 0x80 ? char(c.unicode()) : bytes.value(c.unicode(), '?'));
    return encoded;
}

// A byte the encoding leaves undefined decodes as U+FFFD on both systems:
// Windows' code pages turn such bytes into private-use characters, Windows'
// ASCII strips their high bit (0xBC would read as "<"), and ICU reads
// windows-1253's undefined 0xAA as U+00AA.
bool IsAscii(const QByteArray& lower) { return lower == "us-ascii" || lower == "ascii"; }
bool IsGreek(const QByteArray& lower) { return lower == "windows-1253" || lower == "cp1253"; }

QString DecodeAscii(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[i] = byte < 0x80 ? QChar(byte) : QChar::ReplacementCharacter;
    }
    return text;
}

void ReplaceUndefined(const QByteArray& lower, QByteArrayView bytes, QString& text)
{
    for (QChar& c : text) {
        if (c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF)
            c = QChar::ReplacementCharacter;
    }
    if (IsGreek(lower) && text.size() == bytes.size()) {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (static_cast<unsigned char>(bytes[i]) == 0xAA)
                text[i] = QChar::ReplacementCharacter;
        }
    }
}

}  // namespace

bool IsKnownEncoding(const QByteArray& name)
{
    if (IsAscii(name.trimmed().toLower()))
        return true;
    return VariantOf(name) ? PlatformKnowsEncoding(kBase) : PlatformKnowsEncoding(name);
}

std::optional<QString> DecodeNamed(const QByteArray& name, QByteArrayView bytes)
{
    if (const Koi8Variant* variant = VariantOf(name))
        return DecodeVariant(*variant, bytes);
    const QByteArray lower = name.trimmed().toLower();
    if (IsAscii(lower))
        return DecodeAscii(bytes);
    std::optional<QString> text = PlatformDecode(name, bytes);
    if (text)
        ReplaceUndefined(lower, bytes, *text);
    return text;
}

std::optional<QByteArray> EncodeNamed(const QByteArray& name, QStringView text)
{
    if (const Koi8Variant* variant = VariantOf(name))
        return EncodeVariant(*variant, text);
    if (IsAscii(name.trimmed().toLower())) {
        QByteArray bytes(text.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            bytes[i] = text[i].unicode() < 0x80 ? char(text[i].unicode()) : '?';
        return bytes;
    }
    return PlatformEncode(name, text);
}

}  // namespace varnok
