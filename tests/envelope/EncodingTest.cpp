// Declared single-byte encodings decode alike on Linux and on Windows; here
// the KOI8 family, whose Ukrainian and Belarusian forms the two systems'
// converters disagree on, and the bytes an encoding leaves undefined.

#include "Fixtures.h"

#include <varnok/NamedEncoding.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace varnok {
namespace {

using namespace test;

// Decodes one byte; when the encoding name is not known the result is "<unknown>", which no
// expected letter equals, so an unknown name fails visibly.
QString DecodedByte(const char* encoding, int byte)
{
    const char c = char(byte);
    return DecodeNamed(encoding, QByteArrayView(&c, 1)).value_or(QStringLiteral("<unknown>"));
}

TEST(Koi8, UkrainianAndBelarusianFormsAreKoi8RWithTheirOwnLetters)
{
    struct Case {
        int byte;
        char16_t koi8u;  // RFC 2319
        char16_t koi8ru;
    };
    // The first eight bytes give both forms the same Ukrainian letters; the last two differ, where
    // KOI8-U keeps box-drawing characters and KOI8-RU has the Belarusian short u.
    const Case cases[] = {
        {0xA4, u'є', u'є'},
        {0xA6, u'і', u'і'},
        {0xA7, u'ї', u'ї'},
        {0xAD, u'ґ', u'ґ'},
        {0xB4, u'Є', u'Є'},
        {0xB6, u'І', u'І'},
        {0xB7, u'Ї', u'Ї'},
        {0xBD, u'Ґ', u'Ґ'},
        {0xAE, u'╝', u'ў'},
        {0xBE, u'╬', u'Ў'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodedByte("koi8-u", c.byte), QString(QChar(c.koi8u))) << std::hex << c.byte;
        EXPECT_EQ(DecodedByte("KOI8-RU", c.byte), QString(QChar(c.koi8ru))) << std::hex << c.byte;
    }
    // Every byte outside the table must decode exactly as in koi8-r; "KOI8-RU" above and "koi8-ru"
    // here also check that the name is matched in either case.
    for (int byte = 0; byte < 256; ++byte) {
        const bool replaced = std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) { return c.byte == byte; });
        if (!replaced) {
            EXPECT_EQ(DecodedByte("koi8-u", byte), DecodedByte("koi8-r", byte)) << std::hex << byte;
            EXPECT_EQ(DecodedByte("koi8-ru", byte), DecodedByte("koi8-r", byte)) << std::hex << byte;
        }
    }
    // Fixed points in koi8-r and koi8-u themselves, so the comparisons above cannot pass just
    // because all three names decode alike but wrongly.
    EXPECT_EQ(DecodedByte("koi8-r", 0xC1), QStringLiteral("а"));
    EXPECT_EQ(DecodedByte("koi8-u", 0xFE), QStringLiteral("Ч"));

    // Every byte encodes back to itself.
    for (const char* encoding : {"koi8-u", "koi8-ru"}) {
        // Bytes from 0x20 to 0xFF, 224 in all; the control bytes below are left out of the round
        // trip.
        QByteArray all;
        for (int byte = 0x20; byte < 256; ++byte)
            all += char(byte);
        const std::optional<QString> text = DecodeNamed(encoding, all);
        ASSERT_TRUE(text.has_value()) << encoding;
        // A failed encode gives an empty array, which never equals the 224 bytes.
        EXPECT_EQ(EncodeNamed(encoding, *text).value_or(QByteArray()), all) << encoding;
    }
    // A letter the encoding lacks encodes as "?" instead of failing.
    EXPECT_EQ(EncodeNamed("koi8-u", u"ў").value_or(QByteArray()), QByteArray("?"));
}

TEST(UndefinedBytes, DecodeAsTheReplacementCharacterEverywhere)
{
    struct Case {
        const char* encoding;
        int byte;
        char16_t decoded;
    };
    // Each encoding has an undefined byte decoding to U+FFFD next to a defined one that shows the
    // rest of the table is in place; "ASCII" and "cp1253" test alias names.
    const Case cases[] = {
        {"us-ascii", 0xBC, u'\uFFFD'},
        {"ASCII", 0x80, u'\uFFFD'},
        {"us-ascii", 0x3C, u'<'},
        {"windows-1253", 0xAA, u'\uFFFD'},
        {"cp1253", 0xD2, u'\uFFFD'},
        {"windows-1253", 0xA2, u'Ά'},
        {"windows-1257", 0xA1, u'\uFFFD'},
        {"windows-1257", 0xA5, u'\uFFFD'},
        {"windows-1257", 0xA8, u'Ø'},
        {"windows-1251", 0xAA, u'Є'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodedByte(c.encoding, c.byte), QString(QChar(c.decoded))) << c.encoding << " " << std::hex << c.byte;
    // Letters outside ASCII encode as "?" while ASCII passes unchanged.
    EXPECT_EQ(EncodeNamed("us-ascii", u"a<ї").value_or(QByteArray()), QByteArray("a<?"));
}

TEST(Koi8, AnEnvelopeDeclaredKoi8UReadsItsUkrainianLetters)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Entry list;
    list.fileName = "Ґудзь і Єва.txt";
    Outer outer;
    // The outer XML is declared koi8-u and the description "KOI8-U", so both the header's id and
    // the inner file name are written through the encoder and read back.
    outer.encoding = "koi8-u";
    outer.id = "Її ґанок ╬";
    WriteBytes(dir.filePath(QStringLiteral("env.xml")), Envelope(outer, Description({list}, "KOI8-U")));
    EnvelopeWorkspace workspace;
    EnvelopeHeader header;
    ASSERT_EQ(workspace.OpenEnvelope(dir.filePath(QStringLiteral("env.xml")), true, nullptr, header), QString());
    // The id contains a box-drawing character, which KOI8-U has at 0xBE according to the table
    // above.
    EXPECT_EQ(header.Value("id"), QStringLiteral("Її ґанок ╬"));
    RecordingTable table;
    ASSERT_EQ(workspace.LoadDescription(table), QString());
    // Row is 1-based, and the file name is the fifth cell of the row.
    EXPECT_EQ(table.Row(1).value(4), QStringLiteral("Ґудзь і Єва.txt"));
}

}  // namespace
}  // namespace varnok
