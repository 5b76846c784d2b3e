#pragma once

#include "util/json.h"
#include "util/result.h"
#include "vault_export/output_folders.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qb::vault_export {

// Nothing for a folder holding one mail format and no archives, else
// "MIXED_EXPORT_FOLDER:eml+mbox" (both ".eml" and ".mbox" files) or
// "MIXED_EXPORT_FOLDER:archives" (a ".zip" or ".qbvault" file), from the
// names below the folder at any depth (links to folders followed once).
std::optional<std::string> classify_export_folder(const std::filesystem::path& folder);

// The command (main window only): deletes an export folder once it is known
// to be ours, checked against exactly this vault, unchanged since, and not
// mixed. Each refusal is a fixed text and deletes nothing. Before the folder
// goes, its newest verification report is kept beside the archive; answers
// {reportPath}: that copy's path, or null when the folder held no report.
Result<Json> delete_plain_export(
    const std::string& source_dir, const std::string& vault_path, const OutputFolders& outputs);

} // namespace qb::vault_export
