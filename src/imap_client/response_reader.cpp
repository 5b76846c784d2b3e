#include "imap_client/response_reader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <span>

namespace qb::imap_client {

namespace {

constexpr std::size_t read_chunk = 64 * 1024;

// The literal length at the end of a line ("... {123}\r\n" or "{123+}"), if
// the line announces one.
Result<std::optional<std::uint64_t>, ImapError> announced_literal(std::string_view line)
{
    if (line.ends_with("\r\n"))
        line.remove_suffix(2);
    else if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (!line.ends_with('}'))
        return std::optional<std::uint64_t>();
    std::size_t open = line.rfind('{');
    if (open == std::string_view::npos)
        return std::optional<std::uint64_t>();
    std::string_view digits = line.substr(open + 1, line.size() - open - 2);
    if (digits.ends_with('+'))
        digits.remove_suffix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::optional<std::uint64_t>();
    std::uint64_t size = 0;
    auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (status != std::errc())
        return parse_error(unexpected_response);
    return std::optional<std::uint64_t>(size);
}

} // namespace

ResponseReader::ResponseReader(net::ByteStream& stream)
    : m_stream(&stream)
{
}

void ResponseReader::attach(net::ByteStream& stream)
{
    m_stream = &stream;
    m_buffer.clear();
    m_start = 0;
}

Result<void, ImapError> ResponseReader::fill()
{
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > read_chunk) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    QB_TRY(append_from_stream(m_buffer, read_chunk));
    return {};
}

Result<std::size_t, ImapError> ResponseReader::append_from_stream(std::string& target, std::size_t most)
{
    std::size_t old_size = target.size();
    target.resize(old_size + most);
    auto received = m_stream->read_some(std::span<char>(target.data() + old_size, most));
    target.resize(old_size + (received ? *received : 0));
    if (!received)
        return stream_failure(received.error());
    if (*received == 0)
        return connection_lost();
    return *received;
}

Result<std::string, ImapError> ResponseReader::read_line(std::size_t limit)
{
    std::string line;
    QB_TRY(append_line(line, limit));
    return line;
}

Result<void, ImapError> ResponseReader::append_line(std::string& out, std::size_t limit)
{
    std::size_t room = limit;
    while (room > 0) {
        if (buffered() == 0)
            QB_TRY(fill());
        std::string_view available(m_buffer.data() + m_start, std::min(buffered(), room));
        std::size_t newline = available.find('\n');
        std::size_t take = newline == std::string_view::npos ? available.size() : newline + 1;
        out.append(available.substr(0, take));
        m_start += take;
        room -= take;
        if (newline != std::string_view::npos)
            break;
    }
    return {};
}

Result<void, ImapError> ResponseReader::append_literal(std::string& out, std::uint64_t size)
{
    std::uint64_t remaining = size;
    std::size_t from_buffer = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffered()));
    out.append(m_buffer, m_start, from_buffer);
    m_start += from_buffer;
    remaining -= from_buffer;
    // The rest goes straight from the stream into the response, one chunk
    // at a time, so memory follows what arrives rather than what was announced.
    while (remaining > 0)
        remaining -= QB_TRY(
            append_from_stream(out, static_cast<std::size_t>(std::min<std::uint64_t>(remaining, read_chunk))));
    return {};
}

Result<std::string, ImapError> ResponseReader::read_response()
{
    std::string response;
    while (true) {
        std::size_t line_start = response.size();
        QB_TRY(append_line(response, std::numeric_limits<std::size_t>::max()));
        auto literal = QB_TRY(announced_literal(std::string_view(response).substr(line_start)));
        if (!literal)
            return response;
        QB_TRY(append_literal(response, *literal));
    }
}

} // namespace qb::imap_client
