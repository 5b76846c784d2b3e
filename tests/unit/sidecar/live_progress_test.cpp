/*
 * Checks the JSON snapshot of a job's progress for an idle slot, for a job that is running or
 * finished, and for one with a verification result. Each test shapes the job's state by hand,
 * through `started_at` and `progress`, so no real job has to run.
 */
#include "sidecar/live_progress.h"

#include <gtest/gtest.h>

namespace qb::sidecar {
namespace {

TEST(LiveProgress, IdleJobGivesZerosAndNullsInKeyOrder)
{
    jobs::JobSlot state;
    // Even an empty slot yields the complete object: numbers are zero, lists are empty, and the
    // two optional parts are null.
    EXPECT_EQ(to_json_text(get_live_progress(state)),
        R"({"currentFolder":"","processedMessages":0,"totalMessages":0,"transferredBytes":0,"elapsedSeconds":0,)"
        R"("warnings":[],"errors":[],"logLines":[],"debugLog":[],"finished":false,"folderCounter":"",)"
        R"("verification":null,"outputDir":null})");
}

TEST(LiveProgress, ElapsedTimeNeverDecreasesAndStaysFixedOnceFinished)
{
    auto job = jobs::new_job_state(true);
    job->started_at.set(std::chrono::system_clock::now() - std::chrono::seconds(30));
    // This first reading also stores the elapsed time in the job, and the next check depends on
    // that stored value.
    EXPECT_GE(live_progress_json(*job)["elapsedSeconds"].get<std::uint64_t>(), 30u);

    // A clock set back: the start now lies in the future, the stored value stays.
    job->started_at.set(std::chrono::system_clock::now() + std::chrono::hours(1));
    EXPECT_GE(live_progress_json(*job)["elapsedSeconds"].get<std::uint64_t>(), 30u);

    job->started_at.set(std::chrono::system_clock::now() - std::chrono::hours(2));
    job->progress.with([](jobs::JobProgress& progress) {
        // Flag and time are set in one `with` call, and from then on the start time no longer
        // counts.
        progress.finished = true;
        progress.elapsed_seconds = 42;
    });
    EXPECT_EQ(live_progress_json(*job)["elapsedSeconds"], 42);
    EXPECT_EQ(job->progress.copy().elapsed_seconds, 42u);
}

TEST(LiveProgress, VerificationAndOutputFolderAreWritten)
{
    auto job = jobs::new_job_state(false);
    job->progress.with([](jobs::JobProgress& progress) {
        jobs::VerificationSummary summary;
        summary.kind = "local";
        // Added so that `folders[0]` exists below; its unset `unchecked` has to appear as null.
        summary.folders.push_back({});
        progress.verification = summary;
        progress.output_dir = "/exports/a";
    });
    auto json = live_progress_json(*job);
    EXPECT_EQ(json["outputDir"], "/exports/a");
    EXPECT_EQ(json["verification"]["kind"], "local");
    EXPECT_TRUE(json["verification"]["toolMissing"].is_null());
    EXPECT_TRUE(json["verification"]["toolErrors"].is_null());
    EXPECT_TRUE(json["verification"]["note"].is_null());
    EXPECT_TRUE(json["verification"]["folders"][0]["unchecked"].is_null());
}

} // namespace
} // namespace qb::sidecar
