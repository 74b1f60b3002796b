// Fuzzes the envelope's reading operations: base64, gzip (whole and
// streamed, which must agree), envelope dates and sums. The first byte picks
// the operation, the rest is its input.

#include "GzipStream.h"
#include "varnok/EnvelopeFormat.h"
#include "varnok/EnvelopeSteps.h"

#include <QLocale>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace varnok;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Base64(std::string_view text)
{
    const QByteArray bytes = DecodeBase64Text(text);
    Check(size_t(bytes.size()) <= text.size() / 4 * 3 + 2);
}

void Gzip(std::string_view packed)
{
    constexpr qint64 kLimit = qint64(1) << 20;
    const UnpackResult whole = UnpackGzip(packed, kLimit);
    QByteArray streamedBytes;
    const StreamResult streamed = StreamGzip(packed, kLimit, [&](const char* data, size_t size) {
        streamedBytes.append(data, qsizetype(size));
        return true;
    });
    Check(!streamed.writeFailed);
    if (whole.outcome == UnpackOutcome::Unpacked && streamed.outcome == UnpackOutcome::InflaterError) {
        // libdeflate, which unpacks whole members, takes a few Huffman codes
        // that zlib, which streams, calls invalid. What it unpacked must
        // still be the member's bytes: the member's trailer (CRC-32, size)
        // stands in the input.
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(whole.bytes.constData()), uInt(whole.bytes.size())));
        const quint32 size = quint32(whole.bytes.size());
        char trailer[8];
        for (int i = 0; i < 4; ++i) {
            trailer[i] = char(crc >> (8 * i));
            trailer[4 + i] = char(size >> (8 * i));
        }
        Check(packed.find(std::string_view(trailer, sizeof trailer)) != std::string_view::npos);
        return;
    }
    Check(streamed.outcome == whole.outcome);
    Check(streamed.errorText == whole.errorText);
    if (whole.outcome == UnpackOutcome::Unpacked) {
        Check(!whole.bytes.isEmpty() && whole.bytes.size() <= kLimit);
        Check(streamedBytes == whole.bytes);
    } else {
        Check(whole.bytes.isEmpty());
    }
}

void Sum(std::string_view text)
{
    pugi::xml_document doc;
    const std::string value(text);
    doc.append_child("r").append_child("n").append_child(pugi::node_pcdata).set_value(value.c_str());
    const Field field = FindField(doc.document_element(), "n");
    qint64 number = 0;
    try {
        number = FieldInteger(field);
    } catch (const ConversionError&) {
        return;
    }
    // The text shown reads back as the same number of hundredths.
    const QString shown = FormatHundredths(number, QLocale::c());
    const bool negative = shown.startsWith(QLatin1Char('-'));
    const QString magnitudeText = negative ? shown.mid(1) : shown;
    const qsizetype point = magnitudeText.indexOf(QLatin1Char('.'));
    const QString cents = point < 0 ? QString() : magnitudeText.mid(point + 1);
    Check(cents.size() <= 2 && !cents.endsWith(QLatin1Char('0')));
    const QString digits = (point < 0 ? magnitudeText : magnitudeText.left(point)) + cents.leftJustified(2, QLatin1Char('0'));
    bool ok = false;
    const quint64 magnitude = digits.toULongLong(&ok);
    Check(ok && negative == (number < 0));
    Check(magnitude == (number < 0 ? 0 - quint64(number) : quint64(number)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        Base64(input);
        break;
    case 1:
        Gzip(input);
        break;
    case 2:
        FormatEnvelopeDate(QString::fromUtf8(input.data(), qsizetype(input.size())));
        break;
    case 3:
        Sum(input);
        break;
    }
    return 0;
}
