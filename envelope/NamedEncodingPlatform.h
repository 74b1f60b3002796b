#pragma once

// The platform's own converters behind NamedEncoding.h: Qt with ICU on Linux,
// Qt and the system's code pages on Windows.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace varnok {

bool PlatformKnowsEncoding(const QByteArray& name);
std::optional<QString> PlatformDecode(const QByteArray& name, QByteArrayView bytes);
std::optional<QByteArray> PlatformEncode(const QByteArray& name, QStringView text);

}  // namespace varnok
