/*
 * Produces the JSON that reports a job's progress, from a field table that fixes the key names. A
 * reading also updates the stored elapsed time, so the caller gets a current value without a
 * separate timer here.
 */
#include "sidecar/live_progress.h"

#include "util/record.h"

namespace qb::sidecar {

namespace {

// The keys are the wire names, so renaming one changes what the receiver sees; a member without a
// row is not sent.
constexpr record::Table live_progress_fields { "JobProgress", {},
    record::field("currentFolder", &jobs::JobProgress::current_folder),
    record::field("processedMessages", &jobs::JobProgress::processed_messages),
    record::field("totalMessages", &jobs::JobProgress::total_messages),
    record::field("transferredBytes", &jobs::JobProgress::transferred_bytes),
    record::field("elapsedSeconds", &jobs::JobProgress::elapsed_seconds),
    record::field("warnings", &jobs::JobProgress::warnings), record::field("errors", &jobs::JobProgress::errors),
    record::field("logLines", &jobs::JobProgress::log_lines), record::field("debugLog", &jobs::JobProgress::debug_log),
    record::field("finished", &jobs::JobProgress::finished),
    record::field("folderCounter", &jobs::JobProgress::folder_counter),
    record::field(
        "verification", &jobs::JobProgress::verification, record::nullable(jobs::verification_summary_fields)),
    record::field("outputDir", &jobs::JobProgress::output_dir) };

} // namespace

Json live_progress_json(jobs::JobState& job)
{
    // Copy under the lock, write the JSON after releasing it.
    jobs::JobProgress snapshot = job.progress.with([&](jobs::JobProgress& progress) {
        // A finished job keeps its last elapsed time, however late it is read.
        if (!progress.finished)
            jobs::advance_elapsed_seconds(job, progress);
        return progress;
    });
    return live_progress_fields.write(snapshot);
}

// Reports whichever job the slot holds at the moment of the call.
Json get_live_progress(jobs::JobSlot& slot)
{
    auto job = jobs::current_job_handle(slot);
    return live_progress_json(*job);
}

} // namespace qb::sidecar
