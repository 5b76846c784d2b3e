#pragma once

#include "vault_export/detail/byte_stream.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace qb::vault_export::detail {

// GNU tar format (GNU tar manual, "Basic Tar Format" and "GNU Extensions"):
// 512-byte headers with the GNU magic, numeric fields as zero-padded octal
// ended by a NUL (base-256 when too large), names over 100 bytes carried by a
// "././@LongLink" entry of type 'L'.

constexpr std::size_t tar_block_size = 512;
constexpr std::size_t tar_name_size = 100;

struct TarEntryHeader {
    std::string name;
    std::uint32_t mode = 0644;
    std::uint64_t size = 0;
    std::uint64_t mtime = 0;
    char typeflag = '0';
};

// The 512-byte header of one entry, checksum included.
std::array<std::uint8_t, tar_block_size> encode_tar_header(const TarEntryHeader& entry);

class TarWriter {
public:
    // `out` must outlive the writer.
    explicit TarWriter(ByteSink& out)
        : m_out(out)
    {
    }

    // Writes the entry's header(s); exactly entry.size bytes of data must
    // follow through write_data before the next entry or finish().
    Result<void> begin_entry(const TarEntryHeader& entry);
    Result<void> write_data(ByteView bytes);
    // Two zero blocks end the archive. Later calls fail.
    Result<void> finish();

private:
    Result<void> write_padding();
    Result<void> emit(ByteView bytes);

    ByteSink& m_out;
    std::uint64_t m_data_left = 0;
    std::uint64_t m_data_written = 0;
    std::optional<Error> m_error;
};

} // namespace qb::vault_export::detail
