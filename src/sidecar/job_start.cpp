/*
 * Starts a job in three stages: derive a plan without side effects, claim the single job slot,
 * then launch either the local export or the imapsync migration. The plan comes from the stored
 * mailbox check and settles which folders are excluded, listed or left to a separate Gmail pass.
 * Both launch paths return while the work goes on in the background, sharing the job state with
 * it. Until a path marks the guard as handed over, any return resets the running flag, so a failed
 * start does not block the next one.
 */
#include "sidecar/job_start.h"

#include "export_files/export_folder_choice.h"
#include "export_files/export_format.h"
#include "imap_client/folders.h"
#include "imap_client/job_folder_count.h"
#include "imap_client/search_criteria.h"
#include "local_export/export_driver.h"
#include "runtime/thread_pool.h"
#include "sidecar/imapsync_args.h"
#include "sidecar/imapsync_child.h"
#include "sidecar/job_search.h"
#include "sidecar/token_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace qb::sidecar {

namespace {

constexpr std::string_view check_missing
    = "The mailbox check is missing or belongs to another account. Please run the check (step 3) again.";
constexpr std::string_view folders_differ
    = "The selected folders do not match the last check. Please run the check (step 3) again.";

// Exact comparison; an empty list contains nothing.
bool listed(const std::vector<std::string>& list, std::string_view name)
{
    return std::ranges::find(list, name) != list.end();
}

// Clears the new job's running flag on every way out but a handed-over job.
struct StartGuard {
    std::shared_ptr<jobs::JobState> job;
    bool handed_over = false;
    ~StartGuard()
    {
        if (!handed_over)
            job->running.store(false);
    }
};

// The return after the switch is reached only by a value outside the enumerators.
std::string_view format_text(jobs::LocalFormat format)
{
    switch (format) {
    case jobs::LocalFormat::eml:
        return "eml";
    case jobs::LocalFormat::mbox:
        return "mbox";
    case jobs::LocalFormat::pst:
        return "pst";
    }
    return "eml";
}

Result<Json> start_local_export(const JobStartRequest& request, const JobPlan& plan,
    std::shared_ptr<jobs::JobState> job, JobServices& services, StartGuard& guard)
{
    if (!request.local_destination)
        return Error("Local destination is required for backup/archive jobs.");
    const jobs::LocalDestinationConfig& local = *request.local_destination;
    const jobs::JobOptions& options = request.options;
    bool fresh = local.fresh_folder.value_or(false);
    std::string format(format_text(local.format));
    // A dry run skips this block, so no output folder is listed for it.
    if (!options.dry_run) {
        auto folder = export_files::export_destination_dir(local.folder_path, jobs::job_type_name(request.job_type),
            export_files::export_format_from_text(format), request.source.email, request.source.imap_host, fresh);
        // The export reports a folder it cannot choose itself; only a chosen
        // folder is listed for the explorer.
        if (folder && services.add_output_folder)
            services.add_output_folder(folder->string());
    }
    local_export::LocalExportJob export_job;
    export_job.source = request.source;
    export_job.folder_path = local.folder_path;
    export_job.format = format;
    export_job.fresh_folder = fresh;
    export_job.job_type = request.job_type;
    export_job.folders = plan.job_folders;
    export_job.dry_run = options.dry_run;
    export_job.skip_spam_junk_trash = options.skip_spam_junk_trash;
    // Only the user's plain names: the anchored patterns are the synchroniser's.
    for (const std::string& entry : plan.exclude_folders) {
        if (!entry.starts_with("^"))
            export_job.exclude_patterns.push_back(entry);
    }
    export_job.search_plan = export_search_criteria(options, request.source.imap_host);
    export_job.language = request.locale;
    export_job.max_messages_per_second = options.max_messages_per_second;
    // The task owns its export description and a share of the job state, because the request and
    // this call's locals may be gone before it runs.
    export_job.max_bytes_per_second = jobs::max_bytes_per_second(options);
    (void)runtime::spawn_on(runtime::blocking(),
        [export_job = std::move(export_job), job] { local_export::local_export_blocking_job(export_job, *job); });
    // From here on the task answers for the running flag, so the guard must leave it alone.
    guard.handed_over = true;
    return Json(nullptr);
}

// Everything that can be refused is checked before the child process starts. Early returns destroy
// the local token files and leave the guard to clear the running flag.
Result<Json> start_migration(const JobStartRequest& request, const JobPlan& plan, std::shared_ptr<jobs::JobState> job,
    JobServices& services, StartGuard& guard)
{
    if (!request.destination)
        return Error("Destination IMAP account is required for migration jobs.");
    const jobs::JobOptions& page_options = request.options;
    TokenizedAccounts accounts = QB_TRY(write_access_token_file(request.source, *request.destination));
    register_temp_files(accounts.files, services.temp_files);

    // The working copy carries the plan's exclusions, which include the anchored patterns for
    // virtual folders; the page's own options stay unchanged for the run record below.
    jobs::JobOptions options = page_options;
    options.exclude_folders = plan.exclude_folders;
    ImapsyncArgs args = build_imapsync_args(accounts.source, accounts.destination, options);
    QB_TRY(check_source_safe(args));
    // A run that only reports folder sizes gets no archive pass, even if the plan found an All
    // Mail folder.
    std::optional<std::string> all_mail = options.just_folder_sizes ? std::nullopt : plan.gmail_all_mail;
    std::optional<ImapsyncArgs> gmail_args
        = gmail_archive_args(all_mail, accounts.source, accounts.destination, options);
    // The second pass is checked now as well, so unacceptable arguments stop the job before the
    // first pass has begun.
    if (gmail_args)
        QB_TRY(check_source_safe(*gmail_args));

    std::string criteria = job_search_criteria(options, request.source.imap_host);
    // An empty list stands for the full mailbox; otherwise only the folders the user selected are
    // counted.
    std::vector<std::string> precount_folders
        = options.full_mailbox_copy ? std::vector<std::string> {} : options.include_folders;
    imap_client::PerFolderCriteria per_folder = gmail_archive_search(criteria, all_mail);
    std::optional<runtime::JoinHandle<verification::FolderCounts>> precount;
    // Counting is skipped when the run copies no messages or when no check will follow to use the
    // numbers.
    if (!options.dry_run && !options.just_folder_sizes && !options.just_create_folders && services.count_check) {
        // The lambda takes copies, since criteria and per_folder are moved into the run record
        // further down while the count may still be working.
        precount.emplace(
            runtime::spawn_on(runtime::blocking(), [source = request.source, precount_folders, criteria, per_folder] {
                return imap_client::list_job_folders_blocking(source, precount_folders, criteria, per_folder);
            }));
    }

    EnvironmentPairs environment = sidecar_env(accounts.source, accounts.destination);
    SpawnedImapsync spawned = QB_TRY(spawn_imapsync(resolve_imapsync(), args, environment));
    // Parking the child in the job puts it within reach of a stop request, including one made
    // while the start was still under way.
    store_sidecar_child(*job, std::move(spawned.child));

    // Moving the token files into the run keeps them alive beyond this function, for as long as
    // the child and a second pass may need them.
    CopyJobRun run { .token_files = std::move(accounts.files), .lines = std::move(spawned.lines) };
    run.job = job;
    run.gmail_args = std::move(gmail_args);
    run.options = page_options;
    run.environment = std::move(environment);
    run.precount = std::move(precount);
    run.criteria = std::move(criteria);
    run.per_folder_criteria = std::move(per_folder);
    run.locale = request.locale;
    run.source = request.source;
    run.destination = *request.destination;
    run.job_type = request.job_type;
    run.count_check = services.count_check;
    run.reports_dir = services.reports_dir;
    spawn_run_job(std::move(run));
    guard.handed_over = true;
    return Json(nullptr);
}

} // namespace

// Example: "[Gmail]/All Mail" becomes "^\[Gmail\]/All Mail$". The anchors keep a folder such as
// "[Gmail]/All Mail/Old" from matching too.
std::string anchored_folder_pattern(std::string_view name)
{
    constexpr std::string_view special = "\\^$.|?*+()[]{}";
    std::string pattern = "^";
    for (char c : name) {
        if (special.find(c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    pattern += '$';
    return pattern;
}

// Reads only its arguments and touches neither the slot nor the disk, so start_job can call it
// before claiming anything.
Result<JobPlan> plan_job(
    const JobStartRequest& request, const preflight::CheckedMailbox* check, std::string_view source_identity_key)
{
    const jobs::JobOptions& options = request.options;
    QB_TRY(imap_client::validate_date_filter(options.date_filter_after));
    QB_TRY(imap_client::validate_date_filter(options.date_filter_before));
    // A null check and a check of another account give the same message, as the user has to repeat
    // the check in both cases.
    if (!check || check->identity_key != source_identity_key)
        return Error(std::string(check_missing));
    std::set<std::string, std::less<>> names;
    for (const preflight::CheckedFolder& folder : check->details)
        names.insert(folder.name);
    // Every selected folder must occur in the check; with nothing selected, this test passes.
    if (std::ranges::any_of(options.include_folders, [&](const std::string& name) { return !names.contains(name); }))
        return Error(std::string(folders_differ));

    JobPlan plan;
    plan.exclude_folders = options.exclude_folders;
    std::vector<std::string> virtual_names;
    for (const preflight::CheckedFolder& folder : check->details) {
        // A view the user selected is copied: excluding it would leave it to
        // no pass at all.
        if (imap_client::is_virtual_folder(folder.special_use) && !listed(options.exclude_folders, folder.name)
            && !listed(options.include_folders, folder.name)) {
            plan.exclude_folders.push_back(anchored_folder_pattern(folder.name));
            virtual_names.push_back(folder.name);
        }
    }
    // An explicit selection is taken as it is. Without one, the checked folders are used minus the
    // views excluded above: INBOX, Sent and a virtual All Mail leave INBOX and Sent.
    if (!options.include_folders.empty()) {
        plan.job_folders = options.include_folders;
    } else {
        for (const std::string& name : check->folders) {
            if (!listed(virtual_names, name))
                plan.job_folders.push_back(name);
        }
    }
    // Set only for a Gmail source whose "all" folder was not selected by name; a selected one is
    // already copied as an ordinary folder.
    auto all_mail = std::ranges::find_if(
        check->details, [](const preflight::CheckedFolder& folder) { return folder.special_use == "all"; });
    if (all_mail != check->details.end() && imap_client::is_gmail_host(request.source.imap_host)
        && !listed(options.include_folders, all_mail->name))
        plan.gmail_all_mail = all_mail->name;
    return plan;
}

Result<Json> start_job(const JobStartRequest& request, const preflight::CheckedMailbox* check,
    std::string_view source_identity_key, JobServices services)
{
    JobPlan plan = QB_TRY(plan_job(request, check, source_identity_key));

    // Testing the flag and replacing the state happen under one lock, so two simultaneous starts
    // cannot both claim the slot. A null result means the running job was left untouched.
    std::shared_ptr<jobs::JobState> job = services.slot.current.with([&](std::shared_ptr<jobs::JobState>& current) {
        if (current->running.load())
            return std::shared_ptr<jobs::JobState> {};
        current = jobs::new_job_state(true);
        return current;
    });
    if (!job)
        return Error("A job is already running.");
    job->started_at.set(std::chrono::system_clock::now());
    // Placed right after the claim so that every later return is covered.
    StartGuard guard { job };

    if (request.job_type != jobs::JobType::migration)
        return start_local_export(request, plan, job, services, guard);
    return start_migration(request, plan, job, services, guard);
}

} // namespace qb::sidecar
