#pragma once

#include "net/byte_stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qb::imap_client {

// A ByteStream over bytes in memory (test vectors, fuzz inputs): reads of
// at most `piece` bytes, then the end of the stream; writes go nowhere. The
// bytes must outlive the stream.
class MemoryStream final : public net::ByteStream {
public:
    explicit MemoryStream(std::string_view bytes, std::size_t piece = SIZE_MAX)
        : m_bytes(bytes)
        , m_piece(piece)
    {
    }

    Result<std::size_t, net::StreamError> read_some(std::span<char> buffer) override
    {
        std::size_t size = std::min({ buffer.size(), m_bytes.size(), m_piece });
        std::copy_n(m_bytes.data(), size, buffer.data());
        m_bytes.remove_prefix(size);
        return size;
    }

    Result<void, net::StreamError> write_all(std::string_view) override { return {}; }

private:
    std::string_view m_bytes;
    std::size_t m_piece;
};

} // namespace qb::imap_client
