#pragma once

#include "imap_client/account_config.h"
#include "imap_client/job_folder_count.h"
#include "jobs/job_options.h"
#include "jobs/job_state.h"
#include "jobs/job_type.h"
#include "jobs/verification_summary.h"
#include "log_parser/line_handler.h"
#include "log_parser/run_summary.h"
#include "runtime/join_handle.h"
#include "sidecar/imapsync_args.h"
#include "sidecar/imapsync_child.h"
#include "sidecar/token_files.h"
#include "util/json.h"
#include "util/result.h"
#include "verification/count_check.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qb::sidecar {

// The count check: blocking, run on the blocking pool.
using CountCheck = std::function<jobs::VerificationSummary(const verification::CountCheckInput&)>;

// Everything the copy job's task owns, handed over by the job start.
struct CopyJobRun {
    TokenFiles token_files;
    OutputLines lines;
    std::shared_ptr<jobs::JobState> job;
    std::optional<ImapsyncArgs> gmail_args;
    jobs::JobOptions options;
    EnvironmentPairs environment;
    // The source counted while the copy runs; none: no check after the copy.
    std::optional<runtime::JoinHandle<verification::FolderCounts>> precount;
    std::string criteria;
    imap_client::PerFolderCriteria per_folder_criteria;
    std::string locale;
    // As the page sent them (tokens, not file paths): the check logs in itself.
    imap_client::AccountConfig source;
    imap_client::AccountConfig destination;
    jobs::JobType job_type = jobs::JobType::migration;
    CountCheck count_check;
    std::filesystem::path reports_dir;
};

// The Gmail pass's destination folder: "Gmail Archive", below the trimmed
// destination prefix when there is one.
std::string gmail_archive_folder_name(const jobs::JobOptions& options);

// The copy job's task, to its end: each output line redacted, summarised and
// applied to the progress; the Gmail pass; the count check and its report;
// then the elapsed time, `finished`, `running` false and the token files gone.
// A synchroniser that exits non-zero or dies from a signal that no stop caused
// adds one error naming how it ended. Blocks: run it with spawn_run_job.
void run_job(CopyJobRun run);
void spawn_run_job(CopyJobRun run);

// Command `stop_job`: sets the stop flag, cuts the job's connections, kills
// and reaps the child (with the stop line). A running job stays running (the
// slot taken) until its task has ended, within moments; a job without a
// running task is marked finished. Takes the progress lock only for a child
// or a job that is not running. Error: "Failed to stop job: {}" when the
// child cannot be killed or waited for.
Result<Json> stop_job(jobs::JobSlot& slot);

} // namespace qb::sidecar
