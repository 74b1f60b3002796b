#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace varnok {

// Text in an encoding named as XML declarations name it ("windows-1251",
// "koi8-u", "cp866", ...). Without ICU, which the Windows build of Qt lacks,
// Qt's own converters know only the Unicode forms and Latin-1; there the
// system's code pages do the rest. KOI8-U (RFC 2319) and KOI8-RU are read
// through KOI8-R and one table of their own letters on both, so that both
// decode them alike. Names are matched without regard to case.

// Whether text in `name` can be decoded and encoded here.
bool IsKnownEncoding(const QByteArray& name);

// The text of `bytes`; nothing for an unknown encoding. Bytes the encoding
// does not define come out as a replacement character.
std::optional<QString> DecodeNamed(const QByteArray& name, QByteArrayView bytes);

// `text` in `name`; nothing for an unknown encoding.
std::optional<QByteArray> EncodeNamed(const QByteArray& name, QStringView text);

}  // namespace varnok
