#include "local_export/export_driver.h"

#include "export_files/backup_info.h"
#include "export_files/export_paths.h"
#include "export_files/file_ops.h"
#include "export_files/folder_names.h"
#include "export_files/gmail_query.h"
#include "export_files/uidvalidity.h"
#include "imap_client/folders.h"
#include "imap_client/imap_connect.h"
#include "local_export/download_loop.h"
#include "local_export/flat_layout.h"
#include "local_export/progress_texts.h"
#include "util/imap_utf7.h"
#include "util/time.h"
#include "util/utf8.h"
#include "verification/app_version.h"
#include "verification/local_copy_check.h"
#include "verification/report_files.h"
#include "verification/report_texts.h"

#include <algorithm>
#include <ctime>

namespace qb::local_export {

namespace {

using imap_client::SearchPlan;

Error connection_lost(const std::string& error)
{
    return Error(progress_texts::connection_lost(error));
}

std::string shown_format_of(std::string_view format)
{
    if (format == "mbox")
        return "MBOX";
    if (format == "eml")
        return "EML";
    return "PST";
}

bool pattern_excludes(std::string_view local_name, std::span<const std::string> patterns)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
        return !utf8::trim_white_space(pattern).empty() && local_name.find(pattern) != std::string_view::npos;
    });
}

bool spam_junk_trash_name(std::string_view local_name)
{
    std::string lower(local_name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    for (std::string_view word : { "spam", "junk", "trash", "papierkorb", "deleted" }) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

// The folder names and jobs of a run, from the selection and the listing.
struct RunFolders {
    std::vector<export_files::ExportFolderJob> jobs;
    std::vector<std::string> map_names;
};

Result<RunFolders> choose_folders(const LocalExportJob& job, SourceConnection& connection, RunProgress& progress)
{
    std::vector<std::string> selection = job.folders;
    if (selection.empty()) {
        for (const auto& entry : QB_TRY(imap_client::list_folders(connection.session))) {
            if (!imap_client::is_virtual_folder(entry.special_use))
                selection.push_back(entry.name);
        }
    }
    RunFolders folders;
    std::optional<std::string> all_mail;
    auto listed = imap_client::list_folders(connection.session);
    if (!listed.ok()) {
        if (is_connection_broken(listed.error()))
            return connection_lost(listed.error().message);
        progress.warn(progress_texts::folder_list_incomplete(listed.error().message));
    } else {
        for (const auto& entry : *listed) {
            if (!all_mail && entry.special_use == "all")
                all_mail = entry.name;
            folders.map_names.push_back(entry.name);
        }
    }
    folders.map_names.insert(folders.map_names.end(), selection.begin(), selection.end());
    for (const auto& name : selection)
        folders.jobs.push_back({ name, name, job.search_plan });
    if (all_mail && imap_client::is_gmail_host(job.source.imap_host)
        && std::find(selection.begin(), selection.end(), *all_mail) == selection.end()) {
        folders.jobs.push_back({ *all_mail, "Gmail Archive",
            SearchPlan {
                export_files::gmail_unlabelled_query(job.search_plan.criteria), job.search_plan.attachment_mode } });
        folders.map_names.push_back("Gmail Archive");
    }
    return folders;
}

bool excluded(const LocalExportJob& job, const export_files::ExportFolderJob& folder)
{
    return is_excluded_folder(folder.local_name, job.exclude_patterns, job.skip_spam_junk_trash);
}

Result<void> dry_run(const LocalExportJob& job, SourceConnection& connection,
    const std::vector<export_files::ExportFolderJob>& jobs, RunProgress& progress, const std::atomic<bool>& stop)
{
    std::vector<const export_files::ExportFolderJob*> folders;
    for (const auto& folder : jobs) {
        if (!excluded(job, folder))
            folders.push_back(&folder);
    }
    std::uint64_t messages = 0;
    std::uint64_t bytes = 0;
    bool exact = true;
    auto reconnect = [&](const Error&) -> Result<void> {
        connection.session = QB_TRY(imap_client::imap_connect(job.source, connection.limits));
        return {};
    };
    for (std::size_t index = 0; index < folders.size(); ++index) {
        if (stop.load())
            break;
        const auto& folder = *folders[index];
        auto statistics = folder_statistics(connection.session, folder.server_name, folder.plan, reconnect);
        if (!statistics.ok())
            return connection_lost(statistics.error().message);
        messages += statistics->messages;
        bytes += statistics->bytes;
        exact = exact && statistics->exact;
        auto shown = decode_imap_utf7(folder.local_name);
        auto line = progress_texts::dry_run_folder(
            index + 1, folders.size(), shown, statistics->messages, statistics->exact, statistics->bytes);
        progress.update([&](jobs::JobProgress& live) {
            live.current_folder = shown;
            live.folder_counter = progress_texts::dry_run_counter(index + 1, folders.size());
            live.processed_messages = messages;
            live.total_messages = messages;
            jobs::push_recent_line(live, std::move(line));
        });
    }
    std::ignore = imap_client::imap_logout(connection.session);
    progress.log(progress_texts::dry_run_finished(messages, exact, bytes, folders.size(), job.folder_path));
    return {};
}

// True when the folder's directory already holds saved mail: an EML file or
// a UID in ".downloaded_uids".
bool folder_holds_mail(const ExportRun& run, std::string_view folder_name)
{
    auto directory = run.export_folder / export_files::mapped_folder_dir(run.assignment, folder_name);
    if (run.format == export_files::ExportFormat::mbox)
        return !export_files::load_downloaded_uids(run.assignment, run.export_folder, folder_name).empty();
    std::error_code failure;
    for (std::filesystem::directory_iterator entry(directory, failure), end; !failure && entry != end;
         entry.increment(failure)) {
        auto name = entry->path().filename().string();
        if (name.ends_with(".eml") && !name.starts_with("."))
            return true;
    }
    return false;
}

// What the UIDVALIDITY check decided for a folder.
struct UidvalidityOutcome {
    std::string target_name;
    std::optional<std::string> renumbered_target;
    std::optional<std::string> skip_warning;
};

UidvalidityOutcome check_uidvalidity(
    const LocalExportJob& job, ExportRun& run, const std::string& local_name, std::uint32_t server_value, bool has_uids)
{
    UidvalidityOutcome outcome { local_name, std::nullopt, std::nullopt };
    auto shown = decode_imap_utf7(local_name);
    auto stored = export_files::read_uidvalidity(run.export_folder, run.assignment, local_name);
    bool unreadable = !stored
        && export_files::metadata_readable(
            run.export_folder / export_files::mapped_folder_dir(run.assignment, local_name) / ".uidvalidity");
    // A stored value that cannot be read says nothing about the numbering of
    // the mail beside it: if the provider renumbered meanwhile, new UIDs
    // would match old files. Such a folder is treated as renumbered.
    if (!stored && !(unreadable && folder_holds_mail(run, local_name))) {
        if (has_uids) {
            if (auto written
                = export_files::write_uidvalidity(run.export_folder, run.assignment, local_name, server_value);
                !written.ok())
                run.progress.debug(progress_texts::debug_warning(written.error().message));
        }
        return outcome;
    }
    if (stored == server_value)
        return outcome;
    auto suffix_text = verification::report_texts(job.language)[verification::ReportText::renumbered_suffix];
    auto suffix = export_files::expand_date_placeholder(suffix_text, std::time(nullptr));
    auto recorded
        = export_files::record_renumbered_folder(run.export_folder, run.assignment, local_name, server_value, suffix);
    if (!recorded.ok()) {
        outcome.skip_warning = progress_texts::folder_problem(shown, recorded.error().message);
        return outcome;
    }
    auto text = progress_texts::renumbered(shown, stored, server_value, decode_imap_utf7(recorded->name));
    if (recorded->first) {
        run.progress.log(std::move(text));
        outcome.renumbered_target = local_name;
    } else {
        run.progress.debug(std::move(text));
    }
    outcome.target_name = recorded->name;
    return outcome;
}

// The run's stages, in order: plan (count what there is), then for each
// folder prepare and download, then finish (check, manifest, report). Each
// stage ends the run with an error text; the driver turns an error that
// follows a stop into the stop (end_if_stopped).

// What the plan found out, one entry per folder (excluded ones included): its
// search plan and the attachment tests made, kept for its download.
struct RunPlan {
    std::vector<SearchPlan> plans;
    std::vector<imap_client::AttachmentDecisions> decisions;
};

// Plan: every folder that is not excluded searched once and the total shown.
// A search that fails after a stop, or on a lost connection, ends the run.
Result<RunPlan> plan_run(
    const LocalExportJob& job, ExportRun& run, const std::vector<export_files::ExportFolderJob>& folders)
{
    run.progress.log(progress_texts::counting(folders.size()));
    RunPlan plan { {}, std::vector<imap_client::AttachmentDecisions>(folders.size()) };
    std::uint64_t total = 0;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const auto& folder = folders[index];
        plan.plans.push_back(folder.plan);
        if (excluded(job, folder))
            continue;
        auto found = search_folder_uids(run.connection, folder.server_name, plan.plans.back(), plan.decisions[index]);
        if (found.ok())
            total += found->result.uids.size();
        else if (run.stop.load() || is_connection_broken(found.error()))
            return connection_lost(found.error().message);
    }
    run.progress.update([&](jobs::JobProgress& live) { live.total_messages = total; });
    return plan;
}

// A folder ready for its download: its summary in the run's list and, for
// MBOX, the UIDs its files already hold.
struct PreparedFolder {
    export_files::ExportFolderSummary& summary;
    export_files::UidSet mbox_saved;
};

// Prepare the folder: search, older layout, UIDVALIDITY, summary and, for
// MBOX, the repair of its files. None when the folder is skipped (with its
// summary saying so where it has one); a lost connection ends the run after
// the manifest is written.
Result<std::optional<PreparedFolder>> prepare_folder(const LocalExportJob& job, ExportRun& run,
    const export_files::ExportFolderJob& folder, SearchPlan& plan, imap_client::AttachmentDecisions& decisions,
    std::vector<export_files::ExportFolderSummary>& summaries)
{
    auto shown = decode_imap_utf7(folder.local_name);
    auto found = search_folder_uids(run.connection, folder.server_name, plan, decisions);
    if (!found.ok()) {
        if (is_connection_broken(found.error())) {
            write_manifest_ignoring_result(run.manifest, run.export_folder);
            return connection_lost(found.error().message);
        }
        run.progress.warn(progress_texts::search_failed_warning(folder.local_name, found.error().message));
        run.progress.log(progress_texts::search_failed_line(folder.local_name, found.error().message));
        auto summary = export_files::new_folder_summary(folder.server_name, folder.local_name, plan, {}, std::nullopt);
        summary.skip_reason = "list_failed";
        summaries.push_back(std::move(summary));
        return std::nullopt;
    }
    auto& search = found->result;
    if (plan != folder.plan && plan.attachment_mode == imap_client::AttachmentMode::none
        && folder.plan.attachment_mode != imap_client::AttachmentMode::none)
        run.progress.debug(progress_texts::attachment_filter_by_type(shown));

    auto layout = move_flat_layout(run.export_folder, run.assignment, folder.local_name);
    if (!layout.ok()) {
        run.progress.warn(progress_texts::folder_skipped(shown, layout.error().message));
        summaries.push_back(export_files::new_folder_summary(
            folder.server_name, folder.local_name, plan, search.uids, search.uid_validity));
        return std::nullopt;
    }
    if (*layout)
        run.progress.log(std::move(**layout));

    UidvalidityOutcome numbering { folder.local_name, std::nullopt, std::nullopt };
    if (search.uid_validity)
        numbering = check_uidvalidity(job, run, folder.local_name, *search.uid_validity, !search.uids.empty());
    if (numbering.skip_warning) {
        run.progress.warn(std::move(*numbering.skip_warning));
        auto summary = export_files::new_folder_summary(
            folder.server_name, folder.local_name, plan, search.uids, search.uid_validity);
        summary.skip_reason = "uidvalidity_changed_earlier";
        summaries.push_back(std::move(summary));
        return std::nullopt;
    }

    auto summary = export_files::new_folder_summary(
        folder.server_name, numbering.target_name, plan, std::move(search.uids), search.uid_validity);
    summary.renumbered_target = numbering.renumbered_target;
    summary.attachment_results = decisions;
    summaries.push_back(std::move(summary));
    auto& current = summaries.back();

    export_files::UidSet mbox_saved;
    if (run.format == export_files::ExportFormat::mbox) {
        // A record that a crash or kill left unfinished is cut away before
        // the saved UIDs are read, so its message is fetched again.
        auto repaired = export_files::repair_mbox_folder(run.export_folder, run.assignment, current.target_name);
        if (!repaired.ok()) {
            run.progress.warn(progress_texts::folder_skipped(shown, repaired.error().message));
            return std::nullopt;
        }
        if (*repaired > 0)
            run.progress.debug(progress_texts::unfinished_record_cut(shown, *repaired));
        mbox_saved = export_files::load_downloaded_uids(run.assignment, run.export_folder, current.target_name);
    }
    return std::optional<PreparedFolder>(PreparedFolder { current, std::move(mbox_saved) });
}

// Download: the folder's messages that are not saved yet.
Result<FolderEnd> download_folder(ExportRun& run, const export_files::ExportFolderJob& folder, PreparedFolder& prepared)
{
    reset_fetch_state_for_folder(run.fetch);
    const auto& summary = prepared.summary;
    return download_folder_messages(
        { folder.server_name, summary.target_name, summary.start_uids, prepared.summary, prepared.mbox_saved }, run);
}

// Finish: the check of the copy, the manifest, the report and the last line.
void finish_run(const LocalExportJob& job, jobs::JobState& state, ExportRun& run,
    std::vector<export_files::ExportFolderSummary>& summaries)
{
    run.progress.debug(format_fetch_summary(run.fetch));
    run.progress.log(progress_texts::checking_copy());
    verification::CheckConnection connection {
        [&run]() -> imap_client::ImapSession& { return run.connection.session; },
        [&run](const std::optional<std::string>& folder, std::string_view cause) {
            return reconnect_session(run.connection, folder, cause);
        },
    };
    auto summary = verification::verify_local_copy({ .connection = std::move(connection),
        .folders = summaries,
        .manifest = run.manifest,
        .mbox_writes = run.mbox_writes,
        .earlier_mbox_count = run.saved.mbox_found_saved,
        .format = run.format,
        .export_folder = run.export_folder,
        .job = &state });
    std::ignore = imap_client::imap_logout(run.connection.session);
    export_files::compute_manifest_hash(run.manifest);
    if (auto written = export_files::write_manifest(run.manifest, run.export_folder); written.ok())
        run.progress.debug(progress_texts::manifest_written(written->string()));
    else
        run.progress.warn(written.error().message);

    verification::ReportContext context { job.language, job.job_type, job.source.email, run.export_folder.string(),
        std::time(nullptr) };
    auto report = verification::write_verification_report(summary, run.export_folder, context);
    run.progress.log(progress_texts::check_result(summary.present, summary.expected, summary.missing,
        summary.new_during_run, summary.hash_verified, summary.hash_checked, summary.status));
    if (report.ok())
        run.progress.debug(progress_texts::report_written(report->string()));
    else
        run.progress.warn(report.error().message);
    auto saved = run.saved.messages;
    run.progress.update([&](jobs::JobProgress& live) {
        live.verification = jobs::clone_verification_summary(summary);
        live.total_messages = saved;
    });
    run.progress.log(progress_texts::completed(run.saved.messages, run.export_folder.string(), run.saved.bytes));
}

} // namespace

bool is_excluded_folder(std::string_view local_name, std::span<const std::string> patterns, bool skip_spam_junk_trash)
{
    return pattern_excludes(local_name, patterns) || (skip_spam_junk_trash && spam_junk_trash_name(local_name));
}

Result<void> export_mailbox_locally(const LocalExportJob& job, jobs::JobState& state)
{
    RunProgress progress(state.progress);
    const std::atomic<bool>& stop = *state.stop_flag;
    auto format = export_files::export_format_from_text(job.format);
    auto shown_format = shown_format_of(job.format);
    auto type = std::string(jobs::job_type_name(job.job_type));

    std::filesystem::path export_folder;
    if (job.dry_run) {
        std::error_code failure;
        export_folder = std::filesystem::temp_directory_path(failure) / "quillbox_dryrun";
    } else {
        export_folder = QB_TRY(export_files::write_backup_info(job.folder_path, type, format, job.source.email,
            job.source.imap_host, job.fresh_folder, std::time(nullptr)));
        if (auto created = export_files::ensure_directories(export_folder); !created.ok())
            return Error(progress_texts::output_folder_not_created(os_error_text(created.error())));
        progress.update([&](jobs::JobProgress& live) { live.output_dir = export_folder.string(); });
    }

    export_files::ExportManifest manifest;
    manifest.app_version = std::string(verification::app_version());
    manifest.created = time::rfc3339_utc_exact(std::chrono::system_clock::now());
    manifest.job_type = type;
    manifest.source_email = job.source.email;
    manifest.source_host = job.source.imap_host;
    manifest.format = std::string(export_files::format_name(format));

    // A stop cuts the connection: an error that follows it is the stop's.
    auto unless_stopped = [&](Error error) -> Result<void> {
        if (!stop.load())
            return error;
        progress.log(progress_texts::stopped(0, 0));
        return {};
    };
    progress.log(progress_texts::connecting(job.source.imap_host));
    imap_client::ConnectLimits limits { .cancellation = state.network };
    auto session = imap_client::imap_connect(job.source, limits);
    if (!session.ok())
        return unless_stopped(session.error());
    SourceConnection connection { std::move(session).value(), job.source, 0, limits };
    progress.log(progress_texts::connected(job.dry_run, shown_format, export_folder.string()));

    auto folders = choose_folders(job, connection, progress);
    if (!folders.ok())
        return unless_stopped(folders.error());
    if (job.dry_run)
        return dry_run(job, connection, folders->jobs, progress, stop);

    ExportRun run { .connection = connection,
        .export_folder = export_folder,
        .assignment = export_files::load_folder_map(
            export_folder, folders->map_names, export_files::UnreadableMap::move_aside, format),
        .format = format,
        .shown_format = shown_format,
        .manifest = std::move(manifest),
        .earlier_manifest = format == export_files::ExportFormat::other
            ? export_files::EarlierManifest {}
            : export_files::EarlierManifest::load(export_folder),
        .progress = progress,
        .stop = stop };
    run.fetch.envelopes_in_bundles = format == export_files::ExportFormat::mbox;
    for (auto& warning : run.assignment.warnings)
        progress.warn(std::move(warning));
    run.assignment.warnings.clear();
    if (auto written = export_files::write_folder_map(run.assignment.folder_directories, export_folder);
        !written.ok()) {
        const auto& error = written.error();
        if (error.cause == ErrorCause::storage_full)
            return error;
        return Error(progress_texts::backup_folder_not_writable(error.message));
    }
    if (auto space = check_backup_free_space(export_folder); !space.ok()) {
        std::ignore = imap_client::imap_logout(connection.session);
        return space.error();
    }

    run.clock_start = std::chrono::steady_clock::now();
    run.pace = TransferPace(job.max_messages_per_second, job.max_bytes_per_second, run.clock_start);
    // An error that ends the run is the stop's once the stop flag is set.
    auto ended = [&](const Error& error) -> Result<void> {
        if (end_if_stopped(run))
            return {};
        return error;
    };
    auto plan = plan_run(job, run, folders->jobs);
    if (!plan.ok())
        return ended(plan.error());

    std::vector<export_files::ExportFolderSummary> summaries;
    std::size_t ordinal = 0;
    for (std::size_t index = 0; index < folders->jobs.size(); ++index) {
        const auto& folder = folders->jobs[index];
        auto shown = decode_imap_utf7(folder.local_name);
        if (end_if_stopped(run))
            return {};
        if (excluded(job, folder)) {
            if (!pattern_excludes(folder.local_name, job.exclude_patterns))
                progress.log(progress_texts::folder_skipped_by_choice(shown));
            continue;
        }
        ++ordinal;
        progress.update([&](jobs::JobProgress& live) { live.current_folder = shown; });
        progress.log(progress_texts::folder_begun(ordinal, folders->jobs.size(), shown));
        auto prepared = prepare_folder(job, run, folder, plan->plans[index], plan->decisions[index], summaries);
        if (!prepared.ok())
            return ended(prepared.error());
        if (!*prepared)
            continue;
        auto end = download_folder(run, folder, **prepared);
        if (!end.ok())
            return ended(end.error());
        if (*end == FolderEnd::stopped)
            return {};
    }
    if (end_if_stopped(run))
        return {};
    finish_run(job, state, run, summaries);
    return {};
}

void local_export_blocking_job(const LocalExportJob& job, jobs::JobState& state)
{
    Result<void> outcome;
    try {
        outcome = export_mailbox_locally(job, state);
    } catch (...) {
        outcome = Error(progress_texts::internal_error());
    }
    state.progress.with([&](jobs::JobProgress& progress) {
        if (!outcome.ok()) {
            progress.errors.push_back(outcome.error().message);
            jobs::push_recent_line(progress, progress_texts::ended_with_error(outcome.error().message));
            jobs::push_recent_line(progress, progress_texts::completed_with_errors());
        }
        jobs::advance_elapsed_seconds(state, progress);
        progress.finished = true;
    });
    state.running.store(false);
}

} // namespace qb::local_export
