/*
 * Cuts a byte stream into lines and counted literals through one buffer, whose unread bytes lie
 * between m_start and m_end. Line and literal reads take from that range and call fill() when it
 * holds too little. fill() may move or reallocate the bytes, so a view handed out lasts only until
 * the next read. A caller reads a response line, takes the literal it announces, then reads on;
 * literal bytes left behind would be read as a line.
 */
#include "imap_client/response_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>

namespace qb::imap_client {

namespace {

// Reads of this size keep system calls few on a fast link; a streamed
// literal passes through the buffer in pieces of at most this size.
constexpr std::size_t read_chunk = 256 * 1024;

// The LF must go first, since the CR stands before it: "a\r\n" gives "a", and a bare LF is
// accepted too.
std::string_view without_line_end(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

} // namespace

Result<std::optional<std::uint64_t>, ImapError> announced_literal(std::string_view line)
{
    if (!line.ends_with('}'))
        return std::optional<std::uint64_t>();
    std::size_t open = line.rfind('{');
    if (open == std::string_view::npos)
        return std::optional<std::uint64_t>();
    // The 2 stands for both braces: in "x {12}" open is 2 and the size 6, which leaves two digits.
    std::string_view digits = line.substr(open + 1, line.size() - open - 2);
    if (digits.ends_with('+'))
        digits.remove_suffix(1);
    // Text that merely ends in a brace, such as "{abc}" or "{}", is an ordinary line and no error.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::optional<std::uint64_t>();
    std::uint64_t size = 0;
    auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    // With digits alone left, overflow is the one failure possible: a number above
    // 18446744073709551615.
    if (status != std::errc())
        return parse_error(unexpected_response, { ParseErrorKind::literal_size, open, std::string(line.substr(open)) });
    return std::optional<std::uint64_t>(size);
}

ResponseReader::ResponseReader(net::ByteStream& stream, ResponseLimits limits)
    : m_stream(&stream)
    , m_limits(limits)
{
}

void ResponseReader::attach(net::ByteStream& stream)
{
    m_stream = &stream;
    m_start = m_end = 0;
}

Result<std::size_t, ImapError> ResponseReader::read_into(char* target, std::size_t most)
{
    auto received = m_stream->read_some(std::span<char>(target, most));
    if (!received)
        return stream_failure(received.error());
    // Zero bytes means the stream ended. Success therefore brings at least one byte, which the
    // refill loops need to make progress.
    if (*received == 0)
        return connection_lost();
    m_octets_read += *received;
    return *received;
}

Result<void, ImapError> ResponseReader::fill()
{
    if (m_start == m_end) {
        m_start = m_end = 0;
    } else if (m_start > 0 && m_buffer.size() - m_end < read_chunk) {
        // Unread bytes move to the front before the buffer grows, so its size follows the longest
        // unread stretch, not the traffic. The ranges may overlap, hence memmove.
        std::memmove(m_buffer.data(), m_buffer.data() + m_start, buffered());
        m_end -= m_start;
        m_start = 0;
    }
    if (m_buffer.size() - m_end < read_chunk)
        m_buffer.resize(m_end + read_chunk);
    m_end += QB_TRY(read_into(m_buffer.data() + m_end, read_chunk));
    return {};
}

Result<std::string, ImapError> ResponseReader::read_line(std::size_t limit)
{
    std::string line;
    while (line.size() < limit) {
        if (buffered() == 0)
            QB_TRY(fill());
        std::string_view available(m_buffer.data() + m_start, std::min(buffered(), limit - line.size()));
        std::size_t newline = available.find('\n');
        std::size_t take = newline == std::string_view::npos ? available.size() : newline + 1;
        line.append(available.substr(0, take));
        m_start += take;
        if (newline != std::string_view::npos)
            break;
    }
    return line;
}

Result<ResponseReader::Line, ImapError> ResponseReader::read_response_line()
{
    // An offset from m_start, not from the buffer, because fill() may shift the bytes; it also
    // spares searching them again for the LF.
    std::size_t scanned = 0;
    while (true) {
        const char* from = m_buffer.data() + m_start;
        const void* newline = std::memchr(from + scanned, '\n', buffered() - scanned);
        if (newline) {
            std::size_t length = static_cast<const char*>(newline) - from + 1;
            std::string_view text = without_line_end(std::string_view(from, length));
            m_start += length;
            if (text.size() > m_limits.line_octets)
                return line_too_long(m_limits.line_octets);
            return Line { text, QB_TRY(announced_literal(text)) };
        }
        scanned = buffered();
        // The extra octet is for a CR whose LF has not arrived: with a limit of 10, 11 waiting
        // octets may still become a legal line, 12 cannot.
        if (scanned > m_limits.line_octets + 1)
            return line_too_long(m_limits.line_octets);
        QB_TRY(fill());
    }
}

Result<std::string, ImapError> ResponseReader::read_literal(std::uint64_t size)
{
    if (size > m_limits.held_literal_octets)
        return literal_too_large(size, m_limits.held_literal_octets);
    std::string bytes;
    // Memory follows what arrives rather than what was announced.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, read_chunk)));
    QB_TRY(stream_literal(size, [&](std::string_view piece) {
        bytes.append(piece);
        return true;
    }));
    return bytes;
}

Result<void, ImapError> ResponseReader::stream_literal(
    std::uint64_t size, const std::function<bool(std::string_view)>& chunk)
{
    std::uint64_t remaining = size;
    while (remaining > 0) {
        if (buffered() == 0)
            QB_TRY(fill());
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffered()));
        std::string_view piece(m_buffer.data() + m_start, take);
        // Taken before the call, so a piece that chunk refuses counts as read. Bytes past the
        // literal stay buffered for the next line.
        m_start += take;
        remaining -= take;
        if (!chunk(piece))
            return receiver_stopped();
    }
    return {};
}

Result<void, ImapError> ResponseReader::skip_literal(std::uint64_t size)
{
    return stream_literal(size, [](std::string_view) { return true; });
}

} // namespace qb::imap_client
