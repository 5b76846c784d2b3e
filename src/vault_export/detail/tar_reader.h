#pragma once

#include "vault_export/detail/byte_stream.h"
#include "vault_export/detail/tar_writer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qb::vault_export::detail {

// Reads tar archives as GNU tar and POSIX pax tools write them: ustar headers
// (with the ustar name prefix), GNU long names ('L') and long link names
// ('K'), pax extended headers ('x') for path and size, base-256 numbers.
// Other entry kinds are reported with their type so callers can skip them.

enum class TarEntryKind { regular_file, directory, other };

struct TarEntry {
    TarEntryKind kind = TarEntryKind::other;
    char typeflag = '0';
    std::string path; // raw bytes as stored; a pax path may hold NUL bytes
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
};

// Extended headers larger than this are refused: real ones hold a path.
constexpr std::uint64_t tar_max_extended_header = 1024 * 1024;

// No file can hold more than 2^63 - 1 bytes (off_t), so an entry that claims
// more cannot be in the archive; refusing it also keeps size plus padding
// from wrapping around.
constexpr std::uint64_t tar_max_entry_size = (std::uint64_t { 1 } << 63) - tar_block_size;

class TarReader {
public:
    // `in` must outlive the reader.
    explicit TarReader(ByteSource& in)
        : m_in(in)
    {
    }

    // The next entry, or nullopt at the end-of-archive marker. Data of the
    // previous entry that was not read is skipped. A size beyond
    // tar_max_entry_size is an error.
    Result<std::optional<TarEntry>> next();
    // The current entry's data; 0 once all of it was read.
    Result<std::size_t> read_data(std::span<std::uint8_t> out);

private:
    Result<void> skip_rest_of_entry();
    Result<std::string> read_extended_data(std::uint64_t size);

    ByteSource& m_in;
    std::uint64_t m_data_left = 0;
    std::uint64_t m_padding_left = 0;
};

} // namespace qb::vault_export::detail
