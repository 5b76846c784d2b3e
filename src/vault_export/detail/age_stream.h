#pragma once

#include "vault_export/detail/age_crypto.h"
#include "vault_export/detail/byte_stream.h"

#include <array>
#include <optional>
#include <vector>

namespace qb::vault_export::detail {

// The age v1 payload (age-encryption.org/v1, "Payload"): the STREAM
// construction over ChaCha20-Poly1305 with 64 KiB chunks. The nonce of a
// chunk is an 11-byte big-endian counter and a last-chunk flag byte. Only the
// last chunk may be short, and it is empty only when the whole payload is.

constexpr std::size_t stream_chunk_size = 64 * 1024;

class StreamNonce {
public:
    enum class Chunk { not_last, last };
    std::array<std::uint8_t, aead_nonce_size> for_chunk(Chunk kind) const;
    bool is_first() const { return m_counter == 0; }
    void advance() { ++m_counter; }

private:
    std::uint64_t m_counter = 0; // 2^64 chunks is far beyond any file
};

class StreamWriter final : public ByteSink {
public:
    // `out` must outlive the writer.
    StreamWriter(ByteSink& out, const Key32& payload_key);

    Result<void> write(ByteView bytes) override;
    // Seals the buffered rest as the last chunk. Later calls fail.
    Result<void> finish();

private:
    Result<void> seal_chunk(StreamNonce::Chunk kind);

    ByteSink& m_out;
    ChaChaPoly m_cipher;
    StreamNonce m_nonce;
    std::vector<std::uint8_t> m_plain;
    std::vector<std::uint8_t> m_sealed;
    std::optional<Error> m_error;
};

class StreamReader final : public ByteSource {
public:
    // `in` must outlive the reader.
    StreamReader(ByteSource& in, const Key32& payload_key);

    Result<std::size_t> read(std::span<std::uint8_t> out) override;

private:
    Result<void> open_next_chunk();
    Result<void> expect_end_of_input();

    ByteSource& m_in;
    ChaChaPoly m_cipher;
    StreamNonce m_nonce;
    std::vector<std::uint8_t> m_sealed;
    std::vector<std::uint8_t> m_plain;
    std::size_t m_plain_offset = 0;
    bool m_last_seen = false;
    std::optional<Error> m_error;
};

} // namespace qb::vault_export::detail
