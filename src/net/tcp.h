#pragma once

#include "net/cancellation.h"
#include "util/result.h"
#include "util/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace qb::net {

// Callers word their messages by the kind: a silent host, a closed port, or
// anything else (name resolution included).
enum class ConnectFailure { timed_out, refused, other };

struct ConnectError {
    ConnectFailure kind = ConnectFailure::other;
    std::string message; // the resolver's or the system's text
};

// Resolves `host` with the system resolver and tries each address in the
// resolver's order, each within `timeout`; the first that connects wins, and
// when all fail the last address's error is returned. A resolution without
// addresses fails with "DNS lookup failed for <host>:<port>". A cancel of
// `cancellation` ends a connect under way, and no connect begins after it.
Result<UniqueFd, ConnectError> tcp_connect(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout,
    const Cancellation& cancellation = {});

// Bounds every later read and write on the socket (SO_RCVTIMEO/SO_SNDTIMEO);
// a failure to set them is ignored, as the socket still works without them.
void set_io_timeouts(int fd, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout);

} // namespace qb::net
