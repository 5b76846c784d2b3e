/*
 * Decompresses a single gzip member on demand, pulling compressed input from the source below
 * whenever zlib has used up what it holds. The public read guards the state: it repeats the first
 * error and returns 0 once the member has ended. The work is done in inflate_some, which at the
 * member's end has expect_end_of_input check that nothing is left in the buffer or the source.
 */
#include "vault_export/detail/gzip_reader.h"

#include <zlib.h>

#include <array>

namespace qb::vault_export::detail {

namespace {

constexpr std::size_t input_buffer_size = 32 * 1024;
// Adding 16 to the window bits makes zlib accept only the gzip format.
constexpr int gzip_only_window = MAX_WBITS + 16;

} // namespace

struct GzipReader::Inflater {
    z_stream stream {};
    Inflater() { QB_ASSERT(inflateInit2(&stream, gzip_only_window) == Z_OK); }
    ~Inflater() { inflateEnd(&stream); }
};

GzipReader::GzipReader(ByteSource& in)
    : m_in(in)
    , m_inflater(std::make_unique<Inflater>())
    , m_input(input_buffer_size)
{
}

// Defined here because unique_ptr needs the complete Inflater type to delete it.
GzipReader::~GzipReader() = default;

Result<void> GzipReader::expect_end_of_input()
{
    if (m_inflater->stream.avail_in != 0)
        return Error("trailing data after the compressed stream");
    std::array<std::uint8_t, 1> probe {};
    if (QB_TRY(m_in.read(probe)) != 0)
        return Error("trailing data after the compressed stream");
    return {};
}

Result<std::size_t> GzipReader::inflate_some(std::span<std::uint8_t> out)
{
    auto& stream = m_inflater->stream;
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // Loops until at least one byte comes out, because a result of 0 would mean the end of the
    // stream; input that holds only the gzip header, for instance, yields no output.
    while (stream.avail_out == out.size()) {
        if (stream.avail_in == 0 && !m_input_ended) {
            auto got = QB_TRY(m_in.read(m_input));
            m_input_ended = got == 0;
            stream.next_in = m_input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            m_member_ended = true;
            QB_TRY(expect_end_of_input());
            break;
        }
        // Z_BUF_ERROR only means that no progress was possible. It is fatal once the input has
        // ended; before that, the next round goes on.
        if (status == Z_BUF_ERROR && m_input_ended)
            return Error("unexpected end of compressed stream");
        if (status != Z_OK && status != Z_BUF_ERROR)
            return Error(std::string("corrupt compressed stream: ") + (stream.msg ? stream.msg : "inflate failed"));
    }
    return out.size() - stream.avail_out;
}

Result<std::size_t> GzipReader::read(std::span<std::uint8_t> out)
{
    if (m_error)
        return *m_error;
    if (out.empty() || m_member_ended)
        return 0;
    auto produced = inflate_some(out);
    if (!produced.ok())
        m_error = produced.error();
    return produced;
}

} // namespace qb::vault_export::detail
