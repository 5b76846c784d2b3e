#pragma once

#include "imap_client/account_config.h"
#include "imap_client/search_criteria.h"
#include "jobs/job_state.h"
#include "jobs/job_type.h"
#include "util/guarded.h"
#include "util/result.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qb::local_export {

// What a backup or archive job hands to the local export, captured by value
// when the job starts.
struct LocalExportJob {
    imap_client::AccountConfig source;
    std::string folder_path; // the destination's parent folder, as the user chose it
    std::string format; // "eml", "mbox" or "pst"
    bool fresh_folder = false;
    jobs::JobType job_type = jobs::JobType::backup;
    std::vector<std::string> folders; // as the server lists them; empty: every folder that is not a view
    bool dry_run = false;
    bool skip_spam_junk_trash = false;
    std::vector<std::string> exclude_patterns;
    imap_client::SearchPlan search_plan;
    std::string language; // the job's locale: report language, renumbered-folder suffix
    // The download's limits, as for a migration; none: no limit.
    std::optional<std::uint32_t> max_messages_per_second;
    std::optional<std::uint64_t> max_bytes_per_second;
};

// True when an exclude pattern occurs in the folder's local name (bytes, case
// kept), or when spam, junk and trash are skipped and the lower-cased name
// holds "spam", "junk", "trash", "papierkorb" or "deleted". An empty pattern
// excludes nothing (it would otherwise match every folder).
bool is_excluded_folder(std::string_view local_name, std::span<const std::string> patterns, bool skip_spam_junk_trash);

// Downloads the source mailbox into the export folder (or, in a dry run, only
// counts it), incrementally, reporting through the job's progress; the job's
// stop flag is read before each message (each folder of a dry run), and the
// connections are opened with the job's network cancellation, so a stop
// also ends a read or write that waits on the server; an error that a stop
// caused ends the run as stopped, never as failed. Ends
// with the check of the copy and its report. Blocks for the whole run: call
// it on the blocking pool. Nothing, or the error text that ended the run.
// `state` must outlive the call.
Result<void> export_mailbox_locally(const LocalExportJob& job, jobs::JobState& state);

// The blocking body of a backup or archive job: runs export_mailbox_locally
// with the job's progress and stop flag and records the outcome: an error
// text goes to `errors` with "ERROR: <text>" and "Job completed with errors."
// in the log lines; then the elapsed time is stored, `finished` set and,
// last, the job's running flag cleared. An exception escaping the export is
// reported as an internal error, never passed on. `state` must outlive the
// call.
void local_export_blocking_job(const LocalExportJob& job, jobs::JobState& state);

} // namespace qb::local_export
