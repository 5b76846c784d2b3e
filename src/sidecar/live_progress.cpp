#include "sidecar/live_progress.h"

namespace qb::sidecar {

namespace {

Json optional_text(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

} // namespace

Json live_progress_json(JobState& job)
{
    // Copy under the lock, write the JSON after releasing it.
    JobProgress snapshot = job.progress.with([&](JobProgress& progress) {
        if (!progress.finished)
            advance_elapsed_seconds(job, progress);
        return progress;
    });
    Json out = Json::object();
    out["currentFolder"] = snapshot.current_folder;
    out["processedMessages"] = snapshot.processed_messages;
    out["totalMessages"] = snapshot.total_messages;
    out["transferredBytes"] = snapshot.transferred_bytes;
    out["elapsedSeconds"] = snapshot.elapsed_seconds;
    out["warnings"] = snapshot.warnings;
    out["errors"] = snapshot.errors;
    out["logLines"] = snapshot.log_lines;
    out["debugLog"] = snapshot.debug_log;
    out["finished"] = snapshot.finished;
    out["folderCounter"] = snapshot.folder_counter;
    out["verification"]
        = snapshot.verification ? verification::verification_summary_json(*snapshot.verification) : Json(nullptr);
    out["outputDir"] = optional_text(snapshot.output_dir);
    return out;
}

Json get_live_progress(JobSlot& slot)
{
    auto job = current_job_handle(slot);
    return live_progress_json(*job);
}

} // namespace qb::sidecar
