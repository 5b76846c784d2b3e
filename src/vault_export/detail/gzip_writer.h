#pragma once

#include "runtime/join_handle.h"
#include "vault_export/detail/byte_stream.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace qb::vault_export::detail {

// The fixed start of every gzip member we write (RFC 1952 section 2.3): magic,
// method 8 (deflate), no flags, modification time 0, extra flags 4 (fastest
// compression), operating system 255 (unknown).
constexpr std::array<std::uint8_t, 10> gzip_member_header { 0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0x04, 0xff };

// Writes one gzip member at deflate level 1, compressing on all cores the way
// pigz does: the input is cut into blocks that are deflated independently on
// the blocking pool, each primed with the previous block's last 32 KiB as its
// dictionary and ended by a sync flush (byte-aligned, not final), the last
// one by a final block. Joined in order they are one valid deflate stream
// (RFC 1951); the CRC-32s are combined with crc32_combine.
class GzipWriter final : public ByteSink {
public:
    // `out` must outlive the writer. Blocks still compressing when the writer
    // is dropped finish on their own; they hold no reference to it.
    GzipWriter(ByteSink& out, unsigned threads);

    Result<void> write(ByteView bytes) override;
    // Writes the final block and the CRC-32 / ISIZE trailer. Later calls fail.
    Result<void> finish();

    struct CompressedBlock {
        std::vector<std::uint8_t> deflated;
        std::uint32_t crc = 0;
        std::size_t length = 0;
    };

private:
    enum class BlockKind { sync_flushed, final };

    Result<void> submit_block(BlockKind kind);
    Result<void> collect_oldest();
    Result<void> emit(ByteView bytes);
    Result<void> fail(Error error);

    ByteSink& m_out;
    const std::size_t m_max_in_flight;
    std::deque<runtime::JoinHandle<CompressedBlock>> m_in_flight;
    std::vector<std::uint8_t> m_block;
    std::vector<std::uint8_t> m_dictionary;
    std::uint32_t m_crc = 0;
    std::uint64_t m_length = 0;
    bool m_header_written = false;
    std::optional<Error> m_error;
};

} // namespace qb::vault_export::detail
