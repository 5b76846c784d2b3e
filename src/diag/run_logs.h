#pragma once

#include "jobs/job_state.h"
#include "util/json.h"
#include "util/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qb::diag {

// "<application folder>/logs": the run logs, and the files a job keeps there.
std::filesystem::path logs_dir();

// A run log's name: "run-<local time>-<job word>.log".
bool is_run_log_name(const std::filesystem::path& entry);
// The run logs in `folder`, oldest first (byte order of the names, which
// begin with their time stamp); empty when the folder cannot be read.
std::vector<std::filesystem::path> list_run_logs(const std::filesystem::path& folder);

// Up to the first 12 ASCII letters and digits of `mode`; "job" when none.
std::string run_log_job_word(std::string_view mode);

// The header lines, a line of 40 dashes and the job's output, every line
// masked; more than 20000 output lines keep the first and last 10000.
std::string run_log_content(const std::vector<std::string>& header, const std::vector<std::string>& body);

// Commands.
Result<Json> save_run_log(jobs::JobSlot& slot, const std::vector<std::string>& header, std::string_view mode);
Json newest_run_log();
Result<Json> open_logs_folder();
Json get_debug_log(jobs::JobSlot& slot);

} // namespace qb::diag
