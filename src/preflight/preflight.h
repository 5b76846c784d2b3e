#pragma once

#include "imap_client/account_config.h"
#include "jobs/job_options.h"
#include "jobs/job_type.h"
#include "util/guarded.h"
#include "util/json.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qb::preflight {

// One listed folder of the checked source.
struct FolderDetail {
    std::string name; // raw IMAP name, as start_job compares it
    std::string display_name;
    std::uint32_t messages = 0;
    std::uint64_t size_estimate = 0;
    bool size_exact = false;
    std::optional<std::string> special_use; // key left out when none
    std::optional<std::uint32_t> existing_messages; // null without a readable earlier export

    bool operator==(const FolderDetail&) const = default;
};

// The mailbox check's answer; written with its keys in this order.
struct PreflightResult {
    bool source_reachable = false;
    bool destination_reachable = false;
    std::uint64_t source_mailbox_estimated_bytes = 0; // non-virtual folders only
    std::uint32_t total_messages = 0; // non-virtual folders only
    std::uint32_t folder_count = 0;
    std::vector<std::string> folders;
    std::vector<FolderDetail> folder_details;
    std::vector<std::string> warnings;
    std::vector<std::string> blockers;
    std::string auth_mode_source = "password";
    std::string auth_mode_destination = "password";
    jobs::JobType job_type = jobs::JobType::migration;
    bool source_will_remain_unchanged = true;
    std::uint32_t existing_messages = 0;
    std::uint32_t new_messages = 0;
    bool is_incremental = false;
    std::optional<std::string> existing_created;
    std::optional<std::uint64_t> destination_free_bytes;
    std::optional<std::string> output_dir;
    std::optional<std::uint64_t> destination_messages;

    bool operator==(const PreflightResult&) const = default;
};

Json folder_detail_json(const FolderDetail& detail);
Json preflight_result_json(const PreflightResult& result);

// What a job start reads of the stored mailbox check.
struct CheckedFolder {
    std::string name; // the raw IMAP name
    std::optional<std::string> special_use; // "all", "flagged", … or none
};

struct CheckedMailbox {
    std::string identity_key;
    std::vector<CheckedFolder> details; // in the check's order
    std::vector<std::string> folders; // the check's folder list
};

// The remembered check: whose mailbox it measured and what it answered.
struct MailboxCheck {
    std::string identity_key;
    PreflightResult result;
};

// The application's last check. Replaced whole under its lock, never edited
// in place and never held across blocking work.
using LastPreflight = Guarded<std::optional<MailboxCheck>>;

// "email|username|imaphost|port": the three texts trimmed of Unicode white
// space and fully lower-cased. No secret takes part.
std::string mailbox_identity_key(const imap_client::AccountConfig& account);

// What a job start may rely on of the stored check, for the account with
// `identity_key`: nothing when no check is stored or its source could not be
// reached (such a check lists no folders, so a full copy would lose the
// virtual-folder exclusions).
std::optional<CheckedMailbox> checked_mailbox(const LastPreflight& last);

// A destination folder is an absolute path: a relative one would name a
// folder below whatever the program's working folder happens to be. Error:
// "The destination folder must be an absolute path."
Result<void> require_absolute_destination(const std::filesystem::path& folder);

// Whether a job can write into the folder: created with its parents when
// missing, then a fresh probe file is created exclusively (never through a
// link), written and removed. A relative path fails and creates nothing.
bool check_local_destination(const std::filesystem::path& folder);

// The blocking half of the check: source probe and scan, an earlier export,
// the destination's probe and count. Every field but destinationFreeBytes.
Result<PreflightResult> preflight_worker(imap_client::AccountConfig source, imap_client::AccountConfig destination,
    std::optional<jobs::LocalDestinationConfig> local_destination, jobs::JobType job_type);

// Command `run_preflight`; stores the check in `last` when it succeeds. A
// relative local destination folder fails it before anything runs.
Result<Json> run_preflight(const imap_client::AccountConfig& source,
    const std::optional<imap_client::AccountConfig>& destination,
    const std::optional<jobs::LocalDestinationConfig>& local_destination, jobs::JobType job_type, LastPreflight& last);

// The command with another blocking half in place of preflight_worker: the
// seam through which tests reach a worker that ends abnormally.
using PreflightWorker = std::function<Result<PreflightResult>(imap_client::AccountConfig, imap_client::AccountConfig,
    std::optional<jobs::LocalDestinationConfig>, jobs::JobType)>;
Result<Json> run_preflight_with(const PreflightWorker& worker, const imap_client::AccountConfig& source,
    const std::optional<imap_client::AccountConfig>& destination,
    const std::optional<jobs::LocalDestinationConfig>& local_destination, jobs::JobType job_type, LastPreflight& last);

} // namespace qb::preflight
