#pragma once

#include "vault_export/detail/byte_stream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct zip;
struct zip_file;

namespace qb::vault_export::detail {

// One entry's data being read; the archive it came from must outlive it.
class ZipEntryReader final : public ByteSource {
public:
    explicit ZipEntryReader(zip_file* file);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    Result<std::size_t> read(std::span<std::uint8_t> out) override;

private:
    zip_file* m_file;
};

// A ZIP archive held in memory, read through libzip in central-directory
// order. Error texts are libzip's.
class ZipArchiveReader {
public:
    // `bytes` must outlive the reader.
    static Result<std::unique_ptr<ZipArchiveReader>> open(ByteView bytes);
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    std::uint64_t entry_count() const;
    // The stored name, cut at its first NUL, as UTF-8.
    std::string name(std::uint64_t index) const;
    // The declared uncompressed size, when the entry's record can be read.
    std::optional<std::uint64_t> declared_size(std::uint64_t index) const;
    // Fails for encrypted entries and compression methods libzip lacks.
    Result<std::unique_ptr<ZipEntryReader>> open_entry(std::uint64_t index);

    explicit ZipArchiveReader(zip* archive);

private:
    zip* m_archive;
};

} // namespace qb::vault_export::detail
