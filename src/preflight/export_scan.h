#pragma once

// What the check reads of an earlier export in the folder a local job would
// write to. Reads only: nothing in the export folder is created or renamed.

#include "export_files/export_format.h"
#include "imap_client/folders.h"
#include "jobs/job_options.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace qb::preflight {

// How a local format names its files, as a job start chooses the folder.
export_files::ExportFormat export_format_of(jobs::LocalFormat format);

struct FolderCount {
    std::string name;
    std::uint64_t message_count = 0;
};

// The part of ".manifest.json" the check reads.
struct ManifestCounts {
    std::string created;
    std::vector<FolderCount> folders;
};

// Strict: a repeated key, a value of the wrong type (a negative or fractional
// count too), a folder without "name" or trailing content gives nothing.
// Other keys are skipped whatever they hold.
std::optional<ManifestCounts> read_manifest_counts(std::istream& input);

// RFC 3339 text as the same instant in UTC with milliseconds and "Z"; nothing
// when the text is no RFC 3339 date-time.
std::optional<std::string> created_in_utc(std::string_view text);

struct ExistingExport {
    std::uint32_t existing_messages = 0;
    std::vector<std::optional<std::uint32_t>> per_folder; // parallel to the folders
    std::optional<std::string> created;
};

// The earlier export in `output_dir`, for the listed folders in order; every
// per-folder count none when no export is there.
ExistingExport scan_existing_export(const std::filesystem::path& output_dir, jobs::LocalFormat format,
    const std::vector<imap_client::FolderEntry>& folders);

} // namespace qb::preflight
