#pragma once

#include "jobs/verification_summary.h"
#include "util/json.h"
#include "util/result.h"
#include "verification/verification_report.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qb::verification {

// How many migration reports the reports folder keeps.
inline constexpr std::size_t kept_migration_reports = 20;

// Builds the report in the context's language and writes it into `folder`
// (created with its parents) as "<prefix>-<%Y-%m-%d-%H%M>.txt": a UTF-8
// byte-order mark, then the text. A second report of the same language in the
// same minute replaces the first. On success the summary records the path
// and the text; on failure it keeps them empty.
Result<std::filesystem::path> write_verification_report(
    jobs::VerificationSummary& summary, const std::filesystem::path& folder, const ReportContext& context);

// True when the file name starts with any report language's file prefix and
// "-", and ends in ".txt".
bool is_verification_report_name(std::string_view name);

struct ReportFileEntry {
    std::string timestamp; // the "%Y-%m-%d-%H%M" stamp, which sorts by time
    std::filesystem::path path;
};

// The entry as a report file with its time stamp, or nothing when its name
// is not a report's.
std::optional<ReportFileEntry> report_file_entry(const std::filesystem::directory_entry& entry);

// The reports folder of migrations: "reports" beside the logs folder.
std::filesystem::path migration_reports_dir(const std::filesystem::path& logs_dir);

// Deletes the oldest report files of the folder until `kept_migration_reports`
// remain. Other files are never touched; a folder that cannot be listed, or a
// file that cannot be deleted, is passed over.
void prune_verification_reports(const std::filesystem::path& folder);

// Copies the newest verification report at the top of an export `folder`
// next to its `archive`, as "<report name>-<archive name>.txt" (the
// archive's name without its extension; "-2", "-3" … added when the name is
// taken, as nothing is replaced), durable before it returns: the report then
// outlives the folder. Nothing when the folder holds no report.
Result<std::optional<std::filesystem::path>> keep_report_beside_archive(
    const std::filesystem::path& folder, const std::filesystem::path& archive);

// Command `open_verification_report`: opens a report file with the user's
// default application. Only existing regular files with a report's name are
// opened. Resolves with null.
Result<Json> open_verification_report(const std::string& path);

} // namespace qb::verification
