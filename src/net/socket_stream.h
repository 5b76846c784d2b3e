#pragma once

#include "net/byte_stream.h"
#include "util/unique_fd.h"

namespace qb::net {

// A plain TCP stream. Writes use MSG_NOSIGNAL, so a peer that has gone away
// yields EPIPE instead of killing the process with SIGPIPE.
class SocketStream final : public ByteStream {
public:
    explicit SocketStream(UniqueFd fd)
        : m_fd(std::move(fd))
    {
    }

    Result<std::size_t, StreamError> read_some(std::span<char> buffer) override;
    Result<void, StreamError> write_all(std::string_view bytes) override;

    // Hands the socket over (to a TLS stream after STARTTLS); the stream is
    // unusable afterwards.
    UniqueFd release_fd() { return std::move(m_fd); }

private:
    UniqueFd m_fd;
};

// The text for a failed socket call; a time-out of SO_RCVTIMEO/SO_SNDTIMEO
// (EAGAIN) reads as "Connection timed out" rather than "Resource temporarily
// unavailable".
std::string socket_error_text(int error_number);

} // namespace qb::net
