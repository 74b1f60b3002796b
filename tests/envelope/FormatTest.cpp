/*
 * Tests the envelope format helpers one piece at a time. They cover field lookup and text reading
 * over pugixml nodes, integer and base64 decoding, the canonical base64 layout check with in-place
 * decoding, gzip unpacking, and the date and hundredths formatting. Inputs are built directly,
 * mostly with the Deflate and Base64Lines fixtures, and results are compared with fixed
 * expectations or with an independent reference walk. The gzip tests send every member through
 * InflatedEveryWay, so the whole, watched and streamed paths must agree on outcome, error text and
 * bytes.
 */
#include "Base64Layout.h"
#include "Fixtures.h"
#include "GzipStream.h"

#include "varnok/EnvelopeFormat.h"
#include "varnok/EnvelopeSteps.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>

#include <random>

#include <zlib.h>

namespace varnok {
namespace {

using test::Base64Lines;
using test::Deflate;

// The returned node belongs to `doc`, so the caller's document must outlive it. A parse failure is
// recorded as a test failure, and the node is still returned.
pugi::xml_node Root(pugi::xml_document& doc, const char* xml)
{
    EXPECT_TRUE(doc.load_string(xml)) << xml;
    return doc.document_element();
}

// The root holds full_sum both as an attribute and as an element, and holds id twice in different
// case. Lookup must prefer the attribute and match names without regard to case. It must take the
// first matching child, skip grandchildren such as deep, and match whole names only, so i and idx
// find nothing.
TEST(FindField, AttributesWinCaseIsIgnoredAndOnlyDirectChildrenCount)
{
    pugi::xml_document doc;
    const pugi::xml_node root = Root(doc,
                                     "<r full_sum='attr'><ID>element id</ID><full_sum>element sum</full_sum>"
                                     "<inner><deep>x</deep></inner><id>second id</id></r>");
    struct Case {
        const char* name;
        const char* text;
    };
    // INNER is found even though its text is empty, because its only content is a child element.
    for (const Case& c : {Case{"id", "element id"}, Case{"Full_Sum", "attr"}, Case{"INNER", ""}}) {
        const Field field = FindField(root, c.name);
        ASSERT_TRUE(field) << c.name;
        EXPECT_EQ(FieldText(field), QString::fromUtf8(c.text)) << c.name;
    }
    EXPECT_TRUE(FindField(root, "full_sum").IsAttribute());
    EXPECT_FALSE(FindField(root, "deep"));
    EXPECT_FALSE(FindField(root, "i"));
    EXPECT_FALSE(FindField(root, "idx"));
}

TEST(FieldText, TrimsResolvesAndWritesLineBreaksAsCrLf)
{
    struct Case {
        const char* content;
        const char* text;
    };
    // Surrounding whitespace is trimmed and every inner LF or CR LF becomes CR LF. Entities and
    // CDATA are resolved. Only the text run before the first child element counts, so
    // 'first<child/>second' gives 'first'.
    const Case cases[] = {
        {"  abc \t", "abc"},
        {"\r\n line1\r\nline2\nline3 \r\n", "line1\r\nline2\r\nline3"},
        {"&lt;a&amp;b&gt; &#1071;", "<a&b> Я"},
        {"<![CDATA[ <raw> ]]>", "<raw>"},
        {"", ""},
        {"   \r\n\t ", ""},
        {"<child>inside</child>", ""},
        {"first<child/>second", "first"},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        const std::string xml = std::string("<r><f>") + c.content + "</f></r>";
        ASSERT_TRUE(doc.load_buffer(xml.data(), xml.size())) << xml;
        EXPECT_EQ(FieldText(FindField(doc.document_element(), "f")), QString::fromUtf8(c.text)) << c.content;
    }
    pugi::xml_document doc;
    // An attribute value keeps its spaces; only element text is trimmed here.
    EXPECT_EQ(FieldText(FindField(Root(doc, "<r f=' a &amp; b '/>"), "f")), QStringLiteral(" a & b "));
}

TEST(FieldInteger, ReadsSigned64BitDecimalsAndRejectsTheRest)
{
    struct Case {
        const char* text;
        qint64 value;
    };
    // A leading sign, leading zeros and surrounding spaces are accepted. Values just past the
    // 32-bit range, and both 64-bit extremes, must come back exactly.
    for (const Case& c : {Case{"0", 0}, Case{"+15", 15}, Case{"-5", -5}, Case{" 0042 ", 42},
                          Case{"2147483648", 2147483648LL}, Case{"-2147483649", -2147483649LL},
                          Case{"9223372036854775807", std::numeric_limits<qint64>::max()},
                          Case{"-9223372036854775808", std::numeric_limits<qint64>::min()}}) {
        pugi::xml_document doc;
        const std::string xml = std::string("<r><n>") + c.text + "</n></r>";
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        EXPECT_EQ(FieldInteger(FindField(doc.document_element(), "n")), c.value) << c.text;
    }
    // One past either 64-bit bound, empty text, a lone sign, inner junk or spaces, hex, fractions
    // and non-Latin digits all throw ConversionError rather than wrap or truncate.
    for (const char* text : {"9223372036854775808", "-9223372036854775809", "18446744073709551616",
                             "99999999999999999999", "", "+", "-", "12a", "1 2", "0x10", "1.5", "١٢"}) {
        pugi::xml_document doc;
        const std::string xml = std::string("<r><n>") + text + "</n></r>";
        ASSERT_TRUE(doc.load_string(xml.c_str()));
        EXPECT_THROW(FieldInteger(FindField(doc.document_element(), "n")), ConversionError) << text;
    }
}

TEST(ContainerEntries, OnlyChildElementsInDocumentOrder)
{
    pugi::xml_document doc;
    // Comments and processing instructions are parsed in, so the result shows they are skipped
    // along with text runs and the attribute; only the three child elements come back, in order.
    ASSERT_TRUE(doc.load_string("<r><c attr='1'>text<!--note--><b>1</b><?pi x?><x>2</x> more <b>3</b></c></r>",
                                pugi::parse_default | pugi::parse_comments | pugi::parse_pi));
    QStringList texts;
    for (pugi::xml_node entry : ContainerEntries(FindField(doc.document_element(), "c")))
        texts << FieldText(entry);
    EXPECT_EQ(texts, QStringList({"1", "2", "3"}));

    // A field found as an attribute, or an element with no children, yields no entries.
    EXPECT_TRUE(ContainerEntries(FindField(Root(doc, "<r c='x'/>"), "c")).empty());
    EXPECT_TRUE(ContainerEntries(FindField(Root(doc, "<r><c/></r>"), "c")).empty());
}

TEST(DecodeBase64Text, SkipsEveryCharacterOutsideTheAlphabet)
{
    struct Case {
        const char* text;
        QByteArray bytes;
    };
    // Any character outside the alphabet is skipped, including an '=' in mid-text. A trailing
    // group of two or three characters gives one or two bytes, while a lone fifth character gives
    // nothing, so 'TWFuT' decodes to 'Man'.
    const Case cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TW=Fu", "Man"},
        {"TWFuT", "Man"},
        {"TWFuTWE", "ManMa"},
        {"TW\r\nFu\nTW\rE", "ManMa"},
        {" T W F u ", "Man"},
        {"T\xD0\xAFWFu", "Man"},
        {"====", ""},
        {"", ""},
        {"!@#$%", ""},
        {"////", QByteArray("\xff\xff\xff", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeBase64Text(std::string_view(c.text)), c.bytes) << c.text;
}

TEST(DecodeBase64Text, LineBreaksOfAnyKindGiveTheSameBytes)
{
    // The fixed seed makes the same data on every run. Line lengths range from one line (0) down
    // to one character per line, and breaks include non-newline whitespace.
    std::mt19937 random(7);
    QByteArray data(10000 + 2, '\0');
    for (char& c : data)
        c = char(random());
    for (const QByteArray& lineBreak : {QByteArray("\r\n"), QByteArray("\n"), QByteArray(" \t")}) {
        for (int lineLength : {0, 76, 75, 1}) {
            const QByteArray text = Base64Lines(data, lineLength, lineBreak);
            EXPECT_EQ(DecodeBase64Text(std::string_view(text.constData(), size_t(text.size()))), data)
                << lineLength << " " << lineBreak.toStdString();
        }
    }
}

// Every byte value at every place within a group of four and a block of 16
// (the width the layout check takes at a time): the decoder skips it as the
// plain walk does, and the check refuses the text.
TEST(DecodeBase64Text, AnyCharacterAnywhereInALongTextIsSkippedAsInThePlainWalk)
{
    // The reference decoder looks up each character, skips any character not in the alphabet ('='
    // included) and emits three bytes for every four characters. A trailing group yields fewer
    // bytes, and a lone trailing character is dropped.
    const auto plainWalk = [](const QByteArray& text) {
        const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        QByteArray bytes;
        unsigned bits = 0;
        int pending = 0;
        for (char c : text) {
            const qsizetype value = alphabet.indexOf(c);
            if (value < 0)
                continue;
            bits = bits << 6 | unsigned(value);
            if (++pending == 4) {
                bytes += char(bits >> 16);
                bytes += char(bits >> 8);
                bytes += char(bits);
                bits = 0;
                pending = 0;
            }
        }
        // Two pending characters hold 12 bits, so shifting by 4 leaves the one byte. Three hold 18
        // bits, giving two bytes through shifts of 10 and 2.
        if (pending == 2)
            bytes += char(bits >> 4);
        if (pending == 3) {
            bytes += char(bits >> 10);
            bytes += char(bits >> 2);
        }
        return bytes;
    };
    std::mt19937 random(11);
    QByteArray data(3000, '\0');
    for (char& c : data)
        c = char(random());
    // Unbroken padded base64 of the 3000 bytes is 4000 characters; stray bytes are inserted into
    // it below.
    const QByteArray clean = data.toBase64();
    // Every byte value, each at every offset within a block of 16.
    for (int stray = 0; stray < 256; ++stray) {
        for (int offset = 0; offset < 17; ++offset) {
            QByteArray text = clean;
            // The first stray goes at `offset` and each later one 37 + offset characters further
            // on in the growing text, so strays fall at many positions within groups of four and
            // blocks of 16.
            for (qsizetype at = offset; at < text.size(); at += 37 + offset)
                text.insert(at, char(stray));
            const std::string_view view(text.constData(), size_t(text.size()));
            EXPECT_EQ(DecodeBase64Text(view), plainWalk(text)) << "byte " << stray << " offset " << offset;
            // Only a byte outside the alphabet guarantees a refusal; an inserted letter, digit,
            // '+' or '/' may still leave a well-formed text, so it is not checked.
            if (!std::isalnum(stray) && stray != '+' && stray != '/') {
                EXPECT_EQ(CanonicalBase64LineLength(view), -1) << "byte " << stray << " offset " << offset;
            }
        }
    }
    // Decoding over the text itself, as the description is.
    QByteArray text = Base64Lines(data, 76, "\n");
    // The line length -1 is the value the layout check gives for a text it refuses. The returned
    // size is how much of the buffer's start now holds the decoded bytes.
    const size_t size = DecodeCanonicalBase64InPlace(text.data(), size_t(text.size()), -1);
    EXPECT_EQ(QByteArray(text.constData(), qsizetype(size)), data);
}

TEST(Base64Layout, CanonicalTextsAreTheOnesEncodedBackExactly)
{
    struct Case {
        const char* text;
        int lineLength;
    };
    // Canonical means exactly what re-encoding the bytes would give: equal full lines, a last line
    // no longer than the others, and correct padding with zero unused bits. 'TWF=' and 'TR=='
    // leave bits set and so give -1. The result is the line length, 0 for a single line and -1
    // otherwise, including for empty text.
    const Case cases[] = {
        {"TWFu", 0},
        {"TWFu\nTWFu", 4},
        {"TWFu\nTQ==", 4},
        {"TWFuTWFu\nTWE=", 8},
        {"TWE=", 0},
        {"TQ==", 0},
        {"", -1},
        {"TWE", -1},
        {"TWF=", -1},
        {"TR==", -1},
        {"TW=u", -1},
        {"T===", -1},
        {"TWFu\nTWFuTQ==", -1},
        {"TWFu\r\nTWFu", -1},
        {"TWFu\n\nTWFu", -1},
        {"TWFu\n", -1},
        {"TWF\nuTW", -1},
        {"TW u", -1},
        {"TWFu\n==", -1},
        {"TWFu\nTW\nFu", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanonicalBase64LineLength(c.text), c.lineLength) << c.text;
    // Lines joined by CR LF, each read as LF.
    const Case crLfCases[] = {
        {"TWFu", 0},
        {"TWFu\r\nTWFu", 4},
        {"TWFuTWFu\r\nTWE=", 8},
        {"TWFu\nTWFu", -1},
        {"TWFu\r\nTWFu\nTWFu", -1},
        {"TWFu\r\r\nTWFu", -1},
        {"TWFu\r\n", -1},
        {"TWFu\r\nTWFuTQ==", -1},
    };
    // With CR LF as the break, a bare LF, a doubled CR or a trailing break all make the text
    // non-canonical.
    for (const Case& c : crLfCases)
        EXPECT_EQ(CanonicalBase64LineLength(c.text, "\r\n"), c.lineLength) << c.text;

    std::mt19937 random(3);
    // 57 bytes fill exactly one 76-character line, and 58 and 59 spill past it. EncodeBase64Lines
    // must match the fixture byte for byte.
    for (int size : {0, 1, 2, 3, 57, 58, 59, 600000}) {
        QByteArray data(size, '\0');
        for (char& c : data)
            c = char(random());
        for (int lineLength : {0, 4, 64, 76}) {
            QByteArray encoded;
            EncodeBase64Lines(std::string_view(data.constData(), size_t(data.size())), lineLength,
                              [&](const char* piece, size_t n) { encoded.append(piece, qsizetype(n)); return true; });
            EXPECT_EQ(encoded, Base64Lines(data, lineLength, "\n")) << size << " " << lineLength;
            // Empty data encodes to empty text, which the check refuses, so it is skipped. Output
            // that fits on one line reports 0 rather than the requested length.
            if (size > 0) {
                EXPECT_EQ(CanonicalBase64LineLength(std::string_view(encoded.constData(), size_t(encoded.size()))),
                          encoded.contains('\n') ? lineLength : 0)
                    << size << " " << lineLength;
            }
        }
    }
}

TEST(Base64Layout, LargeTextsAreCheckedAndDecodedOverThemselvesInHalves)
{
    std::mt19937 random(5);
    // 3 << 19 bytes (1572864) encode to 2097152 base64 characters.
    QByteArray data(3 << 19, '\0');
    for (char& c : data)
        c = char(random());
    for (const QByteArray& lineBreak : {QByteArray("\n"), QByteArray("\r\n")}) {
        const std::string_view breakView(lineBreak.constData(), size_t(lineBreak.size()));
        // A stride is one full line plus its break, so stride * k + 76 is where the break after
        // line k starts.
        const qsizetype stride = 76 + lineBreak.size();
        const QByteArray encoded = Base64Lines(data, 76, lineBreak);
        const auto layout = [&](const QByteArray& text) {
            return CanonicalBase64LineLength(std::string_view(text.constData(), size_t(text.size())), breakView);
        };
        ASSERT_EQ(layout(encoded), 76);

        for (int lineLength : {76, -1}) {
            QByteArray text = encoded;
            // The text is decoded over itself, once with the line length known (76) and once with
            // -1. The break's length is passed along with it.
            const size_t size = DecodeCanonicalBase64InPlace(text.data(), size_t(text.size()), lineLength, breakView.size());
            EXPECT_EQ(QByteArray(text.constData(), qsizetype(size)), data) << lineBreak.size() << " " << lineLength;
        }

        // Faults near the start and near the end: each half is checked.
        const qsizetype lineBreakNearStart = stride * 100 + 76;
        // lastIndexOf finds the break before the final line, and 100 strides back lands on an
        // earlier break; the ASSERTs below confirm both positions.
        const qsizetype lineBreakNearEnd = encoded.lastIndexOf(lineBreak) - stride * 100;
        ASSERT_EQ(encoded.mid(lineBreakNearStart, lineBreak.size()), lineBreak);
        ASSERT_EQ(encoded.mid(lineBreakNearEnd, lineBreak.size()), lineBreak);
        struct Fault {
            qsizetype at;
            char replacement;
        };
        // Each fault breaks the layout in one way. A '*' or an extra LF lands inside a line, a
        // break is replaced by a letter or by '*', or a change is made ten characters from the
        // end.
        const Fault faults[] = {
            {stride * 50 + 10, '*'},
            {stride * 50 + 10, '\n'},
            {lineBreakNearStart, 'A'},
            {lineBreakNearStart, '*'},
            {lineBreakNearEnd, 'A'},
            {lineBreakNearEnd, '*'},
            {encoded.size() - 10, '*'},
            {encoded.size() - 10, '\n'},
        };
        for (const Fault& fault : faults) {
            QByteArray text = encoded;
            text[fault.at] = fault.replacement;
            EXPECT_EQ(layout(text), -1) << lineBreak.size() << " " << fault.at << " " << fault.replacement;
        }
    }
}

UnpackResult Unpack(const QByteArray& packed, qint64 limit = kUnpackLimit)
{
    // Wraps UnpackGzip for QByteArray input, with kUnpackLimit as the default limit.
    return UnpackGzip(std::string_view(packed.constData(), size_t(packed.size())), limit);
}

// The member inflated by each way there is: whole, watched piece by piece
// (as the description is while lists are unpacked ahead) and streamed to a
// writer (as a large list is).
std::vector<std::pair<const char*, UnpackResult>> InflatedEveryWay(const QByteArray& packed, qint64 limit = kUnpackLimit)
{
    // The watch's callbacks ignore arrivals and run each step at once, so the watched path
    // inflates in 4096-byte pieces with nothing in between.
    const std::string_view view(packed.constData(), size_t(packed.size()));
    InflateWatch watch;
    watch.piece = 4096;
    watch.arrived = [](const char*, qint64) {};
    watch.move = [](const std::function<const char*()>& step) { step(); };
    UnpackResult streamed;
    const StreamResult stream = StreamGzip(view, limit, [&](const char* data, size_t size) {
        streamed.bytes.append(data, qsizetype(size));
        return true;
    });
    streamed.outcome = stream.outcome;
    streamed.errorText = stream.errorText;
    // Drops whatever a failed stream wrote before stopping, so all three results are compared the
    // same way.
    if (stream.outcome != UnpackOutcome::Unpacked)
        streamed.bytes.clear();
    return {{"whole", UnpackGzip(view, limit)}, {"watched", UnpackGzipWatched(view, limit, watch)}, {"streamed", streamed}};
}

QByteArray SampleText(int size)
{
    QByteArray text;
    // Appends semicolon-separated CR LF lines with varying numbers and Cyrillic text until there
    // are at least `size` bytes, then cuts to exactly `size`. The cut may end mid-line or
    // mid-character.
    for (int i = 0; text.size() < size; ++i)
        text += "26000" + QByteArray::number(i * 7919 % 100000) + ";Шевченко Тарас Григорович;" + QByteArray::number(i * 31 % 9999) + ".00;\r\n";
    return text.left(size);
}

TEST(UnpackGzip, KeepsItsFourFailuresApart)
{
    const QByteArray text = SampleText(200000);
    const QByteArray member = Deflate(text);
    // The gzip trailer keeps the CRC-32 in bytes 8 to 5 from the end and the size in the last 4,
    // so flipping a bit at size-6 hits the CRC and at size-3 hits the length.
    QByteArray badCrc = member;
    badCrc[badCrc.size() - 6] = char(badCrc[badCrc.size() - 6] ^ 1);
    QByteArray badLength = member;
    badLength[badLength.size() - 3] = char(badLength[badLength.size() - 3] ^ 1);
    QByteArray badData = member;
    // Bytes 12 and 13 lie past the 10-byte header inside the deflate data; only an InflaterError
    // with some text is required there.
    badData[12] = char(0xff);
    badData[13] = char(0xff);

    struct Case {
        const char* name;
        QByteArray packed;
        UnpackOutcome outcome;
        QString errorText;
    };
    // Malformed or cut-short input gives InflaterError with zlib's own message, and a valid member
    // holding nothing gives Empty. No failure returns bytes.
    const Case cases[] = {
        {"zlib stream", Deflate(text, 15), UnpackOutcome::InflaterError, "incorrect header check"},
        {"raw deflate", Deflate(text, -15), UnpackOutcome::InflaterError, "incorrect header check"},
        {"wrong CRC", badCrc, UnpackOutcome::InflaterError, "incorrect data check"},
        {"wrong length", badLength, UnpackOutcome::InflaterError, "incorrect length check"},
        {"empty member", Deflate(""), UnpackOutcome::Empty, ""},
        {"header only", member.left(10), UnpackOutcome::InflaterError, "unexpected end of file"},
        {"text", QByteArray("not gzip at all, just text"), UnpackOutcome::InflaterError, "incorrect header check"},
    };
    for (const Case& c : cases) {
        for (const auto& [way, result] : InflatedEveryWay(c.packed)) {
            EXPECT_EQ(result.outcome, c.outcome) << c.name << ", " << way;
            EXPECT_EQ(result.errorText, c.errorText) << c.name << ", " << way;
            EXPECT_TRUE(result.bytes.isEmpty()) << c.name << ", " << way;
        }
    }
    const UnpackResult damaged = Unpack(badData);
    EXPECT_EQ(damaged.outcome, UnpackOutcome::InflaterError);
    EXPECT_FALSE(damaged.errorText.isEmpty());
}

TEST(UnpackGzip, FirstMemberOnlyAndAMemberCutShortIsAnInflaterError)
{
    const QByteArray text = SampleText(300000);
    const QByteArray member = Deflate(text);

    // Whatever follows the first member, whether a second member or filler bytes, is ignored by
    // every path.
    for (const QByteArray& packed : {member, member + Deflate("second member"), member + QByteArray(100, '\x7f')}) {
        for (const auto& [way, result] : InflatedEveryWay(packed))
            EXPECT_EQ(result.bytes, text) << way;
    }

    // Mid-stream, without the size, without the whole trailer, one byte short.
    for (qsizetype cut : {member.size() / 2, member.size() - 4, member.size() - 8, member.size() - 1}) {
        // Every cut, even one byte short, gives the same end-of-file error and no bytes.
        for (const auto& [way, result] : InflatedEveryWay(member.left(cut))) {
            EXPECT_EQ(result.outcome, UnpackOutcome::InflaterError) << cut << ", " << way;
            EXPECT_EQ(result.errorText, QStringLiteral("unexpected end of file")) << cut << ", " << way;
            EXPECT_TRUE(result.bytes.isEmpty()) << cut << ", " << way;
        }
    }
}

// A member whose literal/length code is incomplete: zlib refuses it, while
// libdeflate, which unpacks members whole, takes it; the CRC-32 and the size
// of the trailer prove the bytes it gives.
TEST(UnpackGzip, AMemberZlibCallsInvalidIsTakenWholeWhenItsTrailerHolds)
{
    const QByteArray member = QByteArray::fromBase64("H4sIAAAAAAAC/zMyMzAwsA7OSC1LzkjNy863NjQw0AOK8HIZjcuMIBkAStfDAggCAAA=");
    z_stream stream{};
    // Plain zlib inflate, with room for all of the output, shows that zlib itself refuses this
    // member with Z_DATA_ERROR.
    ASSERT_EQ(inflateInit2(&stream, 31), Z_OK);
    QByteArray room(4096, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.constData()));
    stream.avail_in = uInt(member.size());
    stream.next_out = reinterpret_cast<Bytef*>(room.data());
    stream.avail_out = uInt(room.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_DATA_ERROR);
    inflateEnd(&stream);

    // The project's unpacker accepts it; the expected size and CRC-32 are fixed values that pin
    // down the output.
    const UnpackResult result = Unpack(member);
    ASSERT_EQ(result.outcome, UnpackOutcome::Unpacked);
    EXPECT_EQ(result.bytes.size(), 520);
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(result.bytes.constData()), uInt(result.bytes.size())), 0x02C3D74Au);
}

TEST(UnpackGzip, HeaderCrcIsCheckedAndExtraFieldsAreRead)
{
    const QByteArray text = SampleText(5000);
    const QByteArray plain = Deflate(text);
    // FLG: header CRC, extra field and a name; the CRC-16 is the low half of
    // the CRC-32 of the header before it.
    QByteArray header = plain.left(10);
    // Sets FHCRC, FEXTRA and FNAME in the flag byte at offset 3. The fields must follow in the
    // order extra, name, header CRC.
    header[3] = char(0x02 | 0x04 | 0x08);
    // The extra field is a 2-byte little-endian length (3) followed by its 3 bytes; the name is 9
    // bytes so that it carries its terminating zero.
    header += QByteArray("\x03\x00"
                         "abc",
                         5) +
              QByteArray("name.txt", 9);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(header.constData()), uInt(header.size()));
    // The CRC-16 is written low byte first. `bad` differs only in that low byte, so only the
    // header check can fail.
    const QByteArray good = header + char(crc & 0xff) + char((crc >> 8) & 0xff) + plain.mid(10);
    const QByteArray bad = header + char(~crc & 0xff) + char((crc >> 8) & 0xff) + plain.mid(10);

    for (const auto& [way, result] : InflatedEveryWay(good))
        EXPECT_EQ(result.bytes, text) << way;
    for (const auto& [way, result] : InflatedEveryWay(bad)) {
        EXPECT_EQ(result.outcome, UnpackOutcome::InflaterError) << way;
        EXPECT_EQ(result.errorText, QStringLiteral("header crc mismatch")) << way;
    }
}

TEST(UnpackGzip, AnItemBeyondTheLimitIsAStorageFailure)
{
    // A megabyte of zeros packs into a tiny member, so only the output limit decides. Exactly the
    // unpacked size is allowed, and one byte less is refused.
    const QByteArray zeros(1 << 20, '\0');
    const QByteArray member = Deflate(zeros);
    EXPECT_EQ(Unpack(member, zeros.size()).bytes, zeros);
    // With bytes trailing the member, the size cannot be read from the input's last four bytes, so
    // the refusal must come from counting the output.
    for (const QByteArray& packed : {member, member + "trailing bytes hide the size"}) {
        const UnpackResult result = Unpack(packed, zeros.size() - 1);
        EXPECT_EQ(result.outcome, UnpackOutcome::StorageFailure);
        EXPECT_EQ(result.errorText, QStringLiteral("розпаковані дані перевищують допустимий розмір"));
        EXPECT_TRUE(result.bytes.isEmpty());
    }
}

TEST(FormatEnvelopeDate, DotsAfterTheSecondAndFourthCharacter)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    // Dots are inserted after characters 2 and 4 whatever the text holds. Anything past 8
    // characters is dropped, so '3112202399' gives '31.12.2023'. Short text still gets both dots,
    // so '1' gives '1..', and spaces count as characters.
    for (const Case& c : {Case{"31122023", "31.12.2023"}, Case{"0102", "01.02."}, Case{"1", "1.."},
                          Case{"", ".."}, Case{"3112202399", "31.12.2023"}, Case{"ab cd ef", "ab. c.d ef"}})
        EXPECT_EQ(FormatEnvelopeDate(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

TEST(FormatHundredths, ShortestFormWithTheLocaleDecimalSeparator)
{
    struct Case {
        qint64 value;
        const char* comma;
        const char* point;
    };
    // Values are in hundredths, so 123456 is 1234.56. Trailing fraction zeros are dropped (150
    // gives 1,5 and 100 gives 1), and no group separators appear.
    const Case cases[] = {
        {123456, "1234,56", "1234.56"},
        {150, "1,5", "1.5"},
        {100, "1", "1"},
        {-5, "-0,05", "-0.05"},
        {-150, "-1,5", "-1.5"},
        {0, "0", "0"},
        {1, "0,01", "0.01"},
        {100000000, "1000000", "1000000"},
        {2147483647, "21474836,47", "21474836.47"},
        {-2147483647 - 1, "-21474836,48", "-21474836.48"},
        // Beyond 32 bits, and beyond what a double holds exactly.
        {2147483648LL, "21474836,48", "21474836.48"},
        {1000000000000000001LL, "10000000000000000,01", "10000000000000000.01"},
        {std::numeric_limits<qint64>::max(), "92233720368547758,07", "92233720368547758.07"},
        {std::numeric_limits<qint64>::min(), "-92233720368547758,08", "-92233720368547758.08"},
    };
    // The comma comes from the Ukrainian and German locales and the point from US English. The
    // qint64 minimum has no positive counterpart, yet it must still format exactly.
    const QLocale ukrainian(QLocale::Ukrainian, QLocale::Ukraine);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const Case& c : cases) {
        EXPECT_EQ(FormatHundredths(c.value, ukrainian), QString::fromUtf8(c.comma)) << c.value;
        EXPECT_EQ(FormatHundredths(c.value, german), QString::fromUtf8(c.comma)) << c.value;
        EXPECT_EQ(FormatHundredths(c.value, english), QString::fromUtf8(c.point)) << c.value;
    }
}

}  // namespace
}  // namespace varnok
