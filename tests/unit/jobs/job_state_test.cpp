/*
 * Pushes numbered lines one past the limits of JobProgress and checks which ones survive. Log and
 * debug lines lose a block of their oldest entries, while warnings and errors refuse new ones.
 */
#include "jobs/job_state.h"

#include <gtest/gtest.h>

namespace qb::jobs {
namespace {

TEST(BoundedLists, RecentLinesDropAHundredAtOnce)
{
    JobProgress progress;
    for (int i = 0; i < 500; ++i)
        push_recent_line(progress, std::to_string(i));
    EXPECT_EQ(progress.log_lines.size(), 500u);
    push_recent_line(progress, "500");
    ASSERT_EQ(progress.log_lines.size(), 401u);
    EXPECT_EQ(progress.log_lines.front(), "100");
    EXPECT_EQ(progress.log_lines.back(), "500");
}

TEST(BoundedLists, DebugLogDropsTenThousandAtOnce)
{
    JobProgress progress;
    // Here 50,001 - 10,000 leaves 40,001.
    for (int i = 0; i < 50'001; ++i)
        push_debug_log_line(progress, std::to_string(i));
    ASSERT_EQ(progress.debug_log.size(), 40'001u);
    EXPECT_EQ(progress.debug_log.front(), "10000");
}

TEST(BoundedLists, WarningsAndErrorsKeepTheFirstFiveHundred)
{
    JobProgress progress;
    for (int i = 0; i < 501; ++i) {
        push_warning(progress, std::to_string(i));
        push_error(progress, std::to_string(i));
    }
    ASSERT_EQ(progress.warnings.size(), 500u);
    ASSERT_EQ(progress.errors.size(), 500u);
    EXPECT_EQ(progress.warnings.back(), "499");
    EXPECT_EQ(progress.errors.back(), "499");
}

} // namespace
} // namespace qb::jobs
