#include "preflight/export_scan.h"
#include "preflight/preflight.h"

#include "export_files/export_folder_choice.h"
#include "imap_client/connection_test.h"
#include "imap_client/folder_sizes.h"
#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "imap_client/mailbox_search.h"
#include "runtime/channel.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace qb::preflight {

namespace {

using imap_client::AccountConfig;
using imap_client::FolderEntry;
using jobs::JobType;
using jobs::LocalDestinationConfig;
using Clock = std::chrono::steady_clock;
using CountChannel = runtime::Channel<std::optional<std::uint64_t>>;

// The destination is counted only as long as this, between folders, and the
// check waits no longer for the count.
constexpr std::chrono::seconds destination_count_limit { 10 };
// Linux thread names hold 15 characters.
constexpr const char* count_thread_name = "preflight-count";

std::optional<std::filesystem::path> preflight_output_dir(
    const AccountConfig& source, JobType job_type, const std::optional<LocalDestinationConfig>& local)
{
    if (job_type == JobType::migration || !local)
        return std::nullopt;
    auto format = export_format_of(local->format);
    auto dir = export_files::export_destination_dir(local->folder_path, jobs::job_type_name(job_type), format,
        source.email, source.imap_host, local->fresh_folder.value_or(false));
    if (!dir)
        return std::nullopt;
    return *dir;
}

std::optional<std::string> path_text(const std::optional<std::filesystem::path>& path)
{
    // Serialised with invalid bytes replaced, as every JSON text is.
    return path ? std::optional<std::string>(path->string()) : std::nullopt;
}

PreflightResult unreachable_result(std::string probe_error, JobType job_type, std::optional<std::string> output_dir)
{
    PreflightResult result;
    result.blockers.push_back(std::move(probe_error));
    result.job_type = job_type;
    result.output_dir = std::move(output_dir);
    return result;
}

// LIST and the sizes of every folder over the probe's session, then LOGOUT.
Result<std::vector<FolderEntry>> scan_source(imap_client::ImapSession& session)
{
    auto folders = QB_TRY(imap_client::list_folders(session));
    std::vector<std::string> names;
    for (const FolderEntry& folder : folders)
        names.push_back(folder.name);
    auto sizes = QB_TRY(imap_client::folder_sizes(session, names));
    for (std::size_t index = 0; index < folders.size(); ++index) {
        folders[index].size_estimate = sizes[index].bytes;
        folders[index].messages = sizes[index].messages;
        folders[index].size_exact = sizes[index].exact;
    }
    (void)imap_client::imap_logout(session);
    return folders;
}

// The complete count over the non-virtual folders, or none; a partial count
// is never sent. Owns everything it uses: the worker may be gone when it ends.
void destination_count_thread(
    AccountConfig destination, Clock::time_point deadline, std::shared_ptr<CountChannel> sender)
{
    ::pthread_setname_np(::pthread_self(), count_thread_name);
    auto count = [&]() -> std::optional<std::uint64_t> {
        auto session = imap_client::imap_connect(destination);
        if (!session)
            return std::nullopt;
        auto folders = imap_client::list_folders(*session);
        if (!folders)
            return std::nullopt;
        std::uint64_t total = 0;
        for (const FolderEntry& folder : *folders) {
            if (imap_client::is_virtual_folder(folder.special_use))
                continue;
            if (Clock::now() >= deadline) {
                (void)imap_client::imap_logout(*session);
                return std::nullopt;
            }
            auto messages = imap_client::count_folder_messages(*session, folder.name, "");
            if (!messages)
                return std::nullopt;
            total += messages->value_or(0);
        }
        (void)imap_client::imap_logout(*session);
        return total;
    }();
    // A closed channel means the worker stopped waiting; the count is dropped.
    (void)sender->send(count);
}

std::optional<std::uint64_t> count_destination(const AccountConfig& destination)
{
    auto channel = std::make_shared<CountChannel>(1);
    auto deadline = Clock::now() + destination_count_limit;
    try {
        std::thread(destination_count_thread, destination, deadline, channel).detach();
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    auto count = channel->receive_for(destination_count_limit);
    channel->close();
    return count.value_or(std::nullopt);
}

} // namespace

Result<PreflightResult> preflight_worker(AccountConfig source, AccountConfig destination,
    std::optional<LocalDestinationConfig> local_destination, JobType job_type)
{
    auto output_dir = preflight_output_dir(source, job_type, local_destination);
    // The source probe is the scan's own connect and login (probe_connection
    // without its LOGOUT, the same error text): one TLS handshake and login
    // fewer than probing on a connection of its own.
    auto session = imap_client::imap_connect(source);
    if (!session)
        return unreachable_result(std::move(session.error().message), job_type, path_text(output_dir));

    auto folders = QB_TRY(scan_source(*session));

    PreflightResult result;
    result.source_reachable = true;
    result.job_type = job_type;
    result.folder_count = static_cast<std::uint32_t>(std::min<std::size_t>(folders.size(), UINT32_MAX));
    std::uint64_t total_messages = 0;
    for (const FolderEntry& folder : folders) {
        result.folders.push_back(folder.name);
        if (imap_client::is_virtual_folder(folder.special_use))
            continue;
        total_messages += folder.messages;
        result.source_mailbox_estimated_bytes += folder.size_estimate;
    }
    // A 32-bit field: saturates rather than wrapping to a small number.
    result.total_messages = static_cast<std::uint32_t>(std::min<std::uint64_t>(total_messages, UINT32_MAX));

    ExistingExport existing;
    existing.per_folder.assign(folders.size(), std::nullopt);
    if (local_destination && output_dir)
        existing = scan_existing_export(*output_dir, local_destination->format, folders);
    result.existing_messages = existing.existing_messages;
    result.new_messages
        = result.total_messages > result.existing_messages ? result.total_messages - result.existing_messages : 0;
    result.is_incremental = result.existing_messages > 0;
    result.existing_created = existing.created;

    for (std::size_t i = 0; i < folders.size(); ++i) {
        const FolderEntry& folder = folders[i];
        result.folder_details.push_back({ folder.name, folder.display_name, folder.messages, folder.size_estimate,
            folder.size_exact, folder.special_use, existing.per_folder[i] });
    }

    result.destination_reachable = true;
    if (job_type == JobType::migration && !destination.imap_host.empty()) {
        // Only reachability counts here; the probe's text is not shown.
        if (!imap_client::probe_connection(destination).ok)
            result.destination_reachable = false;
        else
            result.destination_messages = count_destination(destination);
    }

    result.auth_mode_source = source.auth_method;
    result.auth_mode_destination = job_type == JobType::migration ? destination.auth_method : "local";
    result.output_dir = path_text(output_dir);
    return result;
}

} // namespace qb::preflight
