#include "preflight/preflight.h"

#include "runtime/join_handle.h"
#include "util/disk.h"

namespace qb::preflight {

namespace {

// Stands in for a missing destination; its empty host is never contacted.
imap_client::AccountConfig placeholder_destination()
{
    imap_client::AccountConfig account;
    account.encryption = "None";
    account.auth_method = "password";
    return account;
}

} // namespace

Result<Json> run_preflight(const imap_client::AccountConfig& source,
    const std::optional<imap_client::AccountConfig>& destination,
    const std::optional<jobs::LocalDestinationConfig>& local_destination, jobs::JobType job_type, LastPreflight& last)
{
    return run_preflight_with(preflight_worker, source, destination, local_destination, job_type, last);
}

Result<Json> run_preflight_with(const PreflightWorker& worker, const imap_client::AccountConfig& source,
    const std::optional<imap_client::AccountConfig>& destination,
    const std::optional<jobs::LocalDestinationConfig>& local_destination, jobs::JobType job_type, LastPreflight& last)
{
    if (local_destination)
        QB_TRY(require_absolute_destination(local_destination->folder_path));
    // Short file work on the command's own thread.
    bool local_ok = !local_destination || check_local_destination(local_destination->folder_path);

    auto joined = runtime::run_blocking(
        [&worker, source, destination = destination.value_or(placeholder_destination()), local_destination, job_type] {
            return worker(source, destination, local_destination, job_type);
        });
    // An exception that escaped the worker; its text is the task's error.
    if (!joined)
        return Error("Preflight thread failed: " + joined.error().message);
    PreflightResult result = QB_TRY(std::move(*joined));

    if (local_destination) {
        result.destination_reachable = local_ok;
        result.auth_mode_destination = "local";
        result.destination_free_bytes = disk::free_space_bytes(local_destination->folder_path);
    } else {
        result.destination_free_bytes = std::nullopt;
    }

    // The lock only swaps the record; nothing waits while it is held.
    MailboxCheck check { mailbox_identity_key(source), result };
    last.set(std::move(check));
    return preflight_result_json(result);
}

} // namespace qb::preflight
