/*
 * Covers the count comparison for one folder pair, the later reassignment of missing messages to
 * "elsewhere", and the answer of the blocking check when it has no pairs. Rows come from
 * count_row, whose figures are given in the order source now, destination now, source before the
 * run. The expected figure is the smaller of the known source counts. move_cross_duplicates then
 * rewrites rows that are already in a summary.
 */
#include "verification/count_check.h"

#include <gtest/gtest.h>

#include <vector>

namespace qb::verification {
namespace {

TEST(CountRow, ComparesTheCountsBeforeAndAfterTheRun)
{
    using Count = std::optional<std::uint64_t>;
    struct Case {
        const char* name;
        Count before, source_now, destination_now;
        std::uint64_t expected, present, missing, new_during_run, surplus;
        bool count_failed = false;
    };
    // In the last row the source grew from 10 to 12 and the destination holds 15: expected is
    // min(10, 12) = 10, new_during_run is 12 - 10 = 2 and surplus is 15 - 12 = 3, so mail that
    // arrived during the run is not counted as surplus too. One source figure is enough for a
    // comparison; without either, or without the destination, the row stays unchecked with zeros.
    const Case cases[] = {
        { "mail arrived during the run", 100, 103, 100, 100, 100, 0, 3, 0 },
        { "mail deleted at the source during the run", 100, 97, 97, 97, 97, 0, 0, 0 },
        { "no count before the run", std::nullopt, 50, 55, 50, 50, 0, 0, 5 },
        { "source not counted now", 40, std::nullopt, 38, 40, 38, 2, 0, 0 },
        { "neither source figure", std::nullopt, std::nullopt, 10, 0, 0, 0, 0, 0, true },
        { "destination not counted", 10, 10, std::nullopt, 0, 0, 0, 0, 0, true },
        { "surplus over the larger source figure", 10, 12, 15, 10, 10, 0, 2, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = count_row("A", "B", { c.source_now, c.destination_now, c.before });
        EXPECT_EQ(row.expected, c.expected);
        EXPECT_EQ(row.present, c.present);
        EXPECT_EQ(row.missing, c.missing);
        EXPECT_EQ(row.new_during_run, c.new_during_run);
        EXPECT_EQ(row.surplus, c.surplus);
        EXPECT_EQ(row.unchecked.has_value(), c.count_failed);
        if (c.count_failed) {
            EXPECT_EQ(*row.unchecked, "count_failed");
        }
    }
}

TEST(CountRow, CrossDuplicatesMoveAllMissingOrNothing)
{
    // Each value becomes one row with that many messages missing: 3 gives 7 of 10 at the
    // destination. The subtraction is unsigned, so values must not exceed 10.
    auto summary_with = [](std::vector<std::uint64_t> missing) {
        jobs::VerificationSummary summary;
        for (auto count : missing)
            summary.folders.push_back(count_row("A", "B", { 10, 10 - count, 10 }));
        return summary;
    };
    auto moved = summary_with({ 3, 2 });
    move_cross_duplicates(moved, 5);
    EXPECT_EQ(moved.folders[0].elsewhere, 3u);
    EXPECT_EQ(moved.folders[0].present, 10u);
    EXPECT_EQ(moved.folders[1].elsewhere, 2u);
    EXPECT_EQ(moved.folders[1].missing, 0u);

    // Four duplicates cannot explain 3 + 2 = 5 missing messages, and nothing tells which row they
    // belong to, so no row changes.
    auto kept = summary_with({ 3, 2 });
    move_cross_duplicates(kept, 4);
    EXPECT_EQ(kept.folders[0].missing, 3u);
    EXPECT_EQ(kept.folders[0].elsewhere, 0u);

    auto nothing_missing = summary_with({ 0 });
    move_cross_duplicates(nothing_missing, 9);
    EXPECT_EQ(nothing_missing.folders[0].elsewhere, 0u);
}

TEST(CountCheck, NoFolderPairsIsNotVerified)
{
    // With no pairs, the input's not_copied count still reaches the result as tool_missing.
    CountCheckInput input;
    input.summary.not_copied = 2;
    auto summary = count_check_blocking(input);
    EXPECT_EQ(summary.kind, "migration");
    EXPECT_EQ(summary.note, "not_verified");
    EXPECT_EQ(summary.note_detail, "imapsync reported no folders");
    EXPECT_EQ(summary.tool_missing, 2u);
    EXPECT_TRUE(summary.folders.empty());
}

} // namespace
} // namespace qb::verification
