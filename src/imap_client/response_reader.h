#pragma once

#include "imap_client/imap_error.h"
#include "net/byte_stream.h"
#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qb::imap_client {

// What one response may cost in memory. A server that goes beyond a limit
// gets an error of kind `limit`, and the session is over: the reader cannot
// find the start of the next response without reading the oversized one.
struct ResponseLimits {
    // One line, between the start of a response or the end of a literal and
    // the next CR LF. SEARCH answers are the longest lines servers send: a
    // UID list of a million messages is about 9 MB, so the command that reads
    // them raises this limit for its own answer (see uid_search).
    std::size_t line_octets = 4 * 1024 * 1024;
    // Lists inside lists (RFC 3501 body structures of nested multiparts
    // and forwarded messages stay far below this).
    int nesting_depth = 50;
    // A literal held in memory. Message bodies handed to a stream (see
    // session_uid_fetch_streamed) are not held and have no limit.
    std::uint64_t held_literal_octets = 64 * 1024 * 1024;
};

inline constexpr std::size_t search_line_octets = 64 * 1024 * 1024;

// Frames the server's byte stream (RFC 3501 section 2.2.2): a response is a
// line, and while a line ends in a literal length ("{n}", RFC 7888's
// "{n+}", RFC 3516's "~{n}"), n literal bytes and the line that goes on
// after them. Literals are counted, never searched for. The reader knows
// nothing of the grammar inside a line; the parser (response_parser.h)
// pulls lines and literals from it.
class ResponseReader {
public:
    // `stream` must outlive the reader or the next attach().
    explicit ResponseReader(net::ByteStream& stream, ResponseLimits limits = {});

    // Reads from another stream from now on and drops every byte still
    // buffered from the old one: after STARTTLS nothing that arrived in
    // plain text may be taken as a server answer.
    void attach(net::ByteStream& stream);

    const ResponseLimits& limits() const { return m_limits; }
    void set_limits(ResponseLimits limits) { m_limits = limits; }

    // One line through its LF, or the first `limit` bytes when no LF comes
    // before; the rest stays for the next read. For the greeting and the ID
    // exchange, read before the protocol layer takes over.
    Result<std::string, ImapError> read_line(std::size_t limit);

    struct Line {
        // Without its CR LF (or bare LF). Valid until the next call on the reader.
        std::string_view text;
        // The literal size announced at the end of the line; its bytes must be
        // taken (read, streamed or skipped) before the next line.
        std::optional<std::uint64_t> literal;
    };

    // The next line of a response, refused beyond limits().line_octets.
    Result<Line, ImapError> read_response_line();

    // The announced literal's bytes, in memory; refused beyond
    // limits().held_literal_octets before anything is allocated.
    Result<std::string, ImapError> read_literal(std::uint64_t size);

    // The literal's bytes, handed to `chunk` piece by piece as they arrive;
    // each view is valid during that call only. `chunk` returns false to
    // stop: the reader then returns a `stopped` error with the rest unread.
    Result<void, ImapError> stream_literal(std::uint64_t size, const std::function<bool(std::string_view)>& chunk);

    // Reads past the literal's bytes, holding none of them.
    Result<void, ImapError> skip_literal(std::uint64_t size);

    // Every octet taken from the stream since the reader was made.
    std::uint64_t octets_read() const { return m_octets_read; }

private:
    std::size_t buffered() const { return m_end - m_start; }
    // Reads once into the buffer after what it holds, making room first.
    Result<void, ImapError> fill();
    Result<std::size_t, ImapError> read_into(char* target, std::size_t most);

    net::ByteStream* m_stream;
    ResponseLimits m_limits;
    std::string m_buffer;
    std::size_t m_start = 0;
    std::size_t m_end = 0;
    std::uint64_t m_octets_read = 0;
};

// The literal length announced at the end of `line` (without its line end),
// if it announces one.
Result<std::optional<std::uint64_t>, ImapError> announced_literal(std::string_view line);

} // namespace qb::imap_client
