/*
 * Opens a listening TCP socket for a test and looks at a socket's state without blocking.
 */
#include "support/loopback.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace qb::test {

LoopbackListener listen_on_loopback(int backlog)
{
    LoopbackListener listener { UniqueFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), 0 };
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener.fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener.fd.get(), backlog), 0);
    // The address was bound with port 0, so the kernel picked a port; getsockname reads it back.
    socklen_t length = sizeof address;
    getsockname(listener.fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    listener.port = ntohs(address.sin_port);
    return listener;
}

bool socket_shows(int fd, short events)
{
    pollfd socket { fd, events, 0 };
    // Timeout 0 returns at once. The mask matters because poll also reports POLLERR and POLLHUP
    // unasked.
    return ::poll(&socket, 1, 0) > 0 && (socket.revents & events) != 0;
}

} // namespace qb::test
