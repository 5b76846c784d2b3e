/*
 * Compresses a stream into one gzip member, with its blocks deflated in parallel on a thread pool.
 * The input is cut into blocks by write, submit_block starts a task for each, and collect_oldest
 * joins the tasks in submission order, so the output keeps the input's order whichever task is
 * done first. Each task returns its deflated bytes with the CRC and length of its input, which are
 * merged into the totals for the trailer. The stream is complete only after finish; a task's
 * failure surfaces in a later write or in finish.
 */
#include "vault_export/detail/gzip_writer.h"

#include "runtime/thread_pool.h"

#include <zlib.h>

#include <algorithm>

namespace qb::vault_export::detail {

namespace {

constexpr std::size_t block_size = 128 * 1024;
constexpr std::size_t dictionary_size = 32 * 1024; // the deflate window
constexpr int compression_level = 1;

// One raw deflate stream per pool thread, reset for each block.
class BlockDeflater {
public:
    BlockDeflater()
    {
        // Negative window bits select raw deflate without header or trailer, so the blocks'
        // outputs can be joined inside one member.
        int status = deflateInit2(&m_stream, compression_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        QB_ASSERT(status == Z_OK);
    }
    ~BlockDeflater() { deflateEnd(&m_stream); }
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    std::vector<std::uint8_t> deflate_block(ByteView input, ByteView dictionary, int flush)
    {
        QB_ASSERT(deflateReset(&m_stream) == Z_OK);
        // The dictionary lets matches reach back into the preceding block, whose end the
        // decompressor still has in its window at this point.
        if (!dictionary.empty())
            QB_ASSERT(deflateSetDictionary(&m_stream, dictionary.data(), static_cast<uInt>(dictionary.size())) == Z_OK);
        // Room for the worst case plus the flush marker; grown if ever short.
        std::vector<std::uint8_t> out(deflateBound(&m_stream, input.size()) + 16);
        m_stream.next_in = const_cast<Bytef*>(input.data());
        m_stream.avail_in = static_cast<uInt>(input.size());
        std::size_t produced = 0;
        for (;;) {
            m_stream.next_out = out.data() + produced;
            m_stream.avail_out = static_cast<uInt>(out.size() - produced);
            int status = deflate(&m_stream, flush);
            QB_ASSERT(status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR);
            produced = out.size() - m_stream.avail_out;
            // A sync flush is complete once output space is left over, while the end of the stream
            // shows in the status. A full buffer may mean that output is still pending, so it is
            // doubled and deflate runs again with the same flush.
            bool done = flush == Z_FINISH ? status == Z_STREAM_END : m_stream.avail_out != 0;
            if (done)
                break;
            out.resize(out.size() * 2);
        }
        out.resize(produced);
        return out;
    }

private:
    z_stream m_stream {};
};

GzipWriter::CompressedBlock compress_block(
    const std::vector<std::uint8_t>& input, const std::vector<std::uint8_t>& dictionary, int flush)
{
    thread_local BlockDeflater deflater;
    GzipWriter::CompressedBlock block;
    block.deflated = deflater.deflate_block(input, dictionary, flush);
    block.crc = static_cast<std::uint32_t>(crc32(0, input.data(), static_cast<uInt>(input.size())));
    block.length = input.size();
    return block;
}

void append_le32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

// Twice the thread count bounds the blocks held in memory: 4 threads allow 8 in flight, and 0
// counts as 1 and allows 2.
GzipWriter::GzipWriter(ByteSink& out, unsigned threads)
    : m_out(out)
    , m_max_in_flight(2 * std::max(threads, 1u))
{
    m_block.reserve(block_size);
}

Result<void> GzipWriter::fail(Error error)
{
    m_error = error;
    return error;
}

Result<void> GzipWriter::emit(ByteView bytes)
{
    if (!m_header_written) {
        m_header_written = true;
        if (auto written = m_out.write(gzip_member_header); !written.ok())
            return fail(written.error());
    }
    if (auto written = m_out.write(bytes); !written.ok())
        return fail(written.error());
    return {};
}

Result<void> GzipWriter::collect_oldest()
{
    auto joined = m_in_flight.front().join();
    m_in_flight.pop_front();
    if (!joined.ok())
        return fail(joined.error());
    // Combining needs the length of the appended part and gives the right sum only in stream
    // order. The block's CRC starts from 0, so it does not depend on earlier blocks.
    m_crc = static_cast<std::uint32_t>(crc32_combine(m_crc, joined->crc, static_cast<z_off_t>(joined->length)));
    m_length += joined->length;
    return emit(joined->deflated);
}

Result<void> GzipWriter::submit_block(BlockKind kind)
{
    if (m_in_flight.size() >= m_max_in_flight)
        QB_TRY(collect_oldest());
    // A sync flush ends on a byte boundary without closing the deflate stream, so the next block
    // can follow directly; only the final block closes it.
    int flush = kind == BlockKind::final ? Z_FINISH : Z_SYNC_FLUSH;
    // The tail must be copied before m_block is moved into the task below.
    std::vector<std::uint8_t> next_dictionary(
        m_block.end() - static_cast<std::ptrdiff_t>(std::min(m_block.size(), dictionary_size)), m_block.end());
    m_in_flight.push_back(runtime::spawn_on(
        runtime::blocking(), [input = std::move(m_block), dictionary = std::move(m_dictionary), flush] {
            return compress_block(input, dictionary, flush);
        }));
    m_dictionary = std::move(next_dictionary);
    m_block = {};
    m_block.reserve(block_size);
    return {};
}

Result<void> GzipWriter::write(ByteView bytes)
{
    if (m_error)
        return *m_error;
    // Starting from an empty block, 300 KiB in one call submit two blocks of 128 KiB and leave 44
    // KiB in m_block for later.
    while (!bytes.empty()) {
        std::size_t count = std::min(bytes.size(), block_size - m_block.size());
        m_block.insert(m_block.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
        bytes = bytes.subspan(count);
        if (m_block.size() == block_size)
            QB_TRY(submit_block(BlockKind::sync_flushed));
    }
    return {};
}

Result<void> GzipWriter::finish()
{
    if (m_error)
        return *m_error;
    // An empty block is submitted as well, for instance after input of exactly 128 KiB, since the
    // deflate stream still needs its end marker.
    QB_TRY(submit_block(BlockKind::final));
    while (!m_in_flight.empty())
        QB_TRY(collect_oldest());
    std::vector<std::uint8_t> trailer;
    append_le32(trailer, m_crc);
    append_le32(trailer, static_cast<std::uint32_t>(m_length)); // ISIZE is the length modulo 2^32
    QB_TRY(emit(trailer));
    m_error = Error("gzip stream already closed");
    return {};
}

} // namespace qb::vault_export::detail
