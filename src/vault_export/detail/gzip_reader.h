#pragma once

#include "vault_export/detail/byte_stream.h"

#include <memory>
#include <optional>
#include <vector>

namespace qb::vault_export::detail {

// Reads one gzip member (RFC 1952) and checks its CRC-32 and length trailer.
// Nothing may follow the member: the rest of the input is read to its end,
// so that an encrypted stream below is checked to its last chunk.
class GzipReader final : public ByteSource {
public:
    // `in` must outlive the reader.
    explicit GzipReader(ByteSource& in);
    ~GzipReader();
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;

    Result<std::size_t> read(std::span<std::uint8_t> out) override;

private:
    Result<std::size_t> inflate_some(std::span<std::uint8_t> out);
    Result<void> expect_end_of_input();

    struct Inflater;
    ByteSource& m_in;
    std::unique_ptr<Inflater> m_inflater;
    std::vector<std::uint8_t> m_input;
    bool m_input_ended = false;
    bool m_member_ended = false;
    std::optional<Error> m_error;
};

} // namespace qb::vault_export::detail
