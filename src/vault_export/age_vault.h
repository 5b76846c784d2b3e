#pragma once

#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace qb::vault_export {

namespace detail {
class ByteSource;
class TarReader;
} // namespace detail

// The highest scrypt work factor a restore or a check tries (the age
// command's own default limit); a stanza asking for more is refused.
constexpr unsigned vault_max_work_factor = 22;

// An age vault opened with its password: the tar stream inside the gzip
// member inside the age payload, read from the file through 8 KiB reads.
class OpenedAgeVault {
public:
    ~OpenedAgeVault();
    OpenedAgeVault(const OpenedAgeVault&) = delete;
    OpenedAgeVault& operator=(const OpenedAgeVault&) = delete;

    // Valid while the vault lives.
    detail::TarReader& tar();
    // The tar stream itself, valid while the vault lives.
    detail::ByteSource& decompressed();
    // Bytes read from the vault file so far.
    std::uint64_t bytes_read() const;

    struct Layers;
    explicit OpenedAgeVault(std::unique_ptr<Layers> layers);

private:
    std::unique_ptr<Layers> m_layers;
};

// Opens the file, parses the age header and tries the password (work factors
// up to 22). Errors: "Open vault: …", "Not a valid .qbvault file: …" (the
// header cannot be read), and the wrong-password text for every failure to
// obtain the file key.
Result<std::unique_ptr<OpenedAgeVault>> open_age_vault(const std::filesystem::path& vault, std::string_view password);

// Reads what follows the tar end marker to the end of the stream, so that the
// gzip trailer and the age stream's last chunk are checked. Error: "Archive
// damaged or incomplete: …".
Result<void> finish_archive_stream(OpenedAgeVault& vault);

} // namespace qb::vault_export
