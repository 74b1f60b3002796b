// Structure-aware variant of the job: the input is the inner description, or
// one list file's packed bytes, which the target packs into an envelope, so
// that mutations reach the layers below the outer document's gzip and
// base64. The first byte picks which.

#include "JobHarness.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray Gzip(const QByteArray& data)
{
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray Header()
{
    return "<okvy_code>2601</okvy_code><okvy_name>n</okvy_name><date_cr>05122026</date_cr><MFO_filia>300001</MFO_filia>"
           "<filia_num>12</filia_num><filia_name>f</filia_name><full_sum>1.00</full_sum><full_lines>2</full_lines>";
}

QByteArray Envelope(const QByteArray& description)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<paymentlists><id>1</id>" + Header() + "<files_data>" + Gzip(description).toBase64() + "</files_data><ecp_list><ecp>QUJD</ecp></ecp_list></paymentlists>\n";
}

// A description of two lists whose second carries `packed` as it is.
QByteArray DescriptionAround(const QByteArray& packed)
{
    auto entry = [](const char* name, const QByteArray& data) {
        return "<branch><branch_num>1</branch_num><branch_sum>100</branch_sum><branch_lines>1</branch_lines>"
               "<date_pay>05122026</date_pay><file_name>" +
               QByteArray(name) + "</file_name><file_data>" + data.toBase64() + "</file_data></branch>";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<description_files>" + Header() + "<branches>" + entry("first.txt", Gzip("first list\n")) + entry("second.txt", packed) + "</branches></description_files>\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray payload(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    varnok::fuzz::RunJob(Envelope(data[0] % 2 == 0 ? payload : DescriptionAround(payload)));
    return 0;
}
