#pragma once

#include "util/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qb::vault_export {

// The scrypt cost of a vault: work factor 18 + the strength.
enum class ArchiveStrength { standard = 0, strong = 1, maximum = 2 };

// "maximum" and "strong" exactly; anything else, or nothing, is standard.
ArchiveStrength read_archive_strength(const std::optional<std::string>& text);
unsigned work_factor_for(ArchiveStrength strength);

// Seals the folder into a vault: an age v1 file (one scrypt stanza) whose
// payload is one gzip member holding a GNU tar stream of
// collect_files_sorted(source, keep_manifest = true). Written to
// "<output>.part", synced and renamed over `output`; on failure after the
// part file was created it is deleted. Errors are the step texts
// ("Add <name>: …", "Finish tar: …", …) or the full-volume text of the
// output's folder.
Result<void> write_encrypted_archive(const std::filesystem::path& source, const std::filesystem::path& output,
    std::string_view password, ArchiveStrength strength);

// Whether the file starts with the age v1 version line. Error: "Open vault: …".
Result<bool> is_age_file(const std::filesystem::path& vault);

} // namespace qb::vault_export
