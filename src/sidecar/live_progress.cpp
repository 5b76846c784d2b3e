#include "sidecar/live_progress.h"

#include "util/record.h"

namespace qb::sidecar {

namespace {

constexpr record::Table live_progress_fields { "JobProgress", {},
    record::field("currentFolder", &JobProgress::current_folder),
    record::field("processedMessages", &JobProgress::processed_messages),
    record::field("totalMessages", &JobProgress::total_messages),
    record::field("transferredBytes", &JobProgress::transferred_bytes),
    record::field("elapsedSeconds", &JobProgress::elapsed_seconds), record::field("warnings", &JobProgress::warnings),
    record::field("errors", &JobProgress::errors), record::field("logLines", &JobProgress::log_lines),
    record::field("debugLog", &JobProgress::debug_log), record::field("finished", &JobProgress::finished),
    record::field("folderCounter", &JobProgress::folder_counter),
    record::field(
        "verification", &JobProgress::verification, record::nullable(verification::verification_summary_fields)),
    record::field("outputDir", &JobProgress::output_dir) };

} // namespace

Json live_progress_json(JobState& job)
{
    // Copy under the lock, write the JSON after releasing it.
    JobProgress snapshot = job.progress.with([&](JobProgress& progress) {
        if (!progress.finished)
            advance_elapsed_seconds(job, progress);
        return progress;
    });
    return live_progress_fields.write(snapshot);
}

Json get_live_progress(JobSlot& slot)
{
    auto job = current_job_handle(slot);
    return live_progress_json(*job);
}

} // namespace qb::sidecar
