/*
 * Reads from and writes to a connected socket through plain system calls, retrying those that a
 * signal interrupts and turning other failures into io errors with readable text.
 */
#include "net/socket_stream.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace qb::net {

std::string socket_error_text(int error_number)
{
    // On a blocking socket these codes mean that its time-out ran out.
    if (error_number == EAGAIN || error_number == EWOULDBLOCK)
        error_number = ETIMEDOUT;
    return std::strerror(error_number);
}

Result<std::size_t, StreamError> SocketStream::read_some(std::span<char> buffer)
{
    ssize_t received;
    do {
        received = recv(m_fd.get(), buffer.data(), buffer.size(), 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0)
        return StreamError { StreamErrorKind::io, socket_error_text(errno) };
    // A result of 0 is passed on as the end of the stream, so callers should not offer an empty
    // buffer, which also yields 0.
    return static_cast<std::size_t>(received);
}

Result<void, StreamError> SocketStream::write_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t sent = send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            return StreamError { StreamErrorKind::io, socket_error_text(errno) };
        // send may take just a part: if 4000 of 10000 bytes go out, the loop continues with the
        // other 6000. After an error, some bytes may already have been sent.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return {};
}

} // namespace qb::net
