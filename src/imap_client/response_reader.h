#pragma once

#include "imap_client/imap_error.h"
#include "net/byte_stream.h"
#include "util/result.h"

#include <cstddef>
#include <string>

namespace qb::imap_client {

// Frames the server's byte stream into responses. It reads in chunks and
// keeps what it read beyond a response for the next call; literals are
// counted, never searched for, and arrive in chunks of the stream, so a
// message body of any size passes through without a fixed limit and costs
// only the memory the server actually sends.
class ResponseReader {
public:
    // `stream` must outlive the reader or the next attach().
    explicit ResponseReader(net::ByteStream& stream);

    // Reads from another stream from now on and drops every byte still
    // buffered from the old one: after STARTTLS nothing that arrived in
    // plain text may be taken as a server answer.
    void attach(net::ByteStream& stream);

    // One line through its LF, or the first `limit` bytes when no LF comes
    // before; the rest stays for the next read.
    Result<std::string, ImapError> read_line(std::size_t limit);

    // One whole response: a line, and while a line ends in a literal length
    // ("{n}" or "{n+}"), the n literal bytes and the line that goes on after
    // them. The bytes are returned as sent, CR LF and literals included.
    Result<std::string, ImapError> read_response();

private:
    std::size_t buffered() const { return m_buffer.size() - m_start; }
    Result<void, ImapError> fill();
    // Appends what one read of at most `most` bytes yields; the end of the
    // stream is an error here, as every caller still expects bytes.
    Result<std::size_t, ImapError> append_from_stream(std::string& target, std::size_t most);
    // Through the next LF, or `limit` bytes when none comes before.
    Result<void, ImapError> append_line(std::string& out, std::size_t limit);
    Result<void, ImapError> append_literal(std::string& out, std::uint64_t size);

    net::ByteStream* m_stream;
    std::string m_buffer;
    std::size_t m_start = 0;
};

} // namespace qb::imap_client
