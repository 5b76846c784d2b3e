/*
 * Carries a started copy to its end on a pool thread and lets another thread stop it. The main
 * pass's output is read until it closes and its child waited for; the optional Gmail pass and
 * count check follow, building on the folder pairs and summary gathered so far. The job state is
 * shared with stop_job: progress changes under its own lock, the child under child_mutex, and the
 * stop flag is tested between stages so that a stopped job skips what is left.
 */
#include "sidecar/copy_job.h"

#include "diag/redaction.h"
#include "runtime/thread_pool.h"
#include "verification/report_files.h"
#include "verification/verification_report.h"

#include <fmt/format.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace qb::sidecar {

namespace {

void show(jobs::JobState& job, std::string line)
{
    job.progress.with([&](jobs::JobProgress& progress) { jobs::push_recent_line(progress, std::move(line)); });
}

// One pass's output to its end. Only the redacted line is used.
void read_pass(OutputLines& lines, jobs::JobState& job, log_parser::RunSummary& summary,
    std::vector<log_parser::FolderPair>& pairs, std::uint64_t message_offset, std::uint64_t byte_offset)
{
    while (auto line = lines.next()) {
        std::string redacted = diag::redact_secrets(*line);
        log_parser::parse_summary_line(summary, redacted);
        job.progress.with([&](jobs::JobProgress& progress) {
            log_parser::handle_imapsync_line(progress, redacted, pairs, message_offset, byte_offset);
        });
    }
}

// The child's end, once its output has closed. A tool that died without an
// error line must not pass for a success; a stop is a stop.
void report_child_end(jobs::JobState& job)
{
    std::optional<runtime::ExitStatus> status;
    {
        // The mutex keeps stop_job from resetting the child during the wait. If stop_job came
        // first, the child is empty, the status stays unset and no error is added.
        std::scoped_lock lock(job.child_mutex);
        if (job.child) {
            if (auto waited = job.child->wait())
                status = *waited;
        }
    }
    if (!status || status->success() || job.stop_flag->load())
        return;
    // A signal takes precedence over the code: a child killed by signal 9 is reported with "signal
    // 9", one that returned 1 with "exit status 1".
    std::string text = status->signal != 0 ? fmt::format("imapsync was ended by signal {}", status->signal)
                                           : fmt::format("imapsync ended with exit status {}", status->code);
    job.progress.with([&](jobs::JobProgress& progress) {
        jobs::push_error(progress, text);
        jobs::push_recent_line(progress, fmt::format("✗ {}", text));
    });
}

void merge_summaries(log_parser::RunSummary& main, const log_parser::RunSummary& gmail)
{
    // A count stays absent only when both passes lack it: none and 3 give 3, while none and none
    // stay none, so a figure that was not reported does not turn into 0.
    auto add = [](std::optional<std::uint64_t>& into, const std::optional<std::uint64_t>& more) {
        if (into || more)
            into = into.value_or(0) + more.value_or(0);
    };
    add(main.not_copied, gmail.not_copied);
    add(main.errors_detected, gmail.errors_detected);
    main.crossduplicates += gmail.crossduplicates;
}

void gmail_pass(CopyJobRun& run, std::vector<log_parser::FolderPair>& pairs, log_parser::RunSummary& summary)
{
    jobs::JobState& job = *run.job;
    // The totals are read before the second run starts and handed to read_pass as its offsets:
    // after 120 messages in the main pass, the Gmail pass gets a message offset of 120, where the
    // main pass had 0.
    auto [messages, bytes] = job.progress.with([&](jobs::JobProgress& progress) {
        jobs::push_recent_line(progress,
            fmt::format(
                "Gmail: copying mail archived without a label to \"{}\" …", gmail_archive_folder_name(run.options)));
        return std::pair(progress.processed_messages, progress.transferred_bytes);
    });
    auto spawned = spawn_imapsync(resolve_imapsync(), *run.gmail_args, run.environment);
    // A Gmail pass that cannot start is recorded as an error but does not end the job: the summary
    // keeps the main pass's figures and the count check still follows.
    if (!spawned) {
        job.progress.with([&](jobs::JobProgress& progress) {
            progress.errors.push_back(spawned.error().message);
            jobs::push_recent_line(progress, fmt::format("✗ {}", spawned.error().message));
        });
        return;
    }
    // Stored before the first line is read, so that stop_job can reach this second child while
    // read_pass waits for output. It takes the place of the main pass's child, which has been
    // waited for by now.
    store_sidecar_child(job, std::move(spawned.value().child));
    log_parser::RunSummary gmail;
    read_pass(spawned.value().lines, job, gmail, pairs, messages, bytes);
    report_child_end(job);
    merge_summaries(summary, gmail);
}

void count_check(
    CopyJobRun& run, const std::vector<log_parser::FolderPair>& pairs, const log_parser::RunSummary& summary)
{
    jobs::JobState& job = *run.job;
    show(job, "Checking the copy: counting messages per folder in source and destination …");
    // The count ran beside the copy and may still be going, so this can wait. A count without a
    // result becomes an empty one and the check goes ahead.
    verification::FolderCounts counted = run.precount->join().value_or(verification::FolderCounts {});
    verification::CountCheckInput input { run.source, run.destination, pairs, std::move(counted), run.criteria,
        run.per_folder_criteria, summary };
    auto checked = runtime::run_blocking([&] { return run.count_check(input); });
    jobs::VerificationSummary result;
    if (checked) {
        result = std::move(checked).value();
    } else {
        // A check that gave no value still leads to a report and a stored result, marked as not
        // verified.
        result.kind = std::string(jobs::summary_kind::migration);
        result.note = std::string(jobs::note_code::not_verified);
        jobs::finalize_verification(result);
    }
    verification::ReportContext context;
    context.language = run.locale;
    context.job_type = run.job_type;
    context.source = run.source.email;
    context.destination
        = fmt::format("{} ({})", verification::mask_address(run.destination.email), run.destination.imap_host);
    context.created = std::time(nullptr);
    auto written = verification::write_verification_report(result, run.reports_dir, context);
    verification::prune_verification_reports(run.reports_dir);
    job.progress.with([&](jobs::JobProgress& progress) {
        jobs::push_recent_line(progress,
            fmt::format("Check: {} of {} messages in the destination, {} missing, {} new during the run — {}",
                result.present, result.expected, result.missing, result.new_during_run, result.status));
        // A report that could not be written is only a warning; the figures are stored in the
        // progress either way.
        if (!written)
            progress.warnings.push_back(written.error().message);
        progress.verification = result;
    });
}

// Takes the run by value: its token files, output and pending count are gone
// when this returns.
void copy_and_check(CopyJobRun run)
{
    jobs::JobState& job = *run.job;
    std::vector<log_parser::FolderPair> pairs;
    log_parser::RunSummary summary;
    read_pass(run.lines, job, summary, pairs, 0, 0);
    report_child_end(job);

    // Without a single folder pair from the main pass's output, the Gmail pass is left out.
    if (run.gmail_args && !job.stop_flag->load() && !pairs.empty())
        gmail_pass(run, pairs, summary);
    run.gmail_args.reset();

    if (run.precount && run.count_check && !job.stop_flag->load())
        count_check(run, pairs, summary);
}

} // namespace

std::string gmail_archive_folder_name(const jobs::JobOptions& options)
{
    constexpr std::string_view name = "Gmail Archive";
    auto prefix = trim_folder_name(options);
    // Must give the same text as the target in gmail_archive_args, or the progress line would name
    // another folder than the one written to.
    return prefix ? fmt::format("{}/{}", *prefix, name) : std::string(name);
}

void run_job(CopyJobRun run)
{
    // A second owner of the job state: the run is moved into the next call and destroyed there,
    // but the state is still needed to mark the end.
    std::shared_ptr<jobs::JobState> job = run.job;
    copy_and_check(std::move(run));
    // Ended only once nothing of the run is left: whoever sees `running` fall
    // may release what the run used (the temporary-file registry, say).
    job->progress.with([&](jobs::JobProgress& progress) {
        jobs::advance_elapsed_seconds(*job, progress);
        progress.finished = true;
    });
    // Comes after `finished` is set, so that whoever sees `running` false also finds the progress
    // finished.
    job->running.store(false);
}

void spawn_run_job(CopyJobRun run)
{
    // A pool job is a std::function, whose callable must be copyable, so the run is held through a
    // shared pointer and moved out when the job runs.
    auto owned = std::make_shared<CopyJobRun>(std::move(run));
    // The pre-run count left unobserved after a stop keeps running on its own.
    (void)runtime::spawn_on(runtime::tasks(), [owned] { run_job(std::move(*owned)); });
}

Result<Json> stop_job(jobs::JobSlot& slot)
{
    std::shared_ptr<jobs::JobState> job = jobs::current_job_handle(slot);
    // Set before the kill, so that report_child_end finds the flag and does not report the killed
    // child as a failure. It also comes before child_mutex is taken, which lets
    // store_sidecar_child notice a stop that found no child yet.
    job->stop_flag->store(true);
    job->network.cancel();
    std::unique_lock child_lock(job->child_mutex);
    if (job->child) {
        // A child the task already reaped has ended: nothing is left to kill.
        auto killed = job->child->kill();
        if (killed) {
            if (auto waited = job->child->wait(); !waited)
                return Error(fmt::format("Failed to stop job: {}", waited.error().message));
        } else if (killed.error().sys_errno != ESRCH) {
            return Error(fmt::format("Failed to stop job: {}", killed.error().message));
        }
        job->child.reset();
        show(*job, "Job stopped by user. Already copied/saved messages are kept.");
    }
    // A running job's task ends it (and frees the slot) once it has wound
    // down; a job without a task is ended here.
    if (!job->running.load()) {
        job->progress.with([&](jobs::JobProgress& progress) {
            jobs::advance_elapsed_seconds(*job, progress);
            progress.finished = true;
        });
    }
    return Json(nullptr);
}

} // namespace qb::sidecar
