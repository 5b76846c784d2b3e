#pragma once

#include "util/result.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace qb::net {

// Why a stream operation failed: the operating system's socket layer, or TLS.
enum class StreamErrorKind { io, tls };

struct StreamError {
    StreamErrorKind kind = StreamErrorKind::io;
    std::string message;
};

// A connected, blocking byte stream (a TCP socket, or TLS over one). Every
// read and write is bounded by the socket's time-outs, so no call blocks for
// ever; a time-out is an io error.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    // Reads at least one byte into `buffer`; 0 means the peer ended the stream.
    virtual Result<std::size_t, StreamError> read_some(std::span<char> buffer) = 0;

    virtual Result<void, StreamError> write_all(std::string_view bytes) = 0;
};

} // namespace qb::net
