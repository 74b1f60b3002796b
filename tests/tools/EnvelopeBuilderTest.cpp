// The builder's envelopes, read back with plain zlib, base64 and an XML reader
// of their own, so that a fault in the builder cannot hide behind the same
// fault in the envelope core.

#include <varnok/EnvelopeBuilder.h>
#include <varnok/NamedEncoding.h>

#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <zlib.h>

#include <limits>

namespace varnok {
namespace {

// windowBits 31 accepts the gzip wrapper only; 15 the zlib wrapper only.
bool Inflate(const QByteArray& packed, int windowBits, QByteArray& out)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    char buffer[16384];
    int result = Z_OK;
    out.clear();
    // Each pass drains up to 16384 bytes of output; the loop stops on Z_STREAM_END, an error, or
    // Z_BUF_ERROR when input runs out first.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    // Only a complete stream counts: truncated or wrongly wrapped input returns false, with out
    // holding whatever was inflated before the stop.
    return result == Z_STREAM_END;
}

QByteArray Unbase64(const QString& text)
{
    // Strict decoding treats characters outside the alphabet, line breaks included, as errors, so
    // callers strip whitespace first.
    return QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
}

QByteArray Gunzip(const QString& base64)
{
    QByteArray out;
    // Whitespace goes because the builder breaks its base64 into lines; a failed inflate fails the
    // calling test but still returns the partial bytes.
    EXPECT_TRUE(Inflate(Unbase64(QString(base64).remove(QRegularExpression("\\s"))), 31, out));
    return out;
}

// A document read into its root's name, the texts of the root's child
// elements, and the texts of the grandchildren (one map per child of a
// container, in document order).
struct ReadDocument {
    // Empty when the document could not be decoded or holds no element.
    QString root;
    // Text of each root child; branches and ecp_list get an empty string so their presence shows.
    QMap<QString, QString> fields;
    // For each container, one map per entry from child element names to their texts.
    QMap<QString, QList<QMap<QString, QString>>> entries;
    // For each container, each entry's character data outside its children, which is where
    // ecp_list keeps a signature.
    QMap<QString, QList<QString>> entryTexts;
    QString error;
};

// The document as text, decoded by the encoding its declaration names (the
// Windows build's Qt reads only Unicode documents itself).
QString DocumentText(const QByteArray& bytes)
{
    // Only the declaration's encoding attribute is looked at; with none, UTF-8, the XML default,
    // is assumed.
    static const QRegularExpression declared(QStringLiteral(R"re(^<\?xml[^>]*encoding="([^"]+)")re"));
    const QRegularExpressionMatch match = declared.match(QString::fromLatin1(bytes.left(100)));
    const QByteArray name = match.hasMatch() ? match.captured(1).toLatin1() : QByteArray("UTF-8");
    // An encoding DecodeNamed cannot handle gives an empty text, so Read returns an empty root.
    return DecodeNamed(name, bytes).value_or(QString());
}

ReadDocument Read(const QByteArray& bytes)
{
    ReadDocument doc;
    QXmlStreamReader xml(DocumentText(bytes));
    if (!xml.readNextStartElement())
        return doc;
    doc.root = xml.name().toString();
    while (xml.readNextStartElement()) {
        const QString field = xml.name().toString();
        if (field == u"branches" || field == u"ecp_list") {
            // Inserted first so fields.contains tells a present but empty container from an
            // omitted one.
            doc.fields.insert(field, QString());
            while (xml.readNextStartElement()) {
                QMap<QString, QString> entry;
                QString text;
                // Reads one entry to its own end tag: texts between children are gathered, and
                // readElementText consumes each child through its end tag, so the EndElement seen
                // here is the entry's.
                while (xml.readNext() != QXmlStreamReader::EndElement && !xml.hasError()) {
                    if (xml.isCharacters())
                        text += xml.text();
                    else if (xml.isStartElement())
                        entry.insert(xml.name().toString(), xml.readElementText());
                }
                doc.entries[field].append(entry);
                doc.entryTexts[field].append(text);
            }
        } else {
            doc.fields.insert(field, xml.readElementText());
        }
    }
    doc.error = xml.errorString();
    return doc;
}

EnvelopeModel TwoListModel()
{
    EnvelopeModel model;
    model.id = QStringLiteral("KVYA-7");
    model.okvy_code = QStringLiteral("26512");
    // Markup characters and Cyrillic text test escaping and the declared encoding together.
    model.okvy_name = QStringLiteral("Управління КВЯ «Північ» & <партнери>");
    model.date_cr = QStringLiteral("05122026");
    model.MFO_filia = QStringLiteral("322313");
    model.filia_num = QStringLiteral("10026");
    model.filia_name = QStringLiteral("Філія № 3 — Житомир");
    // The first list is CRLF text; the second is 5000 x bytes then a NUL and 0xff, so binary
    // content must survive packing.
    model.lists = {
        {QStringLiteral("0012"), QStringLiteral("123456"), QStringLiteral("2"), QStringLiteral("08122026"), QStringLiteral("0012_08122026.txt"), QByteArray("1;ШЕВЧЕНКО ОЛЕНА;1234.56\r\n2;БОЙКО ІВАН;0.00\r\n"), std::nullopt, {}},
        {QStringLiteral("0015"), QStringLiteral("-5"), QStringLiteral("1"), QStringLiteral("10122026"), QStringLiteral("список 15.txt"), QByteArray(5000, 'x') + QByteArray("\0\xff", 2), std::nullopt, {}},
    };
    model.full_sum = TotalSumText(model.lists);
    model.full_lines = TotalLinesText(model.lists);
    // The explicit size of 10 keeps the bytes after the embedded zero; the empty second signature
    // must still produce an ecp_list entry.
    model.signatures = {QByteArray("\x30\x82\x01\x00 first", 10), QByteArray()};
    return model;
}

class EnvelopeRoundTrip : public ::testing::TestWithParam<QByteArray> {};

TEST_P(EnvelopeRoundTrip, EveryFieldListAndSignatureReadsBack)
{
    EnvelopeModel model = TwoListModel();
    model.encoding = GetParam();
    const QByteArray envelope = BuildEnvelope(model);

    const ReadDocument outer = Read(envelope);
    ASSERT_EQ(outer.root, "paymentlists") << outer.error.toStdString();
    EXPECT_TRUE(outer.error.isEmpty()) << outer.error.toStdString();
    // Totals are written out rather than taken from the model, so a wrong TotalSumText would show
    // here.
    const QMap<QString, QString> header{
        {"id", model.id}, {"okvy_code", model.okvy_code}, {"okvy_name", model.okvy_name}, {"date_cr", model.date_cr}, {"MFO_filia", model.MFO_filia}, {"filia_num", model.filia_num}, {"filia_name", model.filia_name}, {"full_sum", "1234.51"}, {"full_lines", "3"}};
    for (auto it = header.begin(); it != header.end(); ++it)
        EXPECT_EQ(outer.fields.value(it.key()), it.value()) << it.key().toStdString();

    ASSERT_EQ(outer.entryTexts["ecp_list"].size(), 2);
    // A signature is its entry's text, so only surrounding whitespace is trimmed before strict
    // decoding.
    EXPECT_EQ(Unbase64(outer.entryTexts["ecp_list"][0].trimmed()), model.signatures[0]);
    EXPECT_EQ(Unbase64(outer.entryTexts["ecp_list"][1].trimmed()), QByteArray());

    // The description travels gzip-packed and base64-encoded in files_data; Gunzip undoes both.
    const ReadDocument inner = Read(Gunzip(outer.fields.value("files_data")));
    ASSERT_EQ(inner.root, "description_files") << inner.error.toStdString();
    EXPECT_FALSE(inner.fields.contains("id"));
    for (auto it = header.begin(); it != header.end(); ++it) {
        if (it.key() != u"id") {
            EXPECT_EQ(inner.fields.value(it.key()), it.value()) << it.key().toStdString();
        }
    }

    const QList<QMap<QString, QString>>& branches = inner.entries["branches"];
    ASSERT_EQ(branches.size(), model.lists.size());
    for (int i = 0; i < branches.size(); ++i) {
        const ListFileModel& list = model.lists[i];
        EXPECT_EQ(branches[i].value("branch_num"), list.branch_num);
        EXPECT_EQ(branches[i].value("branch_sum"), list.branch_sum);
        EXPECT_EQ(branches[i].value("branch_lines"), list.branch_lines);
        EXPECT_EQ(branches[i].value("date_pay"), list.date_pay);
        EXPECT_EQ(branches[i].value("file_name"), list.file_name);
        // Each file_data must gunzip back to the exact list bytes, the NUL and 0xff included.
        EXPECT_EQ(Gunzip(branches[i].value("file_data")), list.content);
    }
}

TEST_P(EnvelopeRoundTrip, BytesAreInTheDeclaredEncoding)
{
    EnvelopeModel model = TwoListModel();
    model.encoding = GetParam();
    const QByteArray envelope = BuildEnvelope(model);
    EXPECT_TRUE(envelope.startsWith("<?xml version=\"1.0\" encoding=\"" + GetParam() + "\"?>"));
    const QString text = DecodeNamed(GetParam(), envelope).value_or(QString());
    // No replacement character means every byte decoded under the named encoding.
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    // filia_name holds no markup, so its Cyrillic must appear literally, not as character
    // references.
    EXPECT_TRUE(text.contains(QStringLiteral("<filia_name>Філія № 3 — Житомир</filia_name>")));
}

// gtest parameter names allow only letters, digits and underscores, hence the mapping away from
// the hyphenated encoding names.
INSTANTIATE_TEST_SUITE_P(Encodings, EnvelopeRoundTrip, ::testing::Values("UTF-8", "windows-1251"),
                         [](const auto& encoding) { return encoding.param == "UTF-8" ? "Utf8" : "Windows1251"; });

TEST(EnvelopeBuilder, EscapesMarkupAndControlCharactersInTexts)
{
    EnvelopeModel model = TwoListModel();
    model.lists[0].file_name = QStringLiteral("a\x01<b>&c");
    const QByteArray description = BuildDescription(model);
    // The control character becomes a numeric character reference and the markup characters their
    // entities.
    EXPECT_TRUE(description.contains("<file_name>a&#1;&lt;b&gt;&amp;c</file_name>")) << description.constData();
}

TEST(EnvelopeBuilder, OmittedFieldsAndPackedOverridesShapeTheDocuments)
{
    EnvelopeModel model = TwoListModel();
    model.omitOuterFields = {QStringLiteral("ecp_list"), QStringLiteral("id")};
    model.omitInnerFields = {QStringLiteral("branches")};
    // packedDescription stands in place of the description's gzip, so files_data decodes to these
    // bytes verbatim.
    model.packedDescription = QByteArray("not gzip");
    const ReadDocument outer = Read(BuildEnvelope(model));
    EXPECT_FALSE(outer.fields.contains("ecp_list"));
    EXPECT_FALSE(outer.fields.contains("id"));
    EXPECT_TRUE(outer.fields.contains("full_lines"));
    EXPECT_EQ(Unbase64(outer.fields.value("files_data").remove(QRegularExpression("\\s"))), "not gzip");
    const ReadDocument withoutBranches = Read(BuildDescription(model));
    EXPECT_FALSE(withoutBranches.fields.contains("branches"));
    EXPECT_TRUE(withoutBranches.fields.contains("full_lines"));

    EnvelopeModel lists = TwoListModel();
    lists.lists[1].omitFields = {QStringLiteral("file_name")};
    // A list's packed bytes stand in place of its gzip member, and its omitFields drop elements
    // from its own entry only.
    lists.lists[0].packed = QByteArray("raw");
    const ReadDocument inner = Read(BuildDescription(lists));
    ASSERT_EQ(inner.entries["branches"].size(), 2);
    EXPECT_EQ(Unbase64(inner.entries["branches"][0].value("file_data")), "raw");
    EXPECT_FALSE(inner.entries["branches"][1].contains("file_name"));
    EXPECT_TRUE(inner.entries["branches"][1].contains("file_data"));
}

TEST(EnvelopeBuilder, GzipMemberIsGzipOnly)
{
    const QByteArray data = QByteArray("Перелік одержувачів\r\n").repeated(100);
    const QByteArray packed = GzipMember(data);
    // 18 bytes is the smallest gzip member: a 10-byte header and an 8-byte trailer.
    ASSERT_GE(packed.size(), 18);
    EXPECT_EQ(quint8(packed[0]), 0x1f);
    EXPECT_EQ(quint8(packed[1]), 0x8b);
    QByteArray out;
    EXPECT_TRUE(Inflate(packed, 31, out));
    EXPECT_EQ(out, data);
    // windowBits 15 expects a zlib wrapper, so a gzip member must fail there.
    EXPECT_FALSE(Inflate(packed, 15, out));
    EXPECT_TRUE(Inflate(GzipMember({}), 31, out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(EnvelopeBuilder, Base64LinesBreakAtTheGivenLength)
{
    struct Case {
        int dataBytes;
        int lineLength;
        QByteArray lineBreak;
    };
    // 57 bytes make exactly 76 base64 characters, one full line; 58 make 80, starting a second
    // line of 4; a line length of 0 means no breaks.
    for (const Case& c : {Case{0, 76, "\r\n"}, Case{57, 76, "\r\n"}, Case{58, 76, "\r\n"}, Case{1000, 76, "\n"},
                          Case{1000, 64, "\r\n"}, Case{1000, 0, "\r\n"}}) {
        QByteArray data;
        for (int i = 0; i < c.dataBytes; ++i)
            data += char(i * 7);
        const QByteArray text = Base64Lines(data, c.lineLength, c.lineBreak);
        // Splitting on the break's last byte leaves the rest of the break, here \r, at each line's
        // end.
        const QList<QByteArray> lines = text.split(c.lineBreak.back());
        SCOPED_TRACE(testing::Message() << c.dataBytes << " bytes, lines of " << c.lineLength);
        // With CRLF each line but the last must be exactly lineLength characters then \r: a
        // 76-character L gives L.left(76) + \r == L\r; with LF alone it must be no longer.
        for (int i = 0; i + 1 < lines.size(); ++i)
            EXPECT_EQ(lines[i], lines[i].left(c.lineLength) + c.lineBreak.chopped(1));
        if (c.lineLength > 0)
            EXPECT_LE(lines.back().size(), c.lineLength);
        else
            EXPECT_EQ(lines.size(), 1);
        EXPECT_EQ(QByteArray(text).replace(c.lineBreak, ""), data.toBase64());
    }
}

TEST(GeneratedLists, ReadLikeBranchListsAndPackFourToFiveTimes)
{
    int lines = 0;
    qint64 sum = 0;
    const QByteArray text = GenerateListText(300000, 42, QStringLiteral("10122026"), lines, sum);
    EXPECT_GE(text.size(), 300000);
    EXPECT_LT(text.size(), 300200);
    // At least one row holds three space-separated runs of Ukrainian capitals, of at least 4, 3
    // and 6 letters.
    EXPECT_TRUE(QString::fromUtf8(text).contains(QRegularExpression("[А-ЯІЇЄ]{4,} [А-ЯІЇЄ]{3,} [А-ЯІЇЄ]{6,}")));

    const QList<QByteArray> rows = text.split('\n');
    qint64 amounts = 0;
    int dataRows = 0;
    // Row 0 is skipped as a header, and empty rows, such as after the final newline, are passed
    // over.
    for (int i = 1; i < rows.size(); ++i) {
        if (rows[i].isEmpty())
            continue;
        const QList<QByteArray> cells = rows[i].trimmed().split(';');
        ASSERT_EQ(cells.size(), 6) << rows[i].constData();
        EXPECT_EQ(cells[5], "10122026");
        // Amounts are compared in hundredths: a cell of 1234.56 gives 123456, rounded to undo
        // floating-point error.
        amounts += qRound64(cells[4].toDouble() * 100);
        ++dataRows;
    }
    EXPECT_EQ(dataRows, lines);
    EXPECT_EQ(amounts, sum);

    // A 300000-byte text must pack into roughly 60000 to 75000 bytes.
    const double ratio = double(text.size()) / double(GzipMember(text).size());
    EXPECT_GE(ratio, 4.0);
    EXPECT_LE(ratio, 5.0);

    int otherLines = 0;
    qint64 otherSum = 0;
    // The same arguments give the same text; changing only 42 to 43 must change it.
    EXPECT_EQ(GenerateListText(300000, 42, QStringLiteral("10122026"), otherLines, otherSum), text);
    EXPECT_NE(GenerateListText(300000, 43, QStringLiteral("10122026"), otherLines, otherSum), text);
}

TEST(GeneratedLists, EnvelopeTotalsMatchItsLists)
{
    const EnvelopeModel model = GeneratedEnvelope(3, 400000, 9);
    ASSERT_EQ(model.lists.size(), 3);
    qint64 sum = 0;
    qint64 lines = 0;
    for (const ListFileModel& list : model.lists) {
        bool ok = false;
        const qint64 branchSum = list.branch_sum.toLongLong(&ok);
        ASSERT_TRUE(ok);
        EXPECT_LE(branchSum, std::numeric_limits<qint32>::max()) << "a list sum must fit a 32-bit whole number";
        sum += branchSum;
        lines += list.branch_lines.toLongLong();
    }
    // full_sum is the total in hundredths with two-digit cents: a total of 123405 must read
    // 1234.05.
    EXPECT_EQ(model.full_sum, QStringLiteral("%1.%2").arg(sum / 100).arg(sum % 100, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(model.full_lines, QString::number(lines));
    EXPECT_EQ(model.signatures.size(), 2);
    EXPECT_EQ(model.lists[1].file_name, QStringLiteral("0002_10122026.txt"));
}

}  // namespace
}  // namespace varnok
