/*
 * Implements the platform conversions for Windows. A name is first tried with Qt's own decoder or
 * encoder, and only when Qt does not know it is it looked up in the code-page table and converted
 * through MultiByteToWideChar or WideCharToMultiByte. CodePageOf also checks that the system has
 * the code page installed, so PlatformKnowsEncoding accepts a table name only when the converters
 * can use it.
 */
#include "NamedEncodingPlatform.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <windows.h>

#include <climits>

namespace varnok {
namespace {

struct CodePageName {
    const char* name;
    UINT codePage;
};

// The names XML documents use for the code pages of this region and its
// neighbours, with their common aliases.
const CodePageName kCodePages[] = {
    {"windows-1250", 1250},
    {"cp1250", 1250},
    {"windows-1251", 1251},
    {"cp1251", 1251},
    {"x-cp1251", 1251},
    {"windows-1252", 1252},
    {"cp1252", 1252},
    {"windows-1253", 1253},
    {"cp1253", 1253},
    {"windows-1254", 1254},
    {"cp1254", 1254},
    {"windows-1257", 1257},
    {"cp1257", 1257},
    {"ibm866", 866},
    {"cp866", 866},
    {"koi8-r", 20866},
    {"iso-8859-2", 28592},
    {"iso-8859-5", 28595},
    {"iso-8859-13", 28603},
    {"iso-8859-15", 28605},
    {"us-ascii", 20127},
    {"ascii", 20127},
};

// Compares the trimmed, lower-cased name with each entry, so " CP1251 " finds the cp1251 entry; 0
// stands for a name not in the table or a code page the system lacks.
UINT CodePageOf(const QByteArray& name)
{
    const QByteArray lower = name.trimmed().toLower();
    for (const CodePageName& entry : kCodePages) {
        if (lower == entry.name)
            return IsValidCodePage(entry.codePage) ? entry.codePage : 0;
    }
    return 0;
}

}  // namespace

// Qt's own converters first (the Unicode forms, Latin-1), then the code pages.

bool PlatformKnowsEncoding(const QByteArray& name)
{
    return QStringDecoder(name.constData()).isValid() || CodePageOf(name) != 0;
}

std::optional<QString> PlatformDecode(const QByteArray& name, QByteArrayView bytes)
{
    QStringDecoder decoder(name.constData());
    if (decoder.isValid())
        return QString(decoder.decode(bytes));
    const UINT codePage = CodePageOf(name);
    // The Windows calls take an int length, so longer input is refused. Empty input returns early
    // because a zero length makes the sizing call return 0, which would be taken as failure.
    if (codePage == 0 || bytes.size() > INT_MAX)
        return std::nullopt;
    if (bytes.isEmpty())
        return QString();
    // The first call, with no buffer, gives the UTF-16 length; the second fills a QString of
    // exactly that size, whose QChar storage matches wchar_t on Windows.
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), reinterpret_cast<wchar_t*>(text.data()), length);
    return text;
}

std::optional<QByteArray> PlatformEncode(const QByteArray& name, QStringView text)
{
    QStringEncoder encoder(name.constData());
    if (encoder.isValid())
        return QByteArray(encoder.encode(text));
    const UINT codePage = CodePageOf(name);
    if (codePage == 0 || text.size() > INT_MAX)
        return std::nullopt;
    if (text.isEmpty())
        return QByteArray();
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    // Same two-call pattern as decoding: size first, then fill a QByteArray of that length.
    const int length = WideCharToMultiByte(codePage, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::nullopt;
    QByteArray bytes(length, Qt::Uninitialized);
    WideCharToMultiByte(codePage, 0, wide, int(text.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

}  // namespace varnok
