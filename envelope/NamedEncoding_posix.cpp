#include "NamedEncodingPlatform.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace varnok {

// Qt's converters, with ICU behind them, know every encoding by its names.

bool PlatformKnowsEncoding(const QByteArray& name)
{
    return QStringDecoder(name.constData()).isValid();
}

std::optional<QString> PlatformDecode(const QByteArray& name, QByteArrayView bytes)
{
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return std::nullopt;
    return QString(decoder.decode(bytes));
}

std::optional<QByteArray> PlatformEncode(const QByteArray& name, QStringView text)
{
    QStringEncoder encoder(name.constData());
    if (!encoder.isValid())
        return std::nullopt;
    return QByteArray(encoder.encode(text));
}

}  // namespace varnok
