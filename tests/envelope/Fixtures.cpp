/*
 * Builds test envelopes: Description assembles the inner XML list of branches, and Envelope
 * deflates and Base64-wraps it into the outer XML unless files_data is given. Both convert the
 * text into the encoding they declare. Entry and Outer fields set the content, and omit names one
 * element to leave out so tests can build incomplete input. It also holds file helpers and two
 * test doubles: RecordingTable keeps each entry and its formatted row, and FakeDecryptor returns a
 * preset result while recording its input.
 */
#include "Fixtures.h"

#include <QFile>
#include <QStringDecoder>
#include <varnok/NamedEncoding.h>

#include <gtest/gtest.h>
#include <zlib.h>

namespace varnok::test {

QByteArray Deflate(const QByteArray& data, int windowBits)
{
    z_stream stream{};
    // Level 6 and memory level 8; windowBits picks the stream form as zlib defines it, e.g. 15 for
    // a zlib header or a negative value for raw deflate.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is the largest output for this input and these settings, so the single Z_FINISH
    // call below has room to end the stream; 32 bytes are added as spare.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Trims the buffer to the bytes actually produced.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray Base64Lines(const QByteArray& data, int lineLength, const QByteArray& lineBreak)
{
    const QByteArray plain = data.toBase64();
    // A length of zero or less gives one unbroken line.
    if (lineLength <= 0)
        return plain;
    QByteArray text;
    // Breaks go only between chunks, never after the last: 10 characters at length 4 give "abcd",
    // break, "efgh", break, "ij".
    for (qsizetype i = 0; i < plain.size(); i += lineLength) {
        if (i > 0)
            text += lineBreak;
        text += plain.mid(i, lineLength);
    }
    return text;
}

namespace {

QByteArray Field(const QByteArray& name, const QByteArray& value, const QByteArray& omit)
{
    // Naming an element in omit drops its tags and value; every kept element ends with CRLF.
    return name == omit ? QByteArray() : "<" + name + ">" + value + "</" + name + ">\r\n";
}

QByteArray Encoded(const QByteArray& utf8, const QByteArray& encoding)
{
    // UTF-8 text is returned as given; for other names an encoding EncodeNamed cannot produce
    // fails the test and gives an empty array.
    if (encoding == "UTF-8")
        return utf8;
    const std::optional<QByteArray> encoded = EncodeNamed(encoding, QString::fromUtf8(utf8));
    EXPECT_TRUE(encoded.has_value()) << encoding.toStdString();
    return encoded.value_or(QByteArray());
}

}  // namespace

QByteArray Description(const QList<Entry>& entries, const QByteArray& encoding)
{
    QByteArray branches;
    for (const Entry& e : entries) {
        // When fileData is set it is used verbatim instead of the deflated, Base64-wrapped
        // content, so tests can place bad data there.
        const QByteArray data = e.fileData ? *e.fileData : Base64Lines(Deflate(e.content));
        branches += "<branch>" + Field("branch_num", e.num, e.omit) + Field("branch_sum", e.sum, e.omit) + Field("branch_lines", e.lines, e.omit) + Field("date_pay", e.datePay, e.omit) + Field("file_name", e.fileName, e.omit) + Field("file_data", data, e.omit) + "</branch>\r\n";
    }
    // The XML declaration names the same encoding the bytes are converted to.
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\r\n<description_files>\r\n" + "<okvy_code>2601</okvy_code><okvy_name>Управління</okvy_name><date_cr>31122023</date_cr>" + "<MFO_filia>300001</MFO_filia><filia_num>12</filia_num><filia_name>Філія</filia_name>" + "<full_sum>1.00</full_sum><full_lines>3</full_lines>\r\n<branches>\r\n" + branches + "</branches>\r\n</description_files>\r\n";
    return Encoded(text, encoding);
}

QByteArray Envelope(Outer o, const QByteArray& description)
{
    // Only a null filesData is filled in; an empty but non-null array is kept as given.
    if (o.filesData.isNull())
        o.filesData = Base64Lines(Deflate(description));
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"" + o.encoding + "\"?>\r\n<" + o.rootName + o.rootAttributes + ">\r\n" + Field("id", o.id, o.omit) + Field("okvy_code", "2601", o.omit) + Field("okvy_name", "Головне управління ПФУ", o.omit) + Field("date_cr", o.dateCr, o.omit) + Field("MFO_filia", "300001", o.omit) + Field("filia_num", "12", o.omit) + Field("filia_name", "Філія №12", o.omit) + Field("full_sum", o.fullSum, o.omit) + Field("full_lines", "42", o.omit) + Field("files_data", o.filesData, o.omit) + Field("ecp_list", o.ecpList, o.omit) + "</" + o.rootName + ">\r\n";
    return Encoded(text, o.encoding);
}

QByteArray EnvelopeWith(const QList<Entry>& entries) { return Envelope(Outer(), Description(entries)); }

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file reads as "<missing>", so a comparison fails with a visible value.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT here only ends WriteBytes; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void RecordingTable::SetRowCount(int count)
{
    rowCount = count;
}

void RecordingTable::AddEntry(const ListEntry& entry)
{
    entries.push_back(entry);
    // Rows are formatted with the Ukrainian locale, independent of the machine's own locale.
    rows.append(ListRowCells(entry, QLocale(QLocale::Ukrainian, QLocale::Ukraine)));
}

QStringList RecordingTable::Row(int n) const
{
    // n is 1-based; QList::value gives an empty list for a row out of range.
    return rows.value(n - 1);
}

QString FakeDecryptor::DevelopData(const QByteArray& enveloped, QByteArray& decrypted)
{
    // Counts calls and keeps the last input so tests can check both; every call sets decrypted to
    // plainText and returns the preset error, empty for success.
    ++calls;
    lastInput = enveloped;
    decrypted = plainText;
    return error;
}

}  // namespace varnok::test
