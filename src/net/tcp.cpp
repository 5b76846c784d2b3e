/*
 * Opens outgoing TCP connections with a time limit and a way to cancel them, and sets the read and
 * write limits of a connected socket. The resolver's addresses are tried in turn, each on a fresh
 * non-blocking socket, so that the wait can be bounded with poll. Failures travel as errno values
 * until they are turned into a ConnectError. A socket handed to the caller is blocking again,
 * which the later I/O limits rely on.
 */
#include "net/tcp.h"

#include "net/socket_stream.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <memory>

namespace qb::net {

namespace {

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

// ETIMEDOUT covers both a wait that ran out here and a time-out reported by the system. A cancel
// arrives as ECANCELED and so gets the kind "other".
ConnectError error_from_errno(int error_number)
{
    ConnectFailure kind = ConnectFailure::other;
    if (error_number == ETIMEDOUT)
        kind = ConnectFailure::timed_out;
    else if (error_number == ECONNREFUSED)
        kind = ConnectFailure::refused;
    return { kind, socket_error_text(error_number) };
}

// Waits for a non-blocking connect; 0 on success, else the errno.
int finish_connect(int fd, std::chrono::milliseconds timeout)
{
    pollfd waiting { fd, POLLOUT, 0 };
    int ready;
    do {
        ready = poll(&waiting, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return ETIMEDOUT;
    // poll and getsockopt report their own failures through errno, which has to be read before
    // another call changes it.
    if (ready < 0)
        return errno;
    // POLLOUT only says that the attempt is over, not that it succeeded. SO_ERROR holds the
    // outcome: 0 when connected, ECONNREFUSED for a closed port.
    int error_number = 0;
    socklen_t length = sizeof error_number;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error_number, &length) != 0)
        return errno;
    return error_number;
}

Result<UniqueFd, ConnectError> connect_one(
    const addrinfo& address, std::chrono::milliseconds timeout, const Cancellation& cancellation)
{
    // Declared before the watch, so on an error return the watch is destroyed first, while the
    // descriptor is still open.
    UniqueFd fd(socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol));
    if (!fd.valid())
        return error_from_errno(errno);
    // A cancel shuts the socket down, which ends the wait below at once.
    auto watch = cancellation.watch(fd.get());
    if (!watch)
        return error_from_errno(ECANCELED);
    int error_number = 0;
    if (connect(fd.get(), address.ai_addr, address.ai_addrlen) != 0)
        error_number = errno == EINPROGRESS ? finish_connect(fd.get(), timeout) : errno;
    // A cancel may come just as the connect succeeds; this check keeps such a socket from being
    // returned as connected.
    if (error_number == 0 && cancellation.cancelled())
        error_number = ECANCELED;
    if (error_number != 0)
        return error_from_errno(error_number);
    // Without this step a read with no data waiting would fail with EAGAIN at once instead of
    // blocking up to SO_RCVTIMEO.
    int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return error_from_errno(errno);
    return fd;
}

} // namespace

Result<UniqueFd, ConnectError> tcp_connect(
    std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout, const Cancellation& cancellation)
{
    std::string host_text(host);
    std::string port_text = std::to_string(port);
    // AF_UNSPEC admits IPv4 and IPv6; SOCK_STREAM avoids repeated entries for other socket types.
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int status = getaddrinfo(host_text.c_str(), port_text.c_str(), &hints, &found);
    if (status != 0) {
        // Only EAI_SYSTEM leaves its cause in errno; the other codes have their text in
        // gai_strerror.
        std::string text = status == EAI_SYSTEM ? socket_error_text(errno) : gai_strerror(status);
        return ConnectError { ConnectFailure::other, text };
    }
    AddrInfoList addresses(found);
    if (!found)
        return ConnectError { ConnectFailure::other, "DNS lookup failed for " + host_text + ":" + port_text };

    ConnectError last;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        auto connected = connect_one(*address, timeout, cancellation);
        if (connected)
            return std::move(connected).value();
        last = connected.error();
        if (cancellation.cancelled())
            break;
    }
    return last;
}

void set_io_timeouts(int fd, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout)
{
    // Splits into whole seconds and microseconds: 1500 ms becomes 1 s and 500000 µs. Zero means no
    // limit.
    auto to_timeval = [](std::chrono::milliseconds duration) {
        return timeval { static_cast<time_t>(duration.count() / 1000),
            static_cast<suseconds_t>(duration.count() % 1000 * 1000) };
    };
    timeval read_limit = to_timeval(read_timeout);
    timeval write_limit = to_timeval(write_timeout);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &read_limit, sizeof read_limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &write_limit, sizeof write_limit);
}

} // namespace qb::net
