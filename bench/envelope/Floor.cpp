/*
 * Extracts every file packed in an envelope with plain string scans and no XML parsing. The
 * envelope's files_data text is base64-decoded and gunzipped into a description document. That
 * document is then scanned for name and data element pairs, and each data part is decoded and
 * inflated the same way, then written to the output folder.
 */
#include "Floor.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace varnok::bench {

namespace {

std::array<signed char, 256> Base64Values()
{
    std::array<signed char, 256> values{};
    // Every byte outside the alphabet, '=' padding included, stays -1, so DecodeBase64 skips it.
    values.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return values;
}

std::string ReadFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw std::runtime_error("cannot open " + path);
    std::fseek(file, 0, SEEK_END);
    std::string bytes(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::fseek(file, 0, SEEK_SET);
    const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    // Shrinks the buffer to what fread returned, so a short read never leaves trailing zero bytes.
    bytes.resize(read);
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw std::runtime_error("cannot write " + path);
    std::fclose(file);
}

}  // namespace

bool NextElementText(std::string_view document, std::string_view tag, std::size_t& pos, std::string_view& text)
{
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const std::size_t start = document.find(open, pos);
    if (start == std::string_view::npos)
        return false;
    // The close tag is only looked for after the open tag. When it is missing, false is returned
    // and pos stays unchanged.
    const std::size_t end = document.find(close, start + open.size());
    if (end == std::string_view::npos)
        return false;
    text = document.substr(start + open.size(), end - start - open.size());
    pos = end + close.size();
    return true;
}

std::string DecodeBase64(std::string_view text)
{
    static const std::array<signed char, 256> values = Base64Values();
    std::string out;
    // Four characters give three bytes, and the +3 leaves room for a partial last group. For
    // example, 6 characters reserve 7 bytes but yield at most 4.
    out.resize(text.size() / 4 * 3 + 3);
    std::size_t written = 0;
    unsigned int group = 0;
    int count = 0;
    for (const char c : text) {
        const int value = values[static_cast<unsigned char>(c)];
        if (value < 0)
            continue;
        group = (group << 6) | unsigned(value);
        if (++count == 4) {
            out[written++] = char(group >> 16);
            out[written++] = char(group >> 8);
            out[written++] = char(group);
            group = 0;
            count = 0;
        }
    }
    // Leftover characters carry 6 bits each. Two give 12 bits, whose top 8 form one byte (shift
    // 4). Three give 18 bits, whose first byte is at shift 10 and second at shift 2.
    if (count >= 2)
        out[written++] = char(group >> (count == 2 ? 4 : 10));
    if (count == 3)
        out[written++] = char(group >> 2);
    out.resize(written);
    return out;
}

std::string InflateGzip(std::string_view packed)
{
    // The gzip trailer ends with the unpacked size modulo 2^32: a good first guess.
    std::size_t guess = packed.size() * 4;
    if (packed.size() >= 4) {
        const auto* tail = reinterpret_cast<const unsigned char*>(packed.data() + packed.size() - 4);
        guess = std::size_t(tail[0]) | std::size_t(tail[1]) << 8 | std::size_t(tail[2]) << 16 |
                std::size_t(tail[3]) << 24;
    }
    // The +1 keeps the buffer non-empty, so that doubling at a full buffer always grows it, even
    // when the guess is 0.
    std::string out(guess + 1, '\0');

    z_stream stream{};
    // Adding 16 to the 15-bit window makes zlib expect and check a gzip header and trailer.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = uInt(packed.size());
    int result = Z_OK;
    // Any result other than Z_OK ends the loop, Z_BUF_ERROR and data errors included.
    while (result == Z_OK) {
        if (stream.total_out == out.size())
            out.resize(out.size() * 2);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
        stream.avail_out = uInt(out.size() - stream.total_out);
        result = inflate(&stream, Z_NO_FLUSH);
    }
    out.resize(result == Z_STREAM_END ? stream.total_out : 0);
    inflateEnd(&stream);
    return out;
}

int ExtractFloor(const std::string& envelopePath, const std::string& outDirectory)
{
    const std::string envelope = ReadFile(envelopePath);
    std::size_t pos = 0;
    std::string_view filesData;
    if (!NextElementText(envelope, "files_data", pos, filesData))
        throw std::runtime_error("no files_data");
    const std::string description = InflateGzip(DecodeBase64(filesData));

    int written = 0;
    // The search restarts at 0 because the description is a different document from the envelope.
    pos = 0;
    std::string_view name;
    std::string_view fileData;
    // The data element is searched after its name. A name with no following data element ends the
    // loop, so that name's file is not written.
    while (NextElementText(description, "file_name", pos, name) &&
           NextElementText(description, "file_data", pos, fileData)) {
        WriteFile(outDirectory + "/" + std::string(name), InflateGzip(DecodeBase64(fileData)));
        ++written;
    }
    return written;
}

}  // namespace varnok::bench
