#pragma once

#include "export_files/export_format.h"
#include "util/result.h"

#include <ctime>
#include <filesystem>
#include <string_view>

namespace qb::export_files {

// Chooses the export folder (export_destination_dir) and creates it. A new
// folder gets ".backup_info" (source, host, job type, format, creation time);
// an existing one gets ".last_run" rewritten. Failures to write those two files
// are ignored: they only describe the folder. Returns the export folder.
Result<std::filesystem::path> write_backup_info(const std::filesystem::path& destination, std::string_view job_type,
    ExportFormat format, std::string_view email, std::string_view imap_host, bool fresh_folder, std::time_t now);

} // namespace qb::export_files
