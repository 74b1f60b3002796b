/*
 * Builds a test envelope as encoded XML bytes. The inner "description_files" document holds the
 * header fields and one branch per list, and each list's content is gzipped and base64-encoded
 * into it. That whole document is gzipped and base64-encoded again, then placed in the outer
 * "paymentlists" document with a copy of the header and the signatures. XmlWriter writes every
 * line with two-space indentation per depth and a CR LF ending. A model can omit named fields or
 * supply ready-made packed bytes, so tests can build malformed envelopes. TotalSumText and
 * TotalLinesText derive header totals from the lists.
 */
#include <varnok/EnvelopeBuilder.h>
#include <varnok/NamedEncoding.h>

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace varnok {

namespace {

// Element text with markup characters escaped. Control characters cannot stand
// in a document as they are, so they go in as character references.
QString EscapeText(const QString& text)
{
    // Quotes are left alone, since only element text is written and never attribute values. A
    // control character such as U+0001 becomes "&#1;".
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default:
            if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                out += QStringLiteral("&#%1;").arg(c.unicode());
            else
                out += c;
        }
    }
    return out;
}

// Appends markup to a byte buffer in the document's encoding. Tag names and
// base64 texts are ASCII and go in unconverted; only field texts pass
// through the encoder.
class XmlWriter {
public:
    // Throws std::invalid_argument for an encoding IsKnownEncoding rejects. The XML declaration
    // names the same encoding the field texts are converted to.
    explicit XmlWriter(const QByteArray& encoding)
        : encoding_(encoding)
    {
        if (!IsKnownEncoding(encoding_))
            throw std::invalid_argument("unknown encoding: " + encoding.toStdString());
        out_ += "<?xml version=\"1.0\" encoding=\"" + encoding_ + "\"?>\r\n";
    }

    void Open(const char* name, int depth)
    {
        Indent(depth);
        out_ += '<';
        out_ += name;
        out_ += ">\r\n";
    }

    void Close(const char* name, int depth)
    {
        Indent(depth);
        out_ += "</";
        out_ += name;
        out_ += ">\r\n";
    }

    void TextField(const char* name, const QString& value, int depth)
    {
        Indent(depth);
        StartTag(name);
        // If EncodeNamed returns no value, the element is written empty rather than failing.
        out_ += EncodeNamed(encoding_, EscapeText(value)).value_or(QByteArray());
        EndTag(name);
    }

    void Base64Field(const char* name, const QByteArray& base64, int depth)
    {
        Indent(depth);
        StartTag(name);
        out_ += base64;
        EndTag(name);
    }

    // Grows capacity by the given amount beyond what is already written.
    void Reserve(qsizetype bytes) { out_.reserve(out_.size() + bytes); }
    // Moves the buffer out, leaving the writer empty.
    QByteArray Take() { return std::move(out_); }

private:
    void Indent(int depth) { out_.append(depth * 2, ' '); }
    void StartTag(const char* name)
    {
        out_ += '<';
        out_ += name;
        out_ += '>';
    }
    void EndTag(const char* name)
    {
        out_ += "</";
        out_ += name;
        out_ += ">\r\n";
    }

    QByteArray encoding_;
    QByteArray out_;
};

bool Omitted(const QStringList& omit, const char* name)
{
    return omit.contains(QLatin1String(name));
}

// A pointer to a QString member, so one loop can write each header field from the model.
struct HeaderField {
    const char* name;
    QString EnvelopeModel::*value;
};

// The header fields shared by both documents, in the order the reader looks
// them up ("id" belongs to the outer document only).
const HeaderField kHeaderFields[] = {
    {"okvy_code", &EnvelopeModel::okvy_code},
    {"okvy_name", &EnvelopeModel::okvy_name},
    {"date_cr", &EnvelopeModel::date_cr},
    {"MFO_filia", &EnvelopeModel::MFO_filia},
    {"filia_num", &EnvelopeModel::filia_num},
    {"filia_name", &EnvelopeModel::filia_name},
    {"full_sum", &EnvelopeModel::full_sum},
    {"full_lines", &EnvelopeModel::full_lines},
};

// Writes the header at depth 1, skipping each field named in omit. The outer and inner documents
// pass their own omit lists.
void WriteHeader(XmlWriter& xml, const EnvelopeModel& model, const QStringList& omit)
{
    for (const HeaderField& field : kHeaderFields)
        if (!Omitted(omit, field.name))
            xml.TextField(field.name, model.*field.value, 1);
}

// file_data comes from the list's preset packed bytes when they are set; otherwise the content is
// gzipped here. The base64 text is wrapped by the model's line length and break.
void WriteBranch(XmlWriter& xml, const EnvelopeModel& model, const ListFileModel& list)
{
    const QStringList& omit = list.omitFields;
    xml.Open("branch", 2);
    if (!Omitted(omit, "branch_num")) xml.TextField("branch_num", list.branch_num, 3);
    if (!Omitted(omit, "branch_sum")) xml.TextField("branch_sum", list.branch_sum, 3);
    if (!Omitted(omit, "branch_lines")) xml.TextField("branch_lines", list.branch_lines, 3);
    if (!Omitted(omit, "date_pay")) xml.TextField("date_pay", list.date_pay, 3);
    if (!Omitted(omit, "file_name")) xml.TextField("file_name", list.file_name, 3);
    if (!Omitted(omit, "file_data")) {
        const QByteArray packed = list.packed ? *list.packed : GzipMember(list.content);
        xml.Base64Field("file_data", Base64Lines(packed, model.base64LineLength, model.lineBreak), 3);
    }
    xml.Close("branch", 2);
}

// Trims before parsing, so " 150 " gives 150. Text that is not an integer, such as "1.50", "" or
// "три", counts as 0.
qint64 NumberOrZero(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

}  // namespace

// Compresses the whole input in one deflate call with Z_FINISH. Input over uInt's maximum is
// refused with std::length_error, and failure to start or finish throws std::runtime_error. Empty
// input still yields a valid gzip member.
QByteArray GzipMember(const QByteArray& data)
{
    if (quint64(data.size()) > std::numeric_limits<uInt>::max())
        throw std::length_error("too large for one deflate call");
    z_stream stream{};
    // Window bits 15 + 16: a gzip wrapper around the deflate data.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");

    QByteArray out;
    // deflateBound gives the worst-case output size, so a single Z_FINISH call always has room to
    // finish.
    out.resize(qsizetype(deflateBound(&stream, uLong(data.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // total_out is read before deflateEnd releases the stream.
    const qsizetype written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate did not finish");
    out.truncate(written);
    return out;
}

// Breaks the base64 text every lineLength characters, with no break after the last piece. For
// example, 10 bytes give 16 characters; with lineLength 6 that is 6, break, 6, break, 4. A
// lineLength of zero or less, or text no longer than a line, returns one line.
QByteArray Base64Lines(const QByteArray& data, int lineLength, const QByteArray& lineBreak)
{
    const QByteArray text = data.toBase64();
    if (lineLength <= 0 || text.size() <= lineLength)
        return text;
    QByteArray out;
    out.reserve(text.size() + (text.size() / lineLength + 1) * lineBreak.size());
    for (qsizetype pos = 0; pos < text.size(); pos += lineLength) {
        if (pos > 0)
            out += lineBreak;
        out.append(text.constData() + pos, std::min<qsizetype>(lineLength, text.size() - pos));
    }
    return out;
}

// The inner document: the header, then one branch per list unless "branches" is omitted. Omitting
// it also drops every list.
QByteArray BuildDescription(const EnvelopeModel& model)
{
    XmlWriter xml(model.encoding);
    qsizetype contentBytes = 0;
    for (const ListFileModel& list : model.lists)
        contentBytes += list.content.size();
    // Packed text runs well below the plain size; enough to avoid regrowing.
    xml.Reserve(contentBytes / 2 + 4096);

    xml.Open("description_files", 0);
    WriteHeader(xml, model, model.omitInnerFields);
    if (!Omitted(model.omitInnerFields, "branches")) {
        xml.Open("branches", 1);
        for (const ListFileModel& list : model.lists)
            WriteBranch(xml, model, list);
        xml.Close("branches", 1);
    }
    xml.Close("description_files", 0);
    return xml.Take();
}

QByteArray BuildEnvelope(const EnvelopeModel& model)
{
    // A preset packedDescription is used as is, and the inner document is then not built at all.
    const QByteArray packed = model.packedDescription ? *model.packedDescription : GzipMember(BuildDescription(model));
    QByteArray filesData = Base64Lines(packed, model.base64LineLength, model.lineBreak);

    XmlWriter xml(model.encoding);
    xml.Reserve(filesData.size() + 4096);
    xml.Open("paymentlists", 0);
    if (!Omitted(model.omitOuterFields, "id"))
        xml.TextField("id", model.id, 1);
    WriteHeader(xml, model, model.omitOuterFields);
    if (!Omitted(model.omitOuterFields, "files_data"))
        xml.Base64Field("files_data", filesData, 1);
    // The writer already holds its own copy of the text, so this one is freed before the
    // signatures are added.
    filesData.clear();
    if (!Omitted(model.omitOuterFields, "ecp_list")) {
        xml.Open("ecp_list", 1);
        for (const QByteArray& signature : model.signatures)
            xml.Base64Field("ecp", Base64Lines(signature, model.base64LineLength, model.lineBreak), 2);
        xml.Close("ecp_list", 1);
    }
    xml.Close("paymentlists", 0);
    return xml.Take();
}

// Adds the integer sums in hundredths and formats them with two decimals. For example, 123456 +
// 150 = 123606 gives "1236.06", and a total of −5 gives "-0.05".
QString TotalSumText(const QList<ListFileModel>& lists)
{
    qint64 total = 0;
    for (const ListFileModel& list : lists)
        total += NumberOrZero(list.branch_sum);
    const QString sign = total < 0 ? QStringLiteral("-") : QString();
    const qint64 magnitude = total < 0 ? -total : total;
    return sign + QString::number(magnitude / 100) + u'.' + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// Adds the recipient counts, with unreadable ones counting as 0; for example, "2" and "1" give
// "3".
QString TotalLinesText(const QList<ListFileModel>& lists)
{
    qint64 total = 0;
    for (const ListFileModel& list : lists)
        total += NumberOrZero(list.branch_lines);
    return QString::number(total);
}

}  // namespace varnok
