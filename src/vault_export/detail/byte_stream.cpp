/*
 * Moves bytes between memory, sources and sinks, and adds a buffer that can hand out text lines
 * before binary data. BufferedReader keeps its unread bytes between m_begin and m_end. Its fill
 * adds bytes at the end while read and read_line take them from the front, so calls to the two can
 * be mixed.
 */
#include "vault_export/detail/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace qb::vault_export::detail {

Result<void> read_exact(ByteSource& source, std::span<std::uint8_t> out)
{
    while (!out.empty()) {
        auto got = QB_TRY(source.read(out));
        if (got == 0)
            return Error("unexpected end of file");
        out = out.subspan(got);
    }
    return {};
}

Result<void> MemorySink::write(ByteView bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return {};
}

Result<std::size_t> MemorySource::read(std::span<std::uint8_t> out)
{
    std::size_t count = std::min(out.size(), m_rest.size());
    if (count == 0)
        return count;
    std::memcpy(out.data(), m_rest.data(), count);
    m_rest = m_rest.subspan(count);
    return count;
}

BufferedReader::BufferedReader(ByteSource& source, std::size_t buffer_size)
    : m_source(source)
    , m_buffer(buffer_size)
{
}

Result<bool> BufferedReader::fill()
{
    // Moving the unread bytes to the front makes room behind them. Without room the read below
    // would get an empty span, and its 0 would look like the end of input.
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    auto got = QB_TRY(m_source.read(std::span(m_buffer).subspan(m_end)));
    m_end += got;
    return got > 0;
}

Result<std::size_t> BufferedReader::read(std::span<std::uint8_t> out)
{
    if (out.empty())
        return 0;
    if (m_begin == m_end) {
        // The direct read is possible only with an empty buffer; otherwise it would overtake bytes
        // read ahead.
        m_begin = m_end = 0;
        // A request at least as large as the buffer skips it.
        if (out.size() >= m_buffer.size())
            return m_source.read(out);
        if (!QB_TRY(fill()))
            return 0;
    }
    std::size_t count = std::min(out.size(), m_end - m_begin);
    std::memcpy(out.data(), m_buffer.data() + m_begin, count);
    m_begin += count;
    return count;
}

Result<std::string> BufferedReader::read_line(std::size_t max_length)
{
    std::size_t scanned = 0;
    for (;;) {
        // A fill may move the data, so the start is computed again in each round; scanned is
        // relative to it and stays right.
        auto* start = m_buffer.data() + m_begin;
        auto* found = static_cast<std::uint8_t*>(std::memchr(start + scanned, '\n', m_end - m_begin - scanned));
        if (found != nullptr) {
            std::string line(reinterpret_cast<const char*>(start), static_cast<std::size_t>(found - start));
            // The line feed is consumed as well, even when the line turns out too long.
            m_begin += line.size() + 1;
            if (line.size() > max_length)
                return Error("line too long");
            return line;
        }
        scanned = m_end - m_begin;
        if (scanned > max_length)
            return Error("line too long");
        if (m_end == m_buffer.size() && m_begin == 0)
            return Error("line too long");
        if (!QB_TRY(fill()))
            return Error("unexpected end of header");
    }
}

} // namespace qb::vault_export::detail
