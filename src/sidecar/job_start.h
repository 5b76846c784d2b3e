#pragma once

#include "imap_client/account_config.h"
#include "jobs/job_options.h"
#include "jobs/job_state.h"
#include "jobs/job_type.h"
#include "preflight/preflight.h"
#include "sidecar/copy_job.h"
#include "util/json.h"
#include "util/result.h"
#include "util/temp_files.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::sidecar {

struct JobStartRequest {
    imap_client::AccountConfig source;
    std::optional<imap_client::AccountConfig> destination;
    std::optional<jobs::LocalDestinationConfig> local_destination;
    jobs::JobType job_type = jobs::JobType::migration;
    jobs::JobOptions options;
    std::string locale = "en";
};

// What the checks without side effects derive for one job.
struct JobPlan {
    // The options' exclusions, then "^name$" (escaped) per virtual folder of
    // the check that was neither excluded nor selected by name.
    std::vector<std::string> exclude_folders;
    std::vector<std::string> job_folders;
    std::optional<std::string> gmail_all_mail;
};

// The pattern matching exactly `name`: a backslash before each of
// \^$.|?*+()[]{}, every other character (non-ASCII too) as it is.
std::string anchored_folder_pattern(std::string_view name);

// Checks the date filters, the check's account (`source_identity_key` against
// the check's) and the selected folders, then derives the plan. Errors are
// the texts the page shows.
Result<JobPlan> plan_job(
    const JobStartRequest& request, const preflight::CheckedMailbox* check, std::string_view source_identity_key);

// What a started job uses of the application.
struct JobServices {
    jobs::JobSlot& slot;
    TempFileRegistry& temp_files;
    // Lists an export folder the explorer may open.
    std::function<void(const std::string&)> add_output_folder;
    // The check after a migration; empty: no check is run.
    CountCheck count_check;
    std::filesystem::path reports_dir;
};

// Command `start_job`: claims the one job slot and starts the local export
// on the blocking pool, or the synchroniser and its task. Null once the job
// runs; on any failure after the slot was claimed, the new job is left not
// running and its token files are gone.
Result<Json> start_job(const JobStartRequest& request, const preflight::CheckedMailbox* check,
    std::string_view source_identity_key, JobServices services);

} // namespace qb::sidecar
