#pragma once

#include "vault_export/detail/byte_stream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qb::vault_export::detail {

class FileSink;

// Writes a ZIP archive (PKWARE APPNOTE 6.3) the same way every time: entries
// deflated at level 6, dated 1980-01-01 00:00, Unix mode 0644, and in the
// ZIP64 form throughout: every local header holds 0xFFFFFFFF sizes and a
// ZIP64 extra field whose sizes, like the CRC-32, are written back once the
// entry's data is complete, so no data descriptor follows the data. The
// central directory uses 32-bit fields where values fit and a ZIP64 extra
// for those that do not; the ZIP64 end records follow when the entry count,
// the directory's size or its offset does not fit the classic end record.
class ZipWriter {
public:
    // `out` must be a new, empty file and outlive the writer.
    explicit ZipWriter(FileSink& out);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Completes the previous entry, then writes the local header of the next.
    Result<void> start_entry(std::string name);
    Result<void> write_data(ByteView bytes);
    // Completes the last entry, writes the central directory and the end
    // records. Later calls fail.
    Result<void> finish();

#ifdef QB_TEST_BUILD
    // Treats values from these limits on as too large for the classic
    // fields, so that the ZIP64 forms can be tested without 4 GiB of data.
    void test_only_set_limits(std::uint64_t limit32, std::uint64_t limit16);
#endif

    struct Entry {
        std::string name;
        std::uint16_t flags = 0;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t uncompressed = 0;
        std::uint64_t offset = 0;
    };

private:
    Result<void> complete_entry();
    Result<void> deflate_into_output(ByteView input, bool finish);
    Result<void> emit(ByteView bytes);
    Result<void> fail(Error error);
    bool fits32(std::uint64_t value) const
    {
        return value < m_limit32;
    }
    std::vector<std::uint8_t> central_header(const Entry& entry) const;
    Result<void> write_end_records(std::uint64_t directory_offset, std::uint64_t directory_size);

    struct Deflater;
    FileSink& m_out;
    std::unique_ptr<Deflater> m_deflater;
    std::vector<Entry> m_entries;
    bool m_entry_open = false;
    std::uint64_t m_offset = 0;
    std::vector<std::uint8_t> m_compressed;
    std::uint64_t m_limit32 = 0xFFFFFFFF;
    std::uint64_t m_limit16 = 0xFFFF;
    std::optional<Error> m_error;
};

} // namespace qb::vault_export::detail
