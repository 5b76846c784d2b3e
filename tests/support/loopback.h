#pragma once

#include "util/unique_fd.h"

#include <cstdint>

namespace qb::test {

struct LoopbackListener {
    UniqueFd fd;
    std::uint16_t port = 0;
};

// A TCP socket listening on 127.0.0.1 at a free port.
LoopbackListener listen_on_loopback(int backlog);

// Whether poll(2) reports any of `events` on the socket now: POLLRDHUP once
// the peer's close has arrived, POLLERR or POLLHUP once it reset the
// connection.
bool socket_shows(int fd, short events);

} // namespace qb::test
