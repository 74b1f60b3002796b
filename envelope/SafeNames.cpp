/*
 * Decides whether a list file name is acceptable on Windows and Linux alike, and gives the key
 * under which two names count as one file. IsSafeFileName applies its checks in turn: names made
 * only of dots and blanks, a trailing dot or space, UTF-8 length, refused code points, then
 * Windows device names. FolderKey drops the same trailing dots and spaces and case-folds what is
 * left.
 */
#include "SafeNames.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <iterator>

namespace varnok {
namespace {

// Unicode's default-ignorable code points: shown as nothing at all. The
// Hangul fillers (U+115F, U+1160, U+3164, U+FFA0) are among them.
struct Range {
    char32_t first;
    char32_t last;
};
constexpr Range kIgnorable[] = {
    {0x00AD, 0x00AD},
    {0x034F, 0x034F},
    {0x061C, 0x061C},
    {0x115F, 0x1160},
    {0x17B4, 0x17B5},
    {0x180B, 0x180F},
    {0x200B, 0x200F},
    {0x202A, 0x202E},
    {0x2060, 0x206F},
    {0x3164, 0x3164},
    {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},
    {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFF8},
    {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

bool IsIgnorable(char32_t c)
{
    // A linear scan over the seventeen inclusive ranges, reached only for code points the category
    // switch did not already refuse.
    return std::any_of(std::begin(kIgnorable), std::end(kIgnorable), [c](const Range& r) { return c >= r.first && c <= r.last; });
}

bool IsRefusedCharacter(char32_t c)
{
    // ASCII is looked up among the nine forbidden characters; the c < 0x80 guard keeps char(c)
    // from truncating a higher code point onto one of them.
    if (c < 0x80 && std::char_traits<char>::find("<>:\"/\\|?*", 9, char(c)))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return IsIgnorable(c);
    }
}

bool IsDotOrBlank(QChar c) { return c == QLatin1Char('.') || c.isSpace(); }

bool EqualsAsciiIgnoringCase(QStringView text, const char* ascii)
{
    return text.compare(QLatin1String(ascii), Qt::CaseInsensitive) == 0;
}

// Windows opens the device whatever follows the first dot, and ignores the
// spaces before it.
bool IsReservedDeviceName(const QString& name)
{
    // The stem ends at the first dot, and trailing spaces are dropped, so "con.tar.gz" and "NUL
    // .txt" both reduce to a device name.
    QStringView stem = QStringView(name).left(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (EqualsAsciiIgnoringCase(stem, device))
            return true;
    }
    if (stem.size() != 4 || !(EqualsAsciiIgnoringCase(stem.left(3), "COM") || EqualsAsciiIgnoringCase(stem.left(3), "LPT")))
        return false;
    const QChar digit = stem.at(3);
    // The fourth character may be an ASCII digit or superscript one, two or three: "COM¹" and
    // "lpt0" are reserved, "COM10" is not.
    return (digit >= QLatin1Char('0') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9) || digit == QChar(0x00B2) || digit == QChar(0x00B3);
}

}  // namespace

bool IsSafeFileName(const QString& name)
{
    if (std::all_of(name.begin(), name.end(), IsDotOrBlank))
        return false;  // the empty name, ".", ".." and the like
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    if (name.toUtf8().size() > 255)
        return false;
    // Checked by code point rather than UTF-16 unit, so characters beyond the BMP, such as the tag
    // range, are matched whole.
    const QList<uint> codes = name.toUcs4();
    if (std::any_of(codes.begin(), codes.end(), [](uint c) { return IsRefusedCharacter(char32_t(c)); }))
        return false;
    return !IsReservedDeviceName(name);
}

QString FolderKey(const QString& name)
{
    QString resolved = name;
    while (resolved.endsWith(QLatin1Char('.')) || resolved.endsWith(QLatin1Char(' ')))
        resolved.chop(1);
    return resolved.toCaseFolded();
}

}  // namespace varnok
