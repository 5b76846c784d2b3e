#pragma once

#include "util/json.h"
#include "util/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qb::vault_export {

// Packs collect_files_sorted(source, keep_manifest = true) into a ZIP archive
// that is the same byte for byte for the same folder content. Written to
// "<output>.part" (a link there is not followed), synced and renamed over
// `output`; on failure the part file is removed. A second call for the same
// output while one runs is refused with "BUSY". Errors are the step texts
// ("ZIP start file: …", "Read file: …", "ZIP write: …", "ZIP finish: …",
// "Write ZIP: …", "Rename archive: …") or the full-volume text of the
// output's folder.
Result<void> write_zip_archive(const std::filesystem::path& source, const std::filesystem::path& output);

// The command (main window): checks the output path, then writes on the
// blocking pool. Resolves with null.
Result<Json> create_zip_archive(
    const std::string& source_dir, const std::string& output_path, std::optional<bool> overwrite);

} // namespace qb::vault_export
