/*
 * Covers a job's progress record from both ends: the functions that append lines to its bounded
 * lists, and the JSON snapshot built from it. Recent lines and the debug log make room by dropping
 * their oldest entries in blocks, while warnings and errors stop accepting entries once full. The
 * snapshot tests set the start time and the progress fields directly, then read them back through
 * `live_progress_json`.
 */
#include "sidecar/live_progress.h"

#include <gtest/gtest.h>

namespace qb::sidecar {
namespace {

TEST(BoundedLists, RecentLinesDropAHundredAtOnce)
{
    JobProgress progress;
    for (int i = 0; i < 500; ++i)
        push_recent_line(progress, std::to_string(i));
    EXPECT_EQ(progress.log_lines.size(), 500u);
    // The 501st line exceeds the limit of 500, so the oldest hundred go at once: 501 - 100 = 401
    // remain, from "100" to "500".
    push_recent_line(progress, "500");
    ASSERT_EQ(progress.log_lines.size(), 401u);
    EXPECT_EQ(progress.log_lines.front(), "100");
    EXPECT_EQ(progress.log_lines.back(), "500");
}

TEST(BoundedLists, DebugLogDropsTenThousandAtOnce)
{
    JobProgress progress;
    // The last push makes 50001 lines; dropping 10000 leaves 40001, and the oldest survivor is
    // "10000".
    for (int i = 0; i < 50'001; ++i)
        push_debug_log_line(progress, std::to_string(i));
    ASSERT_EQ(progress.debug_log.size(), 40'001u);
    EXPECT_EQ(progress.debug_log.front(), "10000");
}

TEST(BoundedLists, WarningsAndErrorsKeepTheFirstFiveHundred)
{
    JobProgress progress;
    // One entry too many for each list. It is the new entry, "500", that is discarded, so the
    // first problems of a run stay visible.
    for (int i = 0; i < 501; ++i) {
        push_warning(progress, std::to_string(i));
        push_error(progress, std::to_string(i));
    }
    ASSERT_EQ(progress.warnings.size(), 500u);
    ASSERT_EQ(progress.errors.size(), 500u);
    EXPECT_EQ(progress.warnings.back(), "499");
    EXPECT_EQ(progress.errors.back(), "499");
}

TEST(LiveProgress, IdleJobGivesZerosAndNullsInKeyOrder)
{
    sidecar::JobSlot state;
    // Compared as text because the order of the keys is part of what is checked.
    EXPECT_EQ(to_json_text(get_live_progress(state)),
        R"({"currentFolder":"","processedMessages":0,"totalMessages":0,"transferredBytes":0,"elapsedSeconds":0,)"
        R"("warnings":[],"errors":[],"logLines":[],"debugLog":[],"finished":false,"folderCounter":"",)"
        R"("verification":null,"outputDir":null})");
}

TEST(LiveProgress, ElapsedTimeNeverDecreasesAndStaysFixedOnceFinished)
{
    auto job = new_job_state(true);
    job->started_at.set(std::chrono::system_clock::now() - std::chrono::seconds(30));
    // A lower bound only, since more time may pass between setting the start and reading it.
    EXPECT_GE(live_progress_json(*job)["elapsedSeconds"].get<std::uint64_t>(), 30u);

    // A clock set back: the start now lies in the future, the stored value stays.
    job->started_at.set(std::chrono::system_clock::now() + std::chrono::hours(1));
    EXPECT_GE(live_progress_json(*job)["elapsedSeconds"].get<std::uint64_t>(), 30u);

    job->started_at.set(std::chrono::system_clock::now() - std::chrono::hours(2));
    job->progress.with([](JobProgress& progress) {
        progress.finished = true;
        // Counting from the start two hours ago would give about 7200 seconds; the finished flag
        // makes the stored 42 win.
        progress.elapsed_seconds = 42;
    });
    EXPECT_EQ(live_progress_json(*job)["elapsedSeconds"], 42);
    // Taking a snapshot of a finished job must not write a new elapsed time back into the record
    // either.
    EXPECT_EQ(job->progress.copy().elapsed_seconds, 42u);
}

TEST(LiveProgress, VerificationAndOutputFolderAreWritten)
{
    auto job = new_job_state(false);
    job->progress.with([](JobProgress& progress) {
        verification::VerificationSummary summary;
        summary.kind = "local";
        // A default folder entry is enough to show that an unset `unchecked` is written as null,
        // not omitted.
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
